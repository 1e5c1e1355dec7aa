/*
 * Tests CSetupConfig, which loads a project XML, either directly or from an archive embedded in
 * another module and unpacked, and answers getters for version, registry, close, plugin and
 * unregister records and a root-directory list. COM is initialised and released around each test.
 * Most tests write a small UTF-16 project into a per-test folder through Project, which also
 * writes the list file that loading needs, and then check defaults, parsing, length limits and
 * skipped entries. The last two tests call DeleteUnpackFolder directly on read-only content, a
 * directory link and a relative path.
 */
#include "config/SetupConfig.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "app/Handles.h"
#include "config/SevenZipLibrary.h"
#include "config/SystemInfo.h"

namespace {

class SetupConfigTest : public ::testing::Test
{
protected:
    // CoInitialize and CoUninitialize are paired per test; the assertion stops a test whose COM
    // setup fails.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr))); }
    void TearDown() override { ::CoUninitialize(); }

    // A project file with the given elements inside Setup, beside a small root-directory list.
    std::wstring Project(const std::wstring& elements, bool withList = true)
    {
        // The list file named by kList, holding one file entry; without it LoadProject fails, as
        // the absent.xml case shows.
        if (withList) {
            EXPECT_TRUE(WriteUtf16Xml(m_folder.File(L"list.xml"),
                                      L"<RootDirFiles><File><Item Name=\"zazado.exe\"/></File></RootDirFiles>"));
        }
        // Each call rewrites the same file, so one test can build and load several projects in
        // turn.
        std::wstring path = m_folder.File(L"tapix.qzrprj");
        EXPECT_TRUE(WriteUtf16Xml(path, L"<Setup>" + elements + L"</Setup>"));
        return path;
    }

    static constexpr const wchar_t* kList = L"<UninstallRootDirFileList File=\"list.xml\"/>";

    CTempFolder m_folder;
};

TEST_F(SetupConfigTest, EmbeddedPackageUnpacksAndAnswersEveryOperation)
{
    ASSERT_TRUE(CSevenZipLibrary::Instance().Load(BuildPath(L"bin\\7z.dll")));
    // Mapped as a data file, so its resources can be read without running any of its code.
    CUniqueModule exe(::LoadLibraryExW(BuildPath(L"bin\\Uninstall.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(exe);

    std::wstring unpackFolder;
    {
        CSetupConfig config;
        ASSERT_EQ(config.InitConfig(exe.get(), 209, L"SETUPCONFIG", L"tapix.qzrprj"), 1);
        unpackFolder = config.UnpackFolder();
        EXPECT_TRUE(FolderExists(unpackFolder));

        wchar_t text[300] = {};
        EXPECT_EQ(config.GetVersion(text, 300), 1);
        EXPECT_STREQ(text, L"1.2.1.8888");
        EXPECT_EQ(config.GetMainApp(text, 300), 1);
        EXPECT_STREQ(text, L"Zazado.exe");
        EXPECT_EQ(config.GetRegSubKey(text, 300), 1);
        // The doubled backslashes in the literal mean the stored text itself has two backslashes
        // at each step, and the getter returns it as stored.
        EXPECT_STREQ(text, L"SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Zazado.exe");
        EXPECT_EQ(config.GetRegValue(text, 300), 1);
        EXPECT_STREQ(text, L"Path");
        EXPECT_EQ(config.GetRegRoot(), HKEY_LOCAL_MACHINE);
        EXPECT_EQ(config.GetMinimizeSpace(), 200);
        EXPECT_EQ(config.GetFileCount(), 200);
        EXPECT_EQ(config.GetCloseProgramCount(), 0);
        EXPECT_EQ(config.GetCheckFileCount(), 0);
        // Index 0 with a count of 0 is out of range and gives 0.
        EXPECT_EQ(config.GetCheckFile(0, text, 300), 0);
        EXPECT_EQ(config.GetInstProgramCount(), 0);
        EXPECT_TRUE(config.UnregisterRecords().empty());
        EXPECT_EQ(config.FileListPath(), JoinPath(unpackFolder, L"FileList.xml"));

        ASSERT_EQ(config.GetUninstProgramCount(), 1);
        PluginRecord plugin{};
        ASSERT_EQ(config.GetUninstProgram(0, &plugin), 1);
        EXPECT_STREQ(plugin.fileName, L"provider\\veruvozode.dll");
        EXPECT_STREQ(plugin.type, L"dll");
        EXPECT_STREQ(plugin.funcName, L"DS");
        EXPECT_STREQ(plugin.parameter, L"");
        EXPECT_STREQ(plugin.signType, L"");
        EXPECT_EQ(plugin.waitTime, 0);
        EXPECT_EQ(plugin.sync, 1);

        IUninstallRootDirList* list = config.GetRootDirList();
        // The embedded package's list has 40 entries, against 1 in the list written by Project.
        EXPECT_EQ(list->GetCount(), 40);
        EXPECT_TRUE(list->Contains(L"ZAZADO.exe"));
        EXPECT_TRUE(list->Contains(L"swiftshader"));
    }
    EXPECT_FALSE(PathExists(unpackFolder)) << "the unpack folder goes with the configuration";
}

TEST_F(SetupConfigTest, MissingResourceOrProjectFailsTheLoad)
{
    ASSERT_TRUE(CSevenZipLibrary::Instance().Load(BuildPath(L"bin\\7z.dll")));
    CUniqueModule exe(::LoadLibraryExW(BuildPath(L"bin\\Uninstall.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    CSetupConfig config;
    // 208 names no resource and other.qzrprj names no project in the archive; the same object is
    // reused after the first failure.
    EXPECT_EQ(config.InitConfig(exe.get(), 208, L"SETUPCONFIG", L"tapix.qzrprj"), 0);
    EXPECT_EQ(config.InitConfig(exe.get(), 209, L"SETUPCONFIG", L"other.qzrprj"), 0);
}

TEST_F(SetupConfigTest, DefaultsWhenOnlyTheListIsNamed)
{
    CSetupConfig config;
    ASSERT_TRUE(config.LoadProject(Project(kList)));
    // Prefilled so that the empty result shows GetVersion did write the string.
    wchar_t text[16] = L"x";
    EXPECT_EQ(config.GetVersion(text, 16), 1);
    EXPECT_STREQ(text, L"");
    // With no value in the project, minimize space is 100, unlike the 200 of the embedded package,
    // while file count stays 200.
    EXPECT_EQ(config.GetMinimizeSpace(), 100);
    EXPECT_EQ(config.GetFileCount(), 200);
    EXPECT_EQ(config.GetRegRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(config.GetUninstProgramCount(), 0);
    EXPECT_EQ(config.GetRootDirList()->GetCount(), 1);
}

TEST_F(SetupConfigTest, ProjectsThatDoNotLoad)
{
    CSetupConfig config;
    EXPECT_FALSE(config.LoadProject(Project(L"<Main Version=\"1\"/>"))) << "no root-directory list element";
    EXPECT_FALSE(config.LoadProject(Project(L"<UninstallRootDirFileList File=\"absent.xml\"/>")));
    // An empty File attribute resolves to the folder itself, which can't be read as a list.
    EXPECT_FALSE(config.LoadProject(Project(L"<UninstallRootDirFileList File=\"\"/>"))) << "names the folder";
    EXPECT_FALSE(config.LoadProject(m_folder.File(L"missing.qzrprj")));
    // A path of over 600 characters is refused.
    EXPECT_FALSE(config.LoadProject(L"C:\\" + std::wstring(600, L'a') + L".qzrprj"));
    std::wstring broken = m_folder.File(L"broken.qzrprj");
    // An unclosed element makes the XML unparsable.
    ASSERT_TRUE(WriteUtf16Xml(broken, L"<Setup><Main>"));
    EXPECT_FALSE(config.LoadProject(broken));
}

TEST_F(SetupConfigTest, RootKeyNames)
{
    // Root names match without regard to case; an abbreviation such as HKCU and an empty name both
    // fall back to HKEY_LOCAL_MACHINE.
    const struct
    {
        const wchar_t* name;
        HKEY root;
    } cases[] = {
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER}, {L"hkey_current_user", HKEY_CURRENT_USER},
        {L"HKEY_USERS", HKEY_USERS},               {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"Hkey_Current_Config", HKEY_CURRENT_CONFIG}, {L"HKCU", HKEY_LOCAL_MACHINE},
        {L"", HKEY_LOCAL_MACHINE},
    };
    for (const auto& c : cases) {
        CSetupConfig config;
        ASSERT_TRUE(config.LoadProject(Project(std::wstring(kList) + L"<RegAppPath HKEY=\"" + c.name + L"\"/>")));
        // The name's length is printed because an empty name would print nothing.
        EXPECT_EQ(config.GetRegRoot(), c.root) << std::wstring(c.name).size();
    }
}

TEST_F(SetupConfigTest, CloseRecordsDefaultsMessagesAndSkips)
{
    CSetupConfig config;
    // 195 characters are kept, while a class of 196 drops its whole record, which is why 6
    // programs give a count of 5.
    std::wstring longest(195, L'c');
    ASSERT_TRUE(config.LoadProject(Project(std::wstring(kList) + L"<CloseAllPrograms>"
        L"<Program WindowClass=\"A\"/>"
        L"<Program WindowClass=\"B\" Message=\"wm_close\" WPARAM=\"1\" LPARAM=\"0x20\" Timeout=\"5\"/>"
        L"<Program WindowClass=\"C\" Message=\"WM_QUIT\"/>"
        L"<Program WindowClass=\"D\" Message=\"WM_COMMAND\"/>"
        L"<Program WindowClass=\"" + longest + L"\" Message=\"WM_PAINT\"/>"
        L"<Program WindowClass=\"" + longest + L"x\"/>"
        L"</CloseAllPrograms>")));
    ASSERT_EQ(config.GetCloseProgramCount(), 5);
    // Absent values give message 16 (WM_CLOSE), wParam and lParam 360 and a timeout of 2000; names
    // match without regard to case, "0x20" is read as 32, WM_QUIT is 18 and WM_COMMAND 273, and
    // WM_PAINT, not one of the accepted names, gives 16.
    const struct
    {
        uint32_t message;
        int32_t wParam, lParam, timeout;
    } expected[] = {{16, 360, 360, 2000}, {16, 1, 32, 5}, {18, 360, 360, 2000}, {273, 360, 360, 2000},
                    {16, 360, 360, 2000}};
    for (int i = 0; i < 5; ++i) {
        CloseProgramRecord record{};
        ASSERT_EQ(config.GetCloseProgram(i, &record), 1);
        EXPECT_EQ(record.message, expected[i].message) << i;
        EXPECT_EQ(record.wParam, expected[i].wParam) << i;
        EXPECT_EQ(record.lParam, expected[i].lParam) << i;
        EXPECT_EQ(record.timeout, expected[i].timeout) << i;
    }
    CloseProgramRecord record;
    // Filled with 0x5A so that zeros afterwards prove an out-of-range index clears the record; a
    // null record just returns 0.
    std::memset(&record, 0x5A, sizeof(record));
    EXPECT_EQ(config.GetCloseProgram(5, &record), 0);
    EXPECT_EQ(record.windowClass[0], L'\0');
    EXPECT_EQ(record.timeout, 0) << "the record is cleared";
    EXPECT_EQ(config.GetCloseProgram(0, nullptr), 0);
}

TEST_F(SetupConfigTest, UnregisterEntriesForThisKindOfWindowsOnly)
{
    // When the variable is set, it cross-checks IsWindows64Bit before the bitness is relied on.
    const char* arch = std::getenv("UT_WINE_ARCH");
    if (arch) {
        EXPECT_EQ(IsWindows64Bit(), std::string(arch) == "win64");
    }

    CSetupConfig config;
    std::wstring tooLong(260, L'f');
    // Only an item whose System is exactly "64" or "32" and matches this Windows is kept; a
    // missing System or "x64" is skipped, and so is a 260-character file name for either bitness,
    // leaving one record.
    ASSERT_TRUE(config.LoadProject(Project(std::wstring(kList) + L"<RundllUnRegisterOnUnInst>"
        L"<Item FileName=\"a64.dll\" Entry=\"E\" Cmdline=\"c\" System=\"64\" WaitTime=\"7\"/>"
        L"<Item FileName=\"a32.dll\" Entry=\"E\" System=\"32\"/>"
        L"<Item FileName=\"none.dll\" Entry=\"E\"/>"
        L"<Item FileName=\"x64.dll\" Entry=\"E\" System=\"x64\"/>"
        L"<Item FileName=\"" + tooLong + L"\" System=\"64\"/><Item FileName=\"" + tooLong + L"\" System=\"32\"/>"
        L"</RundllUnRegisterOnUnInst>")));
    ASSERT_EQ(config.UnregisterRecords().size(), 1u);
    const UnregisterRecord& record = config.UnregisterRecords()[0];
    if (IsWindows64Bit()) {
        EXPECT_STREQ(record.fileName, L"a64.dll");
        EXPECT_STREQ(record.commandLine, L"c");
        EXPECT_EQ(record.waitTime, 7);
    } else {
        EXPECT_STREQ(record.fileName, L"a32.dll");
        // The 32-bit item has no WaitTime, so it reads as 0.
        EXPECT_EQ(record.waitTime, 0);
    }
}

TEST_F(SetupConfigTest, PluginRecordsDefaultsAndSkips)
{
    CSetupConfig config;
    // A 259-character value is kept in full, while 260 characters in FuncName drop the d.dll
    // record, giving 3 programs.
    std::wstring longest(259, L'p');
    ASSERT_TRUE(config.LoadProject(Project(std::wstring(kList) + L"<CallProgramOnUninst>"
        L"<Program FileName=\"a.exe\" Type=\"exe\" Cmdline=\"/u\" SignType=\"Velu\" WaitTime=\"5000\" Sync=\"0\"/>"
        L"<Program FileName=\"b.dll\"/>"
        L"<Program FileName=\"c.dll\" Para=\"" + longest + L"\"/>"
        L"<Program FileName=\"d.dll\" FuncName=\"" + longest + L"x\"/>"
        L"</CallProgramOnUninst>")));
    ASSERT_EQ(config.GetUninstProgramCount(), 3);
    PluginRecord record{};
    ASSERT_EQ(config.GetUninstProgram(0, &record), 1);
    EXPECT_STREQ(record.commandLine, L"/u");
    EXPECT_STREQ(record.signType, L"Velu");
    EXPECT_EQ(record.waitTime, 5000);
    EXPECT_EQ(record.sync, 0);
    ASSERT_EQ(config.GetUninstProgram(1, &record), 1);
    // Without attributes, waitTime is 0 and sync is 1.
    EXPECT_EQ(record.waitTime, 0);
    EXPECT_EQ(record.sync, 1);
    ASSERT_EQ(config.GetUninstProgram(2, &record), 1);
    EXPECT_EQ(wcslen(record.parameter), 259u);
    EXPECT_EQ(config.GetUninstProgram(3, &record), 0);
}

TEST_F(SetupConfigTest, StringGettersNeedRoomForTheTerminator)
{
    CSetupConfig config;
    ASSERT_TRUE(config.LoadProject(Project(std::wstring(kList) + L"<Main Version=\"1.2.3\"/>")));
    wchar_t text[8];
    wmemset(text, L'z', 8);
    // "1.2.3" has 5 characters and needs 6 with the terminator; a size of 5 fails but still writes
    // an empty string, and a null buffer fails.
    EXPECT_EQ(config.GetVersion(text, 5), 0);
    EXPECT_EQ(text[0], L'\0');
    EXPECT_EQ(config.GetVersion(text, 6), 1);
    EXPECT_STREQ(text, L"1.2.3");
    EXPECT_EQ(config.GetVersion(nullptr, 6), 0);
}

TEST_F(SetupConfigTest, UnpackFolderRemovalClearsReadOnlyAndSparesLinkTargets)
{
    std::wstring root = m_folder.File(L"unpack");
    ASSERT_TRUE(::CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(JoinPath(root, L"sub").c_str(), nullptr));
    std::wstring readOnly = JoinPath(root, L"sub\\ro.txt");
    ASSERT_TRUE(WriteFileBytes(readOnly, "x"));
    // Read-only file inside a read-only folder, so deletion must clear both attributes.
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesW(JoinPath(root, L"sub").c_str(), FILE_ATTRIBUTE_READONLY));

    std::wstring outside = m_folder.File(L"outside");
    ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(JoinPath(outside, L"sentinel.txt"), "keep"));
    // Making a directory link can fail without the needed privilege; the removal checks still run,
    // and a skip is reported only at the end.
    bool linked = ::CreateSymbolicLinkW(JoinPath(root, L"link").c_str(), outside.c_str(),
                                        SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;

    DeleteUnpackFolder(root);
    EXPECT_FALSE(PathExists(root));
    // The link is removed without deleting what it points to.
    EXPECT_TRUE(PathExists(JoinPath(outside, L"sentinel.txt")));
    if (!linked)
        GTEST_SKIP() << "no directory link could be made here (error " << ::GetLastError() << ")";
}

TEST_F(SetupConfigTest, ShortFolderPathsAreLeftAlone)
{
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    // A three-character relative folder in the current directory; the previous directory is put
    // back at the end so later tests see the same working folder.
    ASSERT_TRUE(::SetCurrentDirectoryW(m_folder.Path().c_str()));
    ASSERT_TRUE(::CreateDirectoryW(L"abc", nullptr));
    ASSERT_TRUE(WriteFileBytes(L"abc\\f.txt", "x"));
    DeleteUnpackFolder(L"abc");
    EXPECT_TRUE(PathExists(L"abc\\f.txt"));
    ::SetCurrentDirectoryW(previous);
}

}  // namespace
