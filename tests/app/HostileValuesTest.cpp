// The real Uninstall.exe, run silently as a relocated copy, against "path" values and registry
// lists that a damaged or hostile installation can hold. Whatever they say, nothing outside the
// product's folder is deleted, stopped or started, and the run says in one line what it refused.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FixtureProcess.h"
#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/PathUtils.h"

namespace {

constexpr const wchar_t* kUninstallEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zazado";
constexpr const wchar_t* kListsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe";

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Every file and folder below root (relative path -> size, -1 for a folder).
void List(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, long long>& entries)
{
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW(JoinPath(JoinPath(root, relative), L"*").c_str(), &entry));
    if (!find)
        return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative.empty() ? name : JoinPath(relative, name);
        bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries[path] = folder ? -1 : (static_cast<long long>(entry.nFileSizeHigh) << 32) + entry.nFileSizeLow;
        if (folder && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            List(root, path, entries);
    } while (::FindNextFileW(find.get(), &entry));
}

std::map<std::wstring, long long> Listing(const std::wstring& root)
{
    std::map<std::wstring, long long> entries;
    List(root, L"", entries);
    return entries;
}

void SetValue(const wchar_t* subKey, const std::wstring& name, DWORD type, const void* data, DWORD bytes)
{
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

void SetText(const wchar_t* subKey, const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ)
{
    SetValue(subKey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool KeyExists(const wchar_t* subKey)
{
    CUniqueKey key;
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// A world to damage: the product's folder, a folder of someone else's files with a program of
// theirs running in it, and a folder outside both with a program, a library and a document that
// the registry lists name by climbing out of the folder.
class HostileValuesTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
        ASSERT_TRUE(MakeDataFile(Install(L"zazado.exe")));
        ASSERT_TRUE(MakeDataFile(Install(L"LICENSE")));
        ASSERT_TRUE(MakeDataFile(Install(L"resources\\app.pak")));
        ASSERT_TRUE(PlaceInstalledSevenZip(Install()));

        // Someone else's files: names the product's list holds, a signed program, a ".tmp" file.
        ASSERT_TRUE(MakeDataFile(Victim(L"LICENSE")));
        ASSERT_TRUE(MakeDataFile(Victim(L"update.exe")));
        ASSERT_TRUE(MakeDataFile(Victim(L"resources\\thesis.docx")));
        ASSERT_TRUE(MakeDataFile(Victim(L"draft.tmp")));
        ASSERT_TRUE(PlaceFixture(L"ProgramFixtureOther.exe", Victim(L"foreign.exe")));
        ASSERT_TRUE(PlaceFixture(L"ProcessSleeper.exe", Victim(L"zazado.exe")));
        ASSERT_TRUE(m_victimProcess.StartReady(Victim(L"zazado.exe")));

        ASSERT_TRUE(PlaceFixture(L"ProgramFixtureSigned.exe", Outside(L"tool.exe")));
        ASSERT_TRUE(PlaceFixture(L"PluginFixtureSigned.dll", Outside(L"plugin.dll")));
        ASSERT_TRUE(MakeDataFile(Outside(L"thesis.docx")));

        // The lists climb out of whatever folder "path" names: both lie one level below the world.
        SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\run_list",
                L"..\\outside\\tool.exe", L"");
        SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\file_pe",
                L"..\\outside\\plugin.dll", L"x");
        SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\file_list",
                L"..\\outside\\thesis.docx", L"");
        SetText(kUninstallEntryKey, L"DisplayName", L"Velu");
    }
    void TearDown() override
    {
        for (const std::wstring& link : m_links)
            DropLink(link);
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kListsKey);
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    }

    std::wstring Install(const std::wstring& relative = L"") const
    {
        return relative.empty() ? m_world.File(L"install") : JoinPath(m_world.File(L"install"), relative);
    }
    std::wstring Victim(const std::wstring& relative = L"") const
    {
        return relative.empty() ? m_world.File(L"victim") : JoinPath(m_world.File(L"victim"), relative);
    }
    std::wstring Outside(const std::wstring& relative) const { return JoinPath(m_world.File(L"outside"), relative); }

    // Runs the relocated copy silently, with its current folder in the victim's folder (where a
    // drive-relative "C:" resolves). The log's text.
    std::string RunSilently()
    {
        std::wstring copyFolder = m_temp.File(NewGuidText() + L".tmp");
        EXPECT_TRUE(::CreateDirectoryW(copyFolder.c_str(), nullptr));
        EXPECT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copyFolder, L"Uninstall.exe")));
        EXPECT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copyFolder, L"7z.dll")));
        CEnvironmentValue programRecord(L"UT_PROGRAM_RECORD", m_temp.File(L"programs.txt"));
        CEnvironmentValue pluginRecord(L"UT_PLUGIN_RECORD", m_temp.File(L"plugins.txt"));
        CChild child(JoinPath(copyFolder, L"Uninstall.exe"), SilentSecondStage(), m_temp.Path(), Victim().c_str());
        EXPECT_TRUE(child.Started());
        EXPECT_TRUE(child.WaitExit(120000));
        EXPECT_EQ(child.ExitCode(), 0u);
        return ReadFileBytes(m_temp.File(L"tapix_uninst.log"));
    }

    // Nothing outside the product's folder changed, and nothing of it ran.
    void ExpectOutsideUntouched(const std::map<std::wstring, long long>& before, const std::string& log)
    {
        std::map<std::wstring, long long> after = Listing(m_world.Path());
        for (const auto& entry : before) {
            if (entry.first.compare(0, 8, L"install\\") == 0 || entry.first == L"install")
                continue;
            EXPECT_TRUE(after.count(entry.first)) << "deleted: " << Narrow(entry.first);
        }
        EXPECT_TRUE(m_victimProcess.Running()) << "an unrelated program was stopped";
        EXPECT_FALSE(PathExists(m_temp.File(L"programs.txt"))) << "a program outside was started";
        EXPECT_FALSE(PathExists(m_temp.File(L"plugins.txt"))) << "a library outside was called";
        EXPECT_EQ(log.find("call exe begin"), std::string::npos);
    }

    bool MakeLink(const std::wstring& link, const std::wstring& target)
    {
        if (!MakeFolderLink(link, target))
            return false;
        m_links.push_back(link);
        return true;
    }

    AppPathsValue m_appPaths;
    CTempFolder m_temp;
    CTempFolder m_world;
    CFixtureProcess m_victimProcess;
    std::vector<std::wstring> m_links;
};

struct HostileCase
{
    const char* what;
    // The "path" value's text, from the world.
    std::wstring (*value)(HostileValuesTest& test);
    DWORD type;
    // A line the run must log: what it refused and why.
    const char* refusal;
};

class HostileValue : public HostileValuesTest, public ::testing::WithParamInterface<HostileCase>
{
public:
    static std::wstring LinkToVictim(HostileValuesTest& test)
    {
        std::wstring link = test.m_world.File(L"linked");
        EXPECT_TRUE(test.MakeLink(link, test.Victim()));
        return link;
    }
};

TEST_P(HostileValue, TouchesNothingOutsideTheProduct)
{
    const HostileCase& c = GetParam();
    std::wstring value = c.value(*this);
    SetText(product::kAppPathsKey, L"path", value, c.type);

    // A real folder of the user's gets the same bait as the victim's folder: listed names, a
    // ".tmp" file and a program of the user's running there.
    std::vector<std::wstring> bait;
    CFixtureProcess userProgram;
    bool userFolder = value.size() > 3 && value[1] == L':' && value[2] == L'\\' && FolderExists(value) &&
                      value.compare(0, m_world.Path().size(), m_world.Path()) != 0;
    if (userFolder) {
        for (const wchar_t* name : {L"LICENSE", L"update.exe", L"velu-test-draft.tmp"}) {
            std::wstring path = JoinPath(value, name);
            if (!PathExists(path) && MakeDataFile(path))
                bait.push_back(path);
        }
        // The product's 7-Zip library, as an installation there would hold it.
        if (!PathExists(JoinPath(value, L"Utils"))) {
            ASSERT_TRUE(PlaceInstalledSevenZip(value));
            bait.push_back(JoinPath(value, L"Utils\\7z.dll"));
            bait.push_back(JoinPath(value, L"Utils"));
        }
        std::wstring program = JoinPath(value, L"velu-test-app.exe");
        ASSERT_TRUE(PlaceFixture(L"ProcessSleeper.exe", program));
        bait.push_back(program);
        ASSERT_TRUE(userProgram.StartReady(program));
    }
    std::map<std::wstring, long long> before = Listing(m_world.Path());

    std::string log = RunSilently();
    EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
    ExpectOutsideUntouched(before, log);
    if (userFolder) {
        EXPECT_TRUE(userProgram.Running()) << "the user's program was stopped";
    }
    for (const std::wstring& path : bait)
        EXPECT_TRUE(PathExists(path)) << "deleted: " << Narrow(path);
    // The product's own files stay too: its folder was not the one named.
    EXPECT_TRUE(PathExists(Install(L"zazado.exe")));

    userProgram.Stop();
    for (const std::wstring& path : bait) {
        if (!::DeleteFileW(path.c_str()))
            ::RemoveDirectoryW(path.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostileValue,
    ::testing::Values(
        HostileCase{"drive_relative", [](HostileValuesTest&) { return std::wstring(L"C:"); }, REG_SZ,
                    "refused: relative to a drive's current folder"},
        HostileCase{"win32_namespace", [](HostileValuesTest& t) { return L"\\\\?\\" + t.Victim(); }, REG_SZ,
                    "refused: a device or namespace path"},
        HostileCase{"device_namespace", [](HostileValuesTest& t) { return L"\\\\.\\" + t.Victim(); }, REG_SZ,
                    "refused: a device or namespace path"},
        HostileCase{"relative", [](HostileValuesTest&) { return std::wstring(L"victim"); }, REG_SZ,
                    "refused: not an absolute path"},
        HostileCase{"link", &HostileValue::LinkToVictim, REG_SZ, "refused: a link"},
        HostileCase{"unexpanded", [](HostileValuesTest&) { return std::wstring(L"%USERPROFILE%"); }, REG_EXPAND_SZ,
                    "install folder value refused: [%USERPROFILE%] holds an environment reference"},
        HostileCase{"number", [](HostileValuesTest&) { return std::wstring(L"12"); }, REG_DWORD,
                    "install folder value refused: type 4"},
        HostileCase{"downloads", [](HostileValuesTest&) { return KnownFolderPath(FOLDERID_Downloads); }, REG_SZ,
                    "install folder ["},
        HostileCase{"profile", [](HostileValuesTest&) { return KnownFolderPath(FOLDERID_Profile); }, REG_SZ,
                    "install folder ["},
        HostileCase{"windows", [](HostileValuesTest&) { return L"\\\\?\\" + KnownFolderPath(FOLDERID_Windows); },
                    REG_SZ, "refused: a device or namespace path"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.what); });

// A malformed value stops the run before anything is removed, so the product is not orphaned:
// its uninstall entry and App Paths key stay for a repaired uninstall.
TEST_F(HostileValuesTest, AMalformedFolderLeavesTheProductRegistered)
{
    SetText(product::kAppPathsKey, L"path", L"\\\\?\\" + Install());
    std::string log = RunSilently();
    EXPECT_NE(log.find("refused: a device or namespace path"), std::string::npos) << log;
    EXPECT_TRUE(KeyExists(kUninstallEntryKey));
    EXPECT_TRUE(KeyExists(kListsKey));
    EXPECT_TRUE(PathExists(Install(L"LICENSE")));
}

// The control: a real installation, its value with trailing blanks and a separator, is removed
// completely, while the lists' entries that climb out are skipped, each with its line.
TEST_F(HostileValuesTest, TheProductIsStillRemovedAndListsCannotClimbOut)
{
    SetText(product::kAppPathsKey, L"path", Install() + L"\\  ");
    std::map<std::wstring, long long> before = Listing(m_world.Path());

    std::string log = RunSilently();
    EXPECT_FALSE(PathExists(Install(L"zazado.exe")));
    EXPECT_FALSE(PathExists(Install(L"LICENSE")));
    EXPECT_FALSE(PathExists(Install(L"resources")));
    EXPECT_FALSE(PathExists(Install())) << log;
    EXPECT_FALSE(KeyExists(kUninstallEntryKey));
    EXPECT_NE(log.find("start delete all files in " + Narrow(Install())), std::string::npos) << log;
    for (const char* line : {"run_list entry outside the install folder, skipped: ..\\outside\\tool.exe",
                             "file_pe entry outside the install folder, skipped: ..\\outside\\plugin.dll",
                             "file_list entry outside the install folder, skipped: ..\\outside\\thesis.docx"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    ExpectOutsideUntouched(before, log);
}

}  // namespace
