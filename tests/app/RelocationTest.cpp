// The first stage: the uninstaller started from the install folder copies itself away and starts
// the copy, which does the uninstall. The parts against temporary folders, the whole against the
// real Uninstall.exe in the prefix.
#include "app/Relocation.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/InstanceMutex.h"
#include "app/PathUtils.h"
#include "app/StringUtils.h"

namespace {

constexpr const wchar_t* kDamagedText = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
constexpr DWORD kFirstStageMs = 30000;
constexpr DWORD kCopyMs = 120000;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring ReadUtf16(const std::wstring& path)
{
    std::string bytes = ReadFileBytes(path);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The "{GUID}.tmp" folders directly in folder.
std::vector<std::wstring> RelocationFolders(const std::wstring& folder)
{
    static const std::wregex name(L"\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.tmp");
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &entry));
    if (!find)
        return found;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::regex_match(entry.cFileName, name))
            found.push_back(JoinPath(folder, entry.cFileName));
    } while (::FindNextFileW(find.get(), &entry));
    return found;
}

// The uninstallers a given process started, opened to be waited for. (Wine's desktop process may
// be a child too: the first program of a session to open a window starts it.)
std::vector<CUniqueHandle> ChildrenOf(DWORD parent)
{
    std::vector<CUniqueHandle> children;
    CUniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent &&
            _wcsicmp(entry.szExeFile, L"Uninstall.exe") == 0) {
            CUniqueHandle child(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
            if (child)
                children.push_back(std::move(child));
        }
    }
    return children;
}

// Wine prefers its own system libraries; for the named program this makes it look for them the
// way Windows does (the program's folder first). Wine reads this at process start.
class CNativeFirst
{
public:
    CNativeFirst(const std::wstring& program, std::vector<const wchar_t*> libraries)
        : m_key(L"Software\\Wine\\AppDefaults\\" + program)
    {
        CUniqueKey key;
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_key + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        for (const wchar_t* library : libraries) {
            const wchar_t order[] = L"native,builtin";
            ::RegSetValueExW(key.get(), library, 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof(order));
        }
    }
    ~CNativeFirst() { ::SHDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str()); }

private:
    std::wstring m_key;
};

class RelocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PlaceInstalledProduct(m_install.Path()));
    }

    std::wstring Installed(const std::wstring& relative) const { return JoinPath(m_install.Path(), relative); }
    std::wstring LogFile() const { return m_temp.File(product::kLogFileName); }

    // Runs exe as Windows' list of installed programs does; returns once the first stage has
    // exited (its code in firstCode) and the copy it started, if any, has ended too.
    void RunFirstStage(const std::wstring& exe, const std::wstring& arguments, DWORD& firstCode, DWORD* firstMs = nullptr)
    {
        DWORD started = ::GetTickCount();
        CChild first(exe, arguments, m_temp.Path());
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(first.WaitExit(kFirstStageMs));
        if (firstMs)
            *firstMs = ::GetTickCount() - started;
        firstCode = first.ExitCode();
        for (CUniqueHandle& copy : ChildrenOf(first.Pid()))
            EXPECT_EQ(::WaitForSingleObject(copy.get(), kCopyMs), WAIT_OBJECT_0) << "the copy did not end";
    }

    AppPathsValue m_appPaths;
    CTempFolder m_install;
    CTempFolder m_temp;
};

TEST_F(RelocationTest, ASilentUninstallFromTheInstallFolderRunsThroughACopy)
{
    m_appPaths.Set(m_install.Path());
    DWORD code = 1;
    DWORD firstMs = 0;
    RunFirstStage(Installed(L"Uninstall.exe"), L"/S", code, &firstMs);
    EXPECT_EQ(code, 0u);
    EXPECT_LT(firstMs, 10000u) << "the first stage waits for nothing";

    std::string log = ReadFileBytes(LogFile());
    EXPECT_NE(log.find("parent process path= "), std::string::npos) << log;
    EXPECT_EQ(log.find("illegal call"), std::string::npos) << "the copy carries a valid token\n" << log;
    EXPECT_EQ(log.find("CheckSingleInstance failed"), std::string::npos) << log;
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe"))) << log;
    EXPECT_FALSE(PathExists(Installed(L"LICENSE"))) << log;

    // The copy's folder is gone, or what was in use waits for the restart.
    std::vector<std::wstring> folders = RelocationFolders(m_temp.Path());
    ASSERT_LE(folders.size(), 1u);
    if (!folders.empty()) {
        std::wstring pending = PendingDeletions();
        EXPECT_NE(pending.find(ToUpper(folders[0]) + L"|"), std::wstring::npos) << Narrow(folders[0]);
    }
}

// Broken installations: the first stage asks whether to open the home page, starts nothing, and
// leaves what it had copied.
TEST_F(RelocationTest, ABrokenInstallationAsksAndStartsNothing)
{
    const struct
    {
        const char* what;
        const wchar_t* removed;  // from the installation
        bool folderMade;
    } cases[] = {
        {"no uninstaller", L"Uninstall.exe", true},
        {"no 7-Zip library", L"Utils\\7z.dll", true},
        {"no product program", L"zazado.exe", false},
    };
    m_appPaths.Set(m_install.Path());
    // The first stage runs from elsewhere: the installation may lack the uninstaller itself.
    CTempFolder elsewhere;
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), elsewhere.File(L"Uninstall.exe")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder temp;
        std::wstring moved = m_temp.File(L"moved");
        ASSERT_TRUE(::MoveFileW(Installed(c.removed).c_str(), moved.c_str()));

        CChild first(elsewhere.File(L"Uninstall.exe"), L"", temp.Path());
        ASSERT_TRUE(first.Started());
        HWND box = WaitForDialog(first, kFirstStageMs);
        ASSERT_NE(box, nullptr) << "no question";
        std::vector<std::wstring> texts = TextsOf(box);
        EXPECT_NE(std::find(texts.begin(), texts.end(), kDamagedText), texts.end());
        ::PostMessageW(box, WM_COMMAND, IDNO, 0);
        ASSERT_TRUE(first.WaitExit(kFirstStageMs));
        EXPECT_EQ(first.ExitCode(), 0u);
        EXPECT_TRUE(ChildrenOf(first.Pid()).empty()) << "something was started";
        EXPECT_NE(ReadFileBytes(temp.File(product::kLogFileName)).find("relocate failed"), std::string::npos);
        EXPECT_EQ(RelocationFolders(temp.Path()).size(), c.folderMade ? 1u : 0u);

        ASSERT_TRUE(::MoveFileW(moved.c_str(), Installed(c.removed).c_str()));
    }
}

// Without a readable "path", an uninstaller beside the product's program repairs it and goes on.
TEST_F(RelocationTest, AMissingInstallFolderValueIsRepairedFromTheProgramsFolder)
{
    DWORD code = 1;
    RunFirstStage(Installed(L"Uninstall.exe"), L"/S", code);
    EXPECT_EQ(code, 0u);
    std::string log = ReadFileBytes(LogFile());
    EXPECT_NE(log.find("start delete all files in " + Narrow(m_install.Path())), std::string::npos) << log;
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe")));
}

// The copy may start while the first stage still holds the single-instance guard: it waits for it.
TEST_F(RelocationTest, TheCopyWaitsForTheGuardTheFirstStageStillHolds)
{
    m_appPaths.Set(m_install.Path());
    std::wstring copy = m_temp.File(L"{00000000-0000-0000-0000-000000000001}.tmp");
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe")));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copy, L"7z.dll")));

    CUniqueHandle guard(::CreateMutexW(nullptr, TRUE, CInstanceMutex::kMutexName));
    ASSERT_TRUE(guard);
    CChild second(JoinPath(copy, L"Uninstall.exe"), SilentSecondStage(), m_temp.Path());
    ASSERT_TRUE(second.Started());
    EXPECT_FALSE(second.WaitExit(1500)) << "the copy gave up while the guard was held";
    ::ReleaseMutex(guard.get());
    guard.reset();
    ASSERT_TRUE(second.WaitExit(kCopyMs));
    EXPECT_EQ(second.ExitCode(), 0u);
    std::string log = ReadFileBytes(LogFile());
    EXPECT_EQ(log.find("CheckSingleInstance failed"), std::string::npos) << log;
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe"))) << log;
}

// Libraries planted in the copy's folder under system names are never loaded; a careless program
// in the same folder loads them. (Not version.dll: Wine's own user32 imports it at process start,
// before any program code runs; Windows' user32 does not.)
TEST_F(RelocationTest, LibrariesPlantedBesideTheCopyAreNotLoaded)
{
    m_appPaths.Set(m_install.Path());
    std::wstring copy = m_temp.File(L"{00000000-0000-0000-0000-000000000002}.tmp");
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe")));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copy, L"7z.dll")));
    for (const wchar_t* name : {L"wintrust.dll", L"crypt32.dll", L"gdiplus.dll"})
        ASSERT_TRUE(PlaceFixture(L"PlantedLibrary.dll", JoinPath(copy, name)));
    ASSERT_TRUE(PlaceFixture(L"LoadProbe.exe", JoinPath(copy, L"LoadProbe.exe")));
    std::wstring marker = m_temp.File(L"planted.txt");
    const std::vector<const wchar_t*> planted = {L"wintrust", L"crypt32", L"gdiplus"};
    CNativeFirst probeOrder(L"LoadProbe.exe", planted);
    CNativeFirst uninstallerOrder(L"Uninstall.exe", planted);
    CEnvironmentValue markerFile(L"UT_PLANT_MARKER", marker);

    {
        CChild probe(JoinPath(copy, L"LoadProbe.exe"), L"wintrust.dll", m_temp.Path());
        ASSERT_TRUE(probe.Started());
        ASSERT_TRUE(probe.WaitExit(kFirstStageMs));
        ASSERT_TRUE(PathExists(marker)) << "the planted library is not picked up even by a careless program";
        ASSERT_TRUE(::DeleteFileW(marker.c_str()));
    }

    CChild second(JoinPath(copy, L"Uninstall.exe"), SilentSecondStage(), m_temp.Path());
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitExit(kCopyMs));
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_FALSE(PathExists(marker)) << Narrow(ReadUtf16(marker));
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe"))) << "the uninstall itself still works";
}

TEST(Relocation, TheLayoutIsCopiedInOrderWithItsFallbackAndRequiredEntries)
{
    const struct
    {
        const char* what;
        std::vector<const wchar_t*> installed;
        bool copied;
        std::vector<const wchar_t*> expected;  // in the copy's folder
    } cases[] = {
        {"everything",
         {L"Uninstall.exe", L"product", L"Utils\\Zulnet.dll", L"Utils\\7z.dll", L"Utils\\ZOVerar.dll"},
         true,
         {L"Uninstall.exe", L"product", L"Zulnet.dll", L"7z.dll", L"Utils\\ZOVerar.dll"}},
        {"the required entries only", {L"Uninstall.exe", L"Utils\\7z.dll"}, true, {L"Uninstall.exe", L"7z.dll"}},
        {"the older uninstaller's name", {L"Vadiduri.exe", L"Utils\\7z.dll"}, true, {L"Uninstall.exe", L"7z.dll"}},
        {"no uninstaller", {L"Utils\\7z.dll", L"product"}, false, {}},
        {"no 7-Zip library", {L"Uninstall.exe", L"Utils\\Zulnet.dll"}, false, {L"Uninstall.exe", L"Zulnet.dll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLogCapture log;
        CTempFolder install;
        CTempFolder copy;
        for (const wchar_t* name : c.installed)
            ASSERT_TRUE(MakeDataFile(install.File(name)));
        int reports = 0;
        std::wstring version;
        bool copied = CopyRelocationLayout(install.Path(), copy.Path(),
                                           [&](const std::wstring& /*parent*/, const std::wstring& windows) {
                                               ++reports;
                                               version = windows;
                                           });
        EXPECT_EQ(copied, c.copied);
        for (const wchar_t* name : c.expected)
            EXPECT_TRUE(PathExists(copy.File(name))) << Narrow(name);
        // Told once 7z.dll is in place, and only then.
        bool sevenZip = PathExists(copy.File(L"7z.dll"));
        EXPECT_EQ(reports, sevenZip ? 1 : 0);
        if (sevenZip) {
            EXPECT_TRUE(std::regex_match(version, std::wregex(L"[0-9]+\\.[0-9]+"))) << Narrow(version);
            std::vector<std::string> lines = log.Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("parent process path= ", 0) == 0;
            }));
        }
    }
}

TEST(Relocation, TheParentIsReportedByItsNameWithoutExtension)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\Windows\\explorer.exe", L"explorer"},
        {L"C:\\tools\\setup.v2.exe", L"setup.v2"},
        {L"C:\\tools.d\\runner", L""},
        {L"explorer.exe", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentNameForReport(c.path), c.name) << Narrow(c.path);
}

TEST(Relocation, AnElevatedFirstStageMakesTheCopysFolderForAdministratorsOnly)
{
    CTempFolder temp;
    for (bool elevated : {true, false}) {
        std::wstring folder;
        ASSERT_TRUE(MakeRelocationFolder(temp.Path(), elevated, folder));
        EXPECT_EQ(FolderOf(folder), temp.Path());
        EXPECT_TRUE(FolderExists(folder));
        EXPECT_EQ(RelocationFolders(temp.Path()).size(), elevated ? 1u : 2u);
        if (elevated) {
            EXPECT_TRUE(IsAdminOnlyFolder(folder));
        }
    }
}

}  // namespace
