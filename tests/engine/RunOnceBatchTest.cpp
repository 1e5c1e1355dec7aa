#include "engine/RunOnceBatch.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/AdminOnlyFolder.h"
#include "app/PathUtils.h"
#include "config/UninstallRootDirList.h"
#include "engine/FileRemoval.h"

namespace {

BOOL WINAPI RefuseSchedule(LPCWSTR, LPCWSTR, DWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Runs a command line and waits for it; the exit code, or -1.
int RunProcess(const std::wstring& commandLine, const std::wstring& folder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return -1;
    CUniqueHandle processHandle(process.hProcess);
    CUniqueHandle thread(process.hThread);
    if (::WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

class RunOnceBatchTest : public RemovalTest
{
protected:
    void TearDown() override
    {
        SetScheduleFunction(nullptr);
        RemovalTest::TearDown();
    }
    std::wstring Install() const { return m_root.File(L"install"); }
    std::wstring In(const std::wstring& relative) const { return JoinPath(Install(), relative); }
};

TEST(RunOnceBatchLine, TemplatesPercentAndLength)
{
    struct
    {
        const char* lineTemplate;
        std::wstring path;
        std::string expected;
    } const kCases[] = {
        {CRunOnceBatch::kDeleteFile, L"C:\\a b\\x.tmp", "del /q \"C:\\a b\\x.tmp\" \r\n"},
        {CRunOnceBatch::kDeleteTree, L"C:\\t\\{G}.tmp", "rd /s /q \"C:\\t\\{G}.tmp\" \r\n"},
        {CRunOnceBatch::kDeleteFolder, L"D:\\.temp", "rd /q \"D:\\.temp\" \r\n"},
        {CRunOnceBatch::kDeleteFile, L"C:\\50%off\\%PATH%", "del /q \"C:\\50%%off\\%%PATH%%\" \r\n"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CRunOnceBatch::FormatLine(c.lineTemplate, c.path), c.expected);

    std::string cut = CRunOnceBatch::FormatLine(CRunOnceBatch::kDeleteFile, L"C:\\" + std::wstring(600, L'x'));
    EXPECT_EQ(cut.size(), 519u);
    EXPECT_EQ(cut, "del /q \"C:\\" + std::string(519 - 11, 'x'));
    std::string fits = CRunOnceBatch::FormatLine(CRunOnceBatch::kDeleteFile, L"C:\\" + std::wstring(519 - 15, 'y'));
    EXPECT_EQ(fits.size(), 519u);
    EXPECT_EQ(fits.substr(fits.size() - 4), "\" \r\n") << "a line of exactly 519 bytes stays whole";
}

// The one RunOnce value under HKEY_LOCAL_MACHINE: its name and data.
bool ReadRunOnceValue(std::wstring& name, std::wstring& data)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, CRunOnceBatch::kRunOnceKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    wchar_t valueName[MAX_PATH] = {};
    DWORD nameChars = MAX_PATH;
    wchar_t valueData[1024] = {};
    DWORD dataBytes = sizeof(valueData) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegEnumValueW(key.get(), 0, valueName, &nameChars, nullptr, &type, reinterpret_cast<BYTE*>(valueData),
                        &dataBytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    name = valueName;
    data = valueData;
    nameChars = MAX_PATH;
    return ::RegEnumValueW(key.get(), 1, valueName, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
}

TEST_F(RunOnceBatchTest, RefusedSchedulesGoIntoTheBatchFileThatCmdRuns)
{
    CRegistrySandbox sandbox;
    // A temporary folder whose name cmd would change in a batch file if "%" were not doubled, and
    // a space that an unquoted RunOnce command would split at.
    std::wstring percentTemp = m_root.File(L"50%off & x");
    ASSERT_TRUE(::CreateDirectoryW(percentTemp.c_str(), nullptr));
    CTempPathOverride temp(percentTemp);
    SetScheduleFunction(&RefuseSchedule);

    MakeFile(In(L"file.txt"));
    MakeFile(In(L"Dir\\inner\\x.txt"));
    ::CreateDirectoryW(In(L"Empty").c_str(), nullptr);
    std::vector<std::wstring> leftovers = {In(L"file.txt"), In(L"Dir"), In(L"Empty")};

    std::wstring batchParent = m_root.File(L"admin");
    ASSERT_TRUE(::CreateDirectoryW(batchParent.c_str(), nullptr));
    ASSERT_EQ(WriteRunOnceBatch(leftovers, Install().c_str(), HKEY_LOCAL_MACHINE, batchParent), 1);
    EXPECT_TRUE(leftovers.empty());
    EXPECT_FALSE(PathExists(Install())) << "everything was cut, so the install folder is removed";

    // The RunOnce value is the quoted path of the batch file, in a fresh {GUID} folder.
    std::wstring valueName;
    std::wstring command;
    ASSERT_TRUE(ReadRunOnceValue(valueName, command));
    ASSERT_GE(command.size(), 2u);
    EXPECT_EQ(command.front(), L'"');
    EXPECT_EQ(command.back(), L'"');
    std::wstring batchPath = command.substr(1, command.size() - 2);
    std::wstring batchFolder = FolderOf(batchPath);
    EXPECT_EQ(FolderOf(batchFolder), batchParent);
    std::wstring folderName = batchFolder.substr(batchParent.size() + 1);
    EXPECT_EQ(folderName.size(), 38u);
    EXPECT_EQ(folderName.front(), L'{');
    EXPECT_EQ(folderName.back(), L'}');
    EXPECT_EQ(valueName, batchPath.substr(batchPath.find_last_of(L'\\') + 1));
    EXPECT_EQ(valueName.substr(0, 3), L"qzr");
    EXPECT_EQ(batchPath.substr(batchPath.size() - 4), L".bat");

    // Only administrators and SYSTEM may use the batch's folder, and it inherits nothing.
    EXPECT_TRUE(IsAdminOnlyFolder(batchFolder));

    // One line per refused path, in order, then the batch's folder with the batch; "%" doubled.
    std::string batchAnsi;
    ASSERT_TRUE(AnsiPathOf(batchPath, batchAnsi));
    std::vector<std::string> lines = Lines(ReadFileBytes(batchPath));
    ASSERT_EQ(lines.size(), 4u);
    std::string escapedFolder = CRunOnceBatch::FormatLine("%s", percentTemp);
    std::string fileLine = "del /q \"" + escapedFolder + "\\{";
    std::string treeLine = "rd /s /q \"" + escapedFolder + "\\{";
    EXPECT_EQ(lines[0].substr(0, fileLine.size()), fileLine);
    EXPECT_EQ(lines[1].substr(0, treeLine.size()), treeLine);
    EXPECT_EQ(lines[2], "rd /q \"" + std::string(1, static_cast<char>(Install()[0])) + ":\\.temp\" ");
    EXPECT_EQ(lines[3], "rd /s /q \"" + CRunOnceBatch::FormatLine("%s", batchFolder) + "\" ");
    EXPECT_NE(escapedFolder.find("50%%off"), std::string::npos);

    // The cut paths: the lines name them with "%" doubled.
    auto cutOf = [&](const std::string& line, size_t prefix) {
        std::string path = line.substr(prefix, line.size() - prefix - 2);
        std::string plain;
        for (size_t i = 0; i < path.size(); ++i) {
            plain += path[i];
            if (path[i] == '%')
                ++i;
        }
        return Wide(plain);
    };
    std::wstring cutFile = cutOf(lines[0], 8);
    std::wstring cutDir = cutOf(lines[1], 10);
    EXPECT_TRUE(PathExists(cutFile));
    EXPECT_TRUE(FolderExists(cutDir + L"\\inner"));
    EXPECT_TRUE(IsRelocationFolder(cutDir));
    EXPECT_TRUE(Logged(L"cut " + In(L"file.txt") + L" to " + cutFile + L" success"));
    EXPECT_TRUE(Logged(L"write to runonce bat: " + cutDir));
    EXPECT_TRUE(Logged(L"write to runonce bat: " + batchFolder));
    EXPECT_TRUE(Logged(L"write runonce bat to registry"));

    // cmd runs the RunOnce command as written: it deletes exactly these paths, and its own folder.
    RunProcess(L"cmd.exe /c " + command, percentTemp);
    EXPECT_FALSE(PathExists(cutFile));
    EXPECT_FALSE(PathExists(cutDir));
    // Windows' cmd reads a batch file line by line and so removes the folder with the batch in it;
    // Wine's cmd keeps the file open, so there only the last line's presence can be checked.
    EXPECT_TRUE(FolderExists(percentTemp));
}

// A path the ANSI code page cannot hold is written in its short form, never with "?" in it.
TEST_F(RunOnceBatchTest, PathsOutsideTheAnsiCodePageUseTheirShortForm)
{
    std::wstring foreign = m_root.File(L"\x0E01\x0E02 folder");  // Thai letters: in no ANSI code page of ours
    ASSERT_TRUE(::CreateDirectoryW(foreign.c_str(), nullptr));
    std::string ansi;
    ASSERT_TRUE(AnsiPathOf(foreign, ansi));
    EXPECT_EQ(ansi.find('?'), std::string::npos);
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(foreign.c_str(), shortPath, MAX_PATH), 0u);
    EXPECT_EQ(Wide(ansi), std::wstring(shortPath));
    std::string none;
    EXPECT_FALSE(AnsiPathOf(JoinPath(foreign, L"\x0E03 missing"), none)) << "no short form for a missing path";

    CRunOnceBatch batch(foreign);
    EXPECT_FALSE(batch.WriteLine(CRunOnceBatch::kDeleteFile, JoinPath(foreign, L"\x0E03 missing")));
    EXPECT_TRUE(batch.WriteLine(CRunOnceBatch::kDeleteFile, foreign));
    std::string text = ReadFileBytes(batch.Path());
    EXPECT_EQ(text, "del /q \"" + ansi + "\" \r\n");
    batch.Close();
    ::DeleteFileW(batch.Path().c_str());
    ::RemoveDirectoryW(batch.Folder().c_str());
}

TEST_F(RunOnceBatchTest, NothingRefusedMeansNoBatchFile)
{
    CRegistrySandbox sandbox;
    std::vector<std::wstring> leftovers;
    ASSERT_EQ(WriteRunOnceBatch(leftovers, Install().c_str(), HKEY_LOCAL_MACHINE), 1);
    CUniqueKey key;
    EXPECT_NE(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, CRunOnceBatch::kRunOnceKey, 0, KEY_QUERY_VALUE, key.put()),
              ERROR_SUCCESS);
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW(JoinPath(m_temp, L"qzr*").c_str(), &entry));
    EXPECT_FALSE(find) << "no batch file";
}

TEST_F(RunOnceBatchTest, FolderKeptForTheUsersFilesIsNotScheduled)
{
    MakeFile(In(L"user.txt"));
    std::vector<std::wstring> leftovers;
    ASSERT_EQ(WriteRunOnceBatch(leftovers, Install().c_str()), 1);
    EXPECT_TRUE(PathExists(In(L"user.txt")));
    EXPECT_FALSE(ScheduledForDeletion(Install()));
    EXPECT_FALSE(Logged(L"write " + Install() + L" to pending"));
}

// The whole way: a file in use in a listed folder ends in the leftovers, is cut into the temporary
// folder and scheduled; a file locked against moving is scheduled in place; a restart deletes both.
TEST_F(RunOnceBatchTest, LockedFilesAreCutScheduledAndGoneAfterRestart)
{
    CUninstallRootDirList list;
    ASSERT_TRUE(WriteUtf16Xml(m_root.File(L"list.xml"), L"<RootDirFiles><Dir><Item Name=\"Bin\"/><Item "
                                                        L"Name=\"Data\"/></Dir></RootDirFiles>"));
    ASSERT_TRUE(list.Load(m_root.File(L"list.xml").c_str()));
    CUniqueModule library = LoadCopy(In(L"Bin\\engine.dll"));
    ASSERT_TRUE(library);
    MakeFile(In(L"Bin\\other.txt"));
    MakeFile(In(L"Data\\locked.dat"));
    std::wstring lockedPath = In(L"Data\\locked.dat");

    std::vector<std::wstring> leftovers;
    int total = 0;
    {
        CUniqueFile lock = OpenLocked(lockedPath);
        ASSERT_TRUE(lock);
        DeleteAllFiles(Install().c_str(), list, leftovers, &total, FileTick());
        EXPECT_EQ(total, 3);
        std::vector<std::wstring> expected = {In(L"Bin\\engine.dll"), In(L"Bin"), lockedPath, In(L"Data")};
        std::sort(expected.begin(), expected.end());
        std::vector<std::wstring> sorted = leftovers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected);
        ASSERT_EQ(WriteRunOnceBatch(leftovers, Install().c_str()), 1);
    }
    EXPECT_TRUE(leftovers.empty());

    // The library was cut: Bin emptied and went.
    EXPECT_FALSE(PathExists(In(L"Bin")));
    std::string log = LogText();
    std::wstring libraryPath = In(L"Bin\\engine.dll");
    std::string cutPrefix = "cut " + std::string(libraryPath.begin(), libraryPath.end()) + " to ";
    size_t at = log.find(cutPrefix);
    ASSERT_NE(at, std::string::npos);
    size_t end = log.find(" success", at);
    std::wstring cut = Wide(log.substr(at + cutPrefix.size(), end - at - cutPrefix.size()));
    EXPECT_TRUE(IsRelocationFolder(cut));
    EXPECT_TRUE(PathExists(cut));
    EXPECT_TRUE(ScheduledForDeletion(cut));
    EXPECT_TRUE(Logged(L"write " + cut + L" to pending success"));

    // The locked file could not be moved: scheduled where it is, and so is its folder, after it.
    EXPECT_TRUE(Logged(L"cut " + lockedPath + L" to temp failed, delete by pending"));
    EXPECT_TRUE(Logged(L"delete " + lockedPath + L" failed, error=32"));
    EXPECT_TRUE(Logged(L"cut " + In(L"Data") + L" to temp failed,delete by pending"));
    auto pending = PendingRenames();
    auto position = [&](const std::wstring& path) {
        for (size_t i = pending.size(); i-- > 0;) {
            if (_wcsicmp(pending[i].first.c_str(), (L"\\??\\" + path).c_str()) == 0 && pending[i].second.empty())
                return static_cast<int>(i);
        }
        return -1;
    };
    EXPECT_GE(position(lockedPath), 0);
    EXPECT_GT(position(In(L"Data")), position(lockedPath));
    EXPECT_GT(position(Install()), position(In(L"Data"))) << "the install folder goes after what it holds";

    // A restart performs the pending deletions.
    library.reset();
    ::SetFileAttributesW(lockedPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_EQ(RunProcess(JoinPath(system, L"wineboot.exe") + L" -r", L""), 0);
    EXPECT_FALSE(PathExists(cut));
    EXPECT_FALSE(PathExists(lockedPath));
    EXPECT_FALSE(PathExists(In(L"Data")));
    EXPECT_FALSE(PathExists(Install()));
    EXPECT_FALSE(ScheduledForDeletion(cut));
}

}  // namespace
