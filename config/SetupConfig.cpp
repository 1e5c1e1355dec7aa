/*
 * Loads the uninstaller's setup project. InitConfig unpacks a resource archive into a temporary
 * folder, then LoadProject reads the project XML found there. That fills the version, the registry
 * location, the main app, the root-directory list and three vectors of fixed-size records, which
 * the ISetupConfig getters copy out. The unpack folder is remembered so the destructor deletes it
 * with everything in it. An entry whose text does not fit its record field is dropped rather than
 * truncated.
 */
#include "config/SetupConfig.h"

#include <cstring>

#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/StringUtils.h"
#include "config/ResourceUnpack.h"
#include "config/SystemInfo.h"
#include "config/XMLArchive.h"

namespace {

// Project paths longer than this are reported as not found.
constexpr size_t kMaxProjectPath = 511;

// Matching ignores case. Unknown names such as "HKLM" fall back to HKEY_LOCAL_MACHINE.
HKEY RootKeyByName(const std::wstring& name)
{
    static const struct
    {
        const wchar_t* name;
        HKEY root;
    } kRoots[] = {
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKEY_USERS", HKEY_USERS},                 {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    std::wstring upper = ToUpper(name);
    for (const auto& root : kRoots) {
        if (_wcsicmp(upper.c_str(), root.name) == 0)
            return root.root;
    }
    return HKEY_LOCAL_MACHINE;
}

// Matching is exact and case-sensitive, so "wm_quit" yields WM_CLOSE.
uint32_t MessageByName(const std::wstring& name)
{
    if (name == L"WM_QUIT")
        return WM_QUIT;
    if (name == L"WM_COMMAND")
        return WM_COMMAND;
    return WM_CLOSE;  // also for "WM_CLOSE", a missing name and any other
}

// Copies text into a record field; false when it does not fit with its terminator.
template <size_t N>
bool Fits(const std::wstring& text, wchar_t (&field)[N])
{
    // Only a result of 1 counts as fitting. N includes the terminator, so a 196-character field
    // holds at most 195 characters.
    return CopyToBuffer(text, field, static_cast<int>(N)) == 1;
}

bool ReadCloseProgram(const CXMLArchiveItem& item, CloseProgramRecord& record)
{
    std::wstring windowClass;
    std::wstring message;
    item.GetAttributeString(L"WindowClass", windowClass);
    item.GetAttributeString(L"Message", message);
    // A window class that is too long drops the whole entry. Missing numbers default to 360 for
    // WPARAM and LPARAM and to 2000 ms for the timeout.
    if (!Fits(windowClass, record.windowClass))
        return false;
    record.message = MessageByName(message);
    item.GetAttributeInt(L"WPARAM", record.wParam, 360);
    item.GetAttributeInt(L"LPARAM", record.lParam, 360);
    item.GetAttributeInt(L"Timeout", record.timeout, 2000);
    return true;
}

bool ReadUnregister(const CXMLArchiveItem& item, UnregisterRecord& record)
{
    std::wstring fileName, entry, commandLine, system;
    item.GetAttributeString(L"FileName", fileName);
    item.GetAttributeString(L"Entry", entry);
    item.GetAttributeString(L"Cmdline", commandLine);
    item.GetAttributeString(L"System", system);
    item.GetAttributeInt(L"WaitTime", record.waitTime, 0);
    // Entries are written for one kind of Windows; an entry for neither is never used.
    bool forThisSystem = IsWindows64Bit() ? system == L"64" : system == L"32";
    // A System value of "64" is kept only on 64-bit Windows and "32" only on 32-bit Windows. Any
    // other value, such as "x64", drops the entry.
    return forThisSystem && Fits(fileName, record.fileName) && Fits(entry, record.entry) &&
           Fits(commandLine, record.commandLine);
}

bool ReadPlugin(const CXMLArchiveItem& item, PluginRecord& record)
{
    std::wstring fileName, type, funcName, parameter, commandLine, signType;
    item.GetAttributeString(L"FileName", fileName);
    item.GetAttributeString(L"Type", type);
    item.GetAttributeString(L"FuncName", funcName);
    item.GetAttributeString(L"Para", parameter);
    item.GetAttributeString(L"Cmdline", commandLine);
    item.GetAttributeString(L"SignType", signType);
    item.GetAttributeInt(L"WaitTime", record.waitTime, 0);
    // When absent, WaitTime defaults to 0 and Sync to 1.
    item.GetAttributeInt(L"Sync", record.sync, 1);
    // If any one of the six texts is too long, the whole plug-in is dropped.
    return Fits(fileName, record.fileName) && Fits(type, record.type) && Fits(funcName, record.funcName) &&
           Fits(parameter, record.parameter) && Fits(commandLine, record.commandLine) &&
           Fits(signType, record.signType);
}

// Reads every element at path into records; entries the reader refuses are skipped.
template <class Record, class Reader>
void ReadRecords(const CXMLArchive& archive, const wchar_t* path, Reader read, std::vector<Record>& records)
{
    // Clearing first makes a second load replace the records instead of appending to them.
    records.clear();
    CXMLArchiveItemList items = archive.GetItems(path);
    for (int i = 0; i < items.GetCount(); ++i) {
        // Value-initialised, so any text a reader leaves unset is all zeros and therefore
        // terminated.
        Record record{};
        if (read(items.GetItem(i), record))
            records.push_back(record);
    }
}

template <class Record>
int CopyRecord(const std::vector<Record>& records, int index, Record* record)
{
    // A null record returns 0 and nothing is written.
    if (!record)
        return 0;
    // The record is zeroed before the range check, so an out-of-range index returns 0 together
    // with an all-zero record.
    std::memset(record, 0, sizeof(Record));
    if (index < 0 || static_cast<size_t>(index) >= records.size())
        return 0;
    *record = records[index];
    return 1;
}

void DeleteTreeContents(const std::wstring& folder)
{
    WIN32_FIND_DATAW data{};
    // When the search fails, for example because the folder is missing, the function returns
    // quietly.
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &data));
    if (!find)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = JoinPath(folder, name);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // The read-only bit has just been cleared so that DeleteFileW and RemoveDirectoryW are not
        // refused. The attribute bits tested here are still the ones found by the search.
        bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isFolder) {
            // Links to folders are removed without being entered, so whatever they point to
            // survives.
            if (!isLink)
                DeleteTreeContents(path);
            // Failures are logged and the walk goes on. One entry that cannot be deleted leaves
            // its parent folders in place.
            if (!::RemoveDirectoryW(path.c_str()))
                Log(L"remove folder failed, path[%s], error[%lu]", path.c_str(), ::GetLastError());
        } else if (!::DeleteFileW(path.c_str())) {
            Log(L"delete file failed, path[%s], error[%lu]", path.c_str(), ::GetLastError());
        }
    } while (::FindNextFileW(find.get(), &data));
}

}  // namespace

void DeleteUnpackFolder(const std::wstring& folder)
{
    // Guards against short paths such as "C:\" (3 characters) and against the empty folder name
    // left when InitConfig never unpacked.
    if (folder.size() < 4 || !FolderExists(folder))
        return;
    DeleteTreeContents(folder);
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!::RemoveDirectoryW(folder.c_str()))
        Log(L"remove folder failed, path[%s], error[%lu]", folder.c_str(), ::GetLastError());
}

CSetupConfig::~CSetupConfig()
{
    // Runs even after a failed InitConfig. The empty name is then ignored by DeleteUnpackFolder.
    DeleteUnpackFolder(m_unpackFolder);
}

void CSetupConfig::Release()
{
    delete this;
}

int CSetupConfig::InitConfig(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType,
                             const wchar_t* projectFileName)
{
    CResourceUnpack package;
    std::wstring folder;
    // If Init or Unpack fails, no folder is recorded.
    if (!package.Init(instance, resourceId, resourceType) || !package.Unpack(folder))
        return 0;
    // The folder is recorded before the project is read, so it is still deleted when LoadProject
    // fails.
    m_unpackFolder = folder;
    return LoadProject(JoinPath(folder, projectFileName ? projectFileName : L"")) ? 1 : 0;
}

bool CSetupConfig::LoadProject(const std::wstring& path)
{
    if (path.size() > kMaxProjectPath || !PathExists(path)) {
        Log(L"setup project not found, path[%s]", path.c_str());
        return false;
    }
    CXMLArchive archive;
    if (!archive.Open(path))
        return false;
    // Every file the project names is resolved against the project's own folder.
    std::wstring folder = FolderOf(path);

    CXMLArchiveItem main = archive.GetItem(L"Setup/Main");
    main.GetAttributeString(L"Version", m_version);
    // The current value serves as the default, so a missing attribute keeps 100.
    main.GetAttributeInt(L"MinimizeSpace", m_minimizeSpace, m_minimizeSpace);

    std::wstring rootDirList;
    archive.GetItem(L"Setup/UninstallRootDirFileList").GetAttributeString(L"File", rootDirList);
    m_rootDirListPath = JoinPath(folder, rootDirList);

    CXMLArchiveItem fileList = archive.GetItem(L"Setup/FileList");
    fileList.GetAttributeInt(L"FileCount", m_fileCount, 200);
    std::wstring fileListName;
    fileList.GetAttributeString(L"File", fileListName);
    // The file list's existence is not checked here, unlike the root-directory list below.
    m_fileListPath = JoinPath(folder, fileListName);

    // The list must be named, must exist and must be a file rather than a folder. Failing here
    // returns false after the version, space and file-list values have already been set.
    if (rootDirList.empty() || !PathExists(m_rootDirListPath) || FolderExists(m_rootDirListPath)) {
        Log(L"root dir list not found, path[%s]", m_rootDirListPath.c_str());
        return false;
    }
    m_rootDirList.Load(m_rootDirListPath.c_str());

    CXMLArchiveItem regAppPath = archive.GetItem(L"Setup/RegAppPath");
    std::wstring rootName;
    // A missing HKEY attribute reads as "HKEY_LOCAL_MACHINE".
    regAppPath.GetAttributeString(L"HKEY", rootName, L"HKEY_LOCAL_MACHINE");
    m_regRoot = RootKeyByName(rootName);
    regAppPath.GetAttributeString(L"SubKey", m_regSubKey);
    regAppPath.GetAttributeString(L"Value", m_regValue);

    archive.GetItem(L"Setup/Application").GetAttributeString(L"MainApp", m_mainApp);

    // An absent section yields an empty vector, and so a count of 0.
    ReadRecords(archive, L"Setup/CloseAllPrograms/Program", ReadCloseProgram, m_closePrograms);
    ReadRecords(archive, L"Setup/RundllUnRegisterOnUnInst/Item", ReadUnregister, m_unregister);
    ReadRecords(archive, L"Setup/CallProgramOnUninst/Program", ReadPlugin, m_uninstPrograms);
    return true;
}

int CSetupConfig::GetMinimizeSpace() { return m_minimizeSpace; }
IUninstallRootDirList* CSetupConfig::GetRootDirList() { return &m_rootDirList; }
// Each text getter returns CopyToBuffer's result for the caller's buffer and capacity.
int CSetupConfig::GetVersion(wchar_t* buffer, int capacity) { return CopyToBuffer(m_version, buffer, capacity); }
int CSetupConfig::GetMainApp(wchar_t* buffer, int capacity) { return CopyToBuffer(m_mainApp, buffer, capacity); }
HKEY CSetupConfig::GetRegRoot() { return m_regRoot; }
int CSetupConfig::GetRegSubKey(wchar_t* buffer, int capacity) { return CopyToBuffer(m_regSubKey, buffer, capacity); }
int CSetupConfig::GetRegValue(wchar_t* buffer, int capacity) { return CopyToBuffer(m_regValue, buffer, capacity); }
int CSetupConfig::GetCloseProgramCount() { return static_cast<int>(m_closePrograms.size()); }
int CSetupConfig::GetCloseProgram(int index, CloseProgramRecord* record) { return CopyRecord(m_closePrograms, index, record); }
int CSetupConfig::GetCheckFileCount() { return static_cast<int>(m_checkFiles.size()); }
int CSetupConfig::GetInstProgram(int index, PluginRecord* record) { return CopyRecord(m_instPrograms, index, record); }
int CSetupConfig::GetInstProgramCount() { return static_cast<int>(m_instPrograms.size()); }
int CSetupConfig::GetUninstProgram(int index, PluginRecord* record) { return CopyRecord(m_uninstPrograms, index, record); }
int CSetupConfig::GetUninstProgramCount() { return static_cast<int>(m_uninstPrograms.size()); }
int CSetupConfig::GetFileCount() { return m_fileCount; }

int CSetupConfig::GetCheckFile(int index, wchar_t* buffer, int capacity)
{
    // An out-of-range index still writes an empty string to the buffer and returns 0.
    if (index < 0 || static_cast<size_t>(index) >= m_checkFiles.size()) {
        CopyToBuffer(L"", buffer, capacity);
        return 0;
    }
    return CopyToBuffer(m_checkFiles[index], buffer, capacity);
}
