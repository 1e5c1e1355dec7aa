/*
 * Shared test helpers: finding build-tree files from where the running test program sits, raw file
 * reading and writing, scratch folders and a redirected registry, reading shell links and security
 * descriptors back, and making folder links both on Windows and under Wine. CTempFolder and
 * CRegistrySandbox are scope guards: each destructor undoes what its constructor set up, so a
 * test's leftovers go when the object does. The fixture and product placers are built on BuildPath
 * and CopyInto. Wine is detected by whether kernel32 exports wine_get_unix_file_name.
 */
#include "TestSupport.h"

#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <sddl.h>
#include <aclapi.h>

#include "app/AdminOnlyFolder.h"
#include "app/ComPtr.h"
#include "app/Handles.h"

namespace {

// Parent key under the real HKEY_CURRENT_USER; each sandbox adds a GUID-named child, so concurrent
// sandboxes never share keys.
constexpr const wchar_t* kSandboxParent = L"Software\\UninstallerTests";

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Cuts at the last backslash, so "C:\b\tests\t.exe" gives "C:\b\tests".
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Deletes a file or a whole folder tree through the shell; its result is ignored, so a folder
// still in use is simply left behind.
void RemoveTree(const std::wstring& path)
{
    // The appended null plus the string's own terminator end the one-item list that pFrom expects.
    std::wstring from = path + L'\0';  // double-terminated list
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_NO_UI asks for no confirmation, progress or error dialogs, which would block an
    // unattended test.
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
}

}  // namespace

std::wstring BuildPath(const std::wstring& relative)
{
    std::wstring tests = ModuleFolder();
    // Takes the parent of the test program's folder, e.g. "C:\b\tests" becomes "C:\b", then
    // "bin\Uninstall.exe" gives "C:\b\bin\Uninstall.exe".
    return JoinPath(tests.substr(0, tests.find_last_of(L'\\')), relative);
}

std::string ReadFileBytes(const std::wstring& path)
{
    // Sharing read and write lets a file still open for writing in another process be read.
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    // A missing or unopenable file looks the same as an empty one to callers.
    if (!file)
        return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // Stops when ReadFile fails or reports zero bytes, which marks the end of the file.
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS truncates an existing file; share mode 0 keeps others out while writing.
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    // A short write counts as failure even when WriteFile succeeds.
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool CopyInto(const std::wstring& source, const std::wstring& destination)
{
    return ::CopyFileW(source.c_str(), destination.c_str(), FALSE) != FALSE;
}

bool WriteUtf16Xml(const std::wstring& path, const std::wstring& body)
{
    // U+FEFF heads the text; since wchar_t is two little-endian bytes on Windows, the file starts
    // FF FE and is UTF-16 LE.
    std::wstring text = L"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n" + body;
    return WriteFileBytes(path, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

bool KernelVersion(OSVERSIONINFOW& version)
{
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    // Looked up at run time from ntdll; unlike GetVersionExW, it is not adjusted by the program's
    // manifest compatibility settings.
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    version = OSVERSIONINFOW{};
    version.dwOSVersionInfoSize = sizeof(version);
    // RtlGetVersion returns an NTSTATUS, and zero means success.
    return rtlGetVersion && rtlGetVersion(&version) == 0;
}

std::wstring NewGuidText()
{
    GUID guid{};
    ::CoCreateGuid(&guid);
    // StringFromGUID2 writes the braced 38-character form plus its terminator, well inside 64.
    wchar_t text[64] = {};
    ::StringFromGUID2(guid, text, 64);
    return text;
}

CTempFolder::CTempFolder()
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The folder is named "ut" followed by a braced GUID, so each instance gets its own folder.
    m_path = JoinPath(temp, L"ut" + NewGuidText());
    ::CreateDirectoryW(m_path.c_str(), nullptr);
}

CTempFolder::~CTempFolder()
{
    RemoveTree(m_path);
}

CRegistrySandbox::CRegistrySandbox()
{
    m_root = std::wstring(kSandboxParent) + L"\\" + NewGuidText();
    // HKLM is redirected first while HKCU is still the real one, so both scratch keys are created
    // under the real HKCU; reversing the order would nest the second key inside the sandbox.
    for (const wchar_t* hive : {L"\\HKLM", L"\\HKCU"}) {
        CUniqueKey key;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_root + hive).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          key.put(), nullptr);
        ::RegOverridePredefKey(hive[3] == L'L' ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.get());
    }
}

// Both overrides are removed before deleting, so SHDeleteKeyW sees the real HKCU and deletes the
// whole GUID subtree.
CRegistrySandbox::~CRegistrySandbox()
{
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, m_root.c_str());
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& separator)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        // Empty pieces are dropped: for "a\r\n\r\nb" with "\r\n", the pieces are "a" and "b", and
        // the empty one between the separators is skipped.
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    return lines;
}

ShellLinkInfo ReadShellLink(const std::wstring& path)
{
    // The show command is read straight from the file's bytes at this offset, because the shell
    // link object changes some values while loading.
    constexpr size_t kShowCommandOffset = 0x3C;
    ShellLinkInfo info;
    CComPtrT<IShellLinkW> link;
    CComPtrT<IPersistFile> file;
    // Any failure to create the link object, get IPersistFile or load the file returns defaults
    // with loaded still false.
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())) ||
        FAILED(link.As(IID_IPersistFile, file)) || FAILED(file->Load(path.c_str(), STGM_READ)))
        return info;
    info.loaded = true;
    wchar_t text[MAX_PATH] = {};
    // SLGP_RAWPATH returns the stored target without expanding environment variables.
    if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
        info.target = text;
    // The buffer is cleared before each query so a failed call leaves an empty field rather than
    // the previous value.
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
        info.directory = text;
    std::string bytes = ReadFileBytes(path);
    // Only the low two bytes are combined, little-endian, into the show command.
    if (bytes.size() >= kShowCommandOffset + 4)
        info.showCommand = static_cast<unsigned char>(bytes[kShowCommandOffset]) |
                           static_cast<unsigned char>(bytes[kShowCommandOffset + 1]) << 8;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &info.iconIndex)))
        info.iconPath = text;
    return info;
}

using UnixName = char*(CDECL*)(const wchar_t*);

// Null on Windows, so callers use it to tell whether they run under Wine.
static UnixName WineUnixName()
{
    return reinterpret_cast<UnixName>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
}

// Calls a Linux system call with two path arguments (each a Windows path or null).
static int LinuxCall(int number, const std::wstring& first, const std::wstring& second)
{
    UnixName unixName = WineUnixName();
    char* a = unixName(first.c_str());
    // An empty second path becomes a null argument, as unlink takes only one path.
    char* b = second.empty() ? nullptr : unixName(second.c_str());
    int result = -1;
    // The system call runs only when every needed path converted to a Unix name.
    if (a && (b || second.empty())) {
        // 32-bit Linux convention: the call number goes in eax, the arguments in ebx and ecx, and
        // the result comes back in eax, zero on success and a negative error code on failure.
        asm volatile("int $0x80" : "=a"(result) : "0"(number), "b"(a), "c"(b) : "memory");
    }
    ::HeapFree(::GetProcessHeap(), 0, a);
    ::HeapFree(::GetProcessHeap(), 0, b);
    return result;
}

bool MakeFolderLink(const std::wstring& link, const std::wstring& target)
{
    if (!WineUnixName())
        return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 2) != FALSE;
    // symlink takes the target first and the link second, so the arguments are swapped relative to
    // this function's.
    return LinuxCall(83 /* symlink */, target, link) == 0;
}

void DropLink(const std::wstring& link)
{
    // On Windows, removing the directory link removes only the link and leaves its target alone.
    if (!WineUnixName())
        ::RemoveDirectoryW(link.c_str());
    else
        LinuxCall(10 /* unlink */, link, L"");
}

// Creates the target's parent folders first, because CopyFileW does not create them.
bool PlaceFixture(const wchar_t* fixture, const std::wstring& target)
{
    ::SHCreateDirectoryExW(nullptr, FolderOf(target).c_str(), nullptr);
    return CopyInto(BuildPath(std::wstring(L"fixtures\\") + fixture), target);
}

bool MakeDataFile(const std::wstring& path)
{
    ::SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
    return WriteFileBytes(path, "data");
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    // KF_FLAG_CREATE creates the folder when missing; the buffer is freed even on failure, and
    // freeing null does nothing.
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path)
        result = path;
    ::CoTaskMemFree(path);
    return result;
}

bool PlaceInstalledSevenZip(const std::wstring& installFolder)
{
    std::wstring utils = installFolder + L"\\Utils";
    // The Utils folder is created only when missing, then the build's 7z.dll is copied in,
    // replacing any existing copy.
    if (::GetFileAttributesW(utils.c_str()) == INVALID_FILE_ATTRIBUTES)
        ::SHCreateDirectoryExW(nullptr, utils.c_str(), nullptr);
    return CopyInto(BuildPath(L"bin\\7z.dll"), utils + L"\\7z.dll");
}

static bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE expected[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(expected);
    // Builds the well-known SID with no domain and compares; a null SID is never a match.
    return sid && ::CreateWellKnownSid(type, nullptr, expected, &size) && ::EqualSid(sid, expected);
}

// True when the folder's descriptor grants only Administrators and SYSTEM, owned by Administrators,
// inheriting nothing. Where the file system keeps no descriptors (Wine on a file system without
// extended attributes) the descriptor the folder was created with is checked instead.
static bool IsAdminOnlyDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        !::GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    // A missing or null DACL, a DACL still inheriting from the parent, another owner or any ACE
    // count but two all fail.
    if (!IsSid(owner, WinBuiltinAdministratorsSid) || !present || !dacl || !(control & SE_DACL_PROTECTED) ||
        dacl->AceCount != 2)
        return false;
    // Each ACE must allow access, and each must name Administrators or SYSTEM; any deny or other
    // ACE type fails.
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        PSID sid = &ace->SidStart;
        if (!IsSid(sid, WinBuiltinAdministratorsSid) && !IsSid(sid, WinLocalSystemSid))
            return false;
    }
    return true;
}

bool IsAdminOnlyFolder(const std::wstring& folder)
{
    PSECURITY_DESCRIPTOR stored = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &stored) != ERROR_SUCCESS)
        return false;
    CUniqueLocal storedOwner(stored);
    // The stored descriptor is enough when it already passes; the probe below is needed only when
    // it does not.
    if (IsAdminOnlyDescriptor(stored))
        return true;
    // Does this file system keep a descriptor at all? A folder made with an unusual one tells.
    static const bool kept = [] {
        // Computed once per process by the enclosing static: a scratch folder is made with a
        // protected DACL, and if the protection reads back, the file system keeps descriptors.
        CTempFolder probe;
        std::wstring folder = probe.File(L"probe");
        PSECURITY_DESCRIPTOR made = nullptr;
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &made, nullptr);
        CUniqueLocal madeOwner(made);
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), made, FALSE};
        ::CreateDirectoryW(folder.c_str(), &attributes);
        PSECURITY_DESCRIPTOR back = nullptr;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &back);
        CUniqueLocal backOwner(back);
        bool protectedBack = back && ::GetSecurityDescriptorControl(back, &control, &revision) &&
                             (control & SE_DACL_PROTECTED);
        ::RemoveDirectoryW(folder.c_str());
        return protectedBack;
    }();
    // When descriptors are kept, the stored one already failed, so the folder is not admin-only.
    if (kept)
        return false;
    // Otherwise the descriptor the app creates folders with is checked instead of the one on disk.
    PSECURITY_DESCRIPTOR intended = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlySddl, SDDL_REVISION_1, &intended, nullptr))
        return false;
    CUniqueLocal intendedOwner(intended);
    return IsAdminOnlyDescriptor(intended);
}

bool PlaceInstalledProduct(const std::wstring& folder)
{
    // Steps stop at the first failure, so false may leave a partly placed product.
    return CopyInto(BuildPath(L"bin\\Uninstall.exe"), folder + L"\\Uninstall.exe") && PlaceInstalledSevenZip(folder) &&
           MakeDataFile(folder + L"\\zazado.exe") && MakeDataFile(folder + L"\\LICENSE");
}
