// Start-up paths of the real Uninstall.exe, run as a child process with its own temporary folder.
#include "app/StartUp.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <regex>

#include <string>
#include <vector>

#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/CallerCheck.h"
#include "app/Handles.h"
#include "app/InstanceMutex.h"
#include "app/StringUtils.h"
#include "config/ProductIdentity.h"

namespace {

// The text of the damaged-uninstaller message box, looked up among the dialog's texts.
constexpr const wchar_t* kDamagedText = L"卸载程序已被破坏，请重新下载安装后再进行卸载";

class StartUpRun : public ::testing::Test
{
protected:
    std::wstring Exe() const { return BuildPath(L"bin\\Uninstall.exe"); }
    // The child's log, named by product::kLogFileName, goes into the temporary folder passed as
    // the child's working folder.
    std::wstring LogFile() const { return m_temp.File(product::kLogFileName); }
    bool LogExists() const { return ::GetFileAttributesW(LogFile().c_str()) != INVALID_FILE_ATTRIBUTES; }

    AppPathsValue m_appPaths;
    CTempFolder m_temp;
};

TEST_F(StartUpRun, SecondStageWithoutInstallFolderShowsDamagedBoxLogsNothingAndExitsZero)
{
    CTempFolder missing;
    const std::wstring missingFolder = missing.File(L"not-there");
    // The first pass has no App Paths value at all; the second names a folder that does not exist.
    // Both must show the same box.
    for (bool valuePresent : {false, true}) {
        if (valuePresent)
            m_appPaths.Set(missingFolder);
        CChild child(Exe(), L"/READYUNINSTALL", m_temp.Path());
        ASSERT_TRUE(child.Started());
        HWND dialog = WaitForDialog(child, 30000);
        ASSERT_NE(dialog, nullptr) << "no message box appeared";

        std::vector<std::wstring> texts = TextsOf(dialog);
        EXPECT_NE(std::find(texts.begin(), texts.end(), kDamagedText), texts.end());
        RECT box{};
        ::GetWindowRect(dialog, &box);
        // The box must measure 381 × 183 pixels.
        EXPECT_EQ(box.right - box.left, 381);
        EXPECT_EQ(box.bottom - box.top, 183);
        // While the box is open the process must not exit, even for 300 ms.
        EXPECT_FALSE(child.WaitExit(300)) << "the process must wait for the box";

        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(child.WaitExit(30000));
        EXPECT_EQ(child.ExitCode(), 0u);
        EXPECT_FALSE(LogExists()) << "nothing is logged on this path";
    }
}

TEST_F(StartUpRun, SilentSecondStageWithoutInstallFolderExitsAtOnce)
{
    CChild child(Exe(), SilentSecondStage(), m_temp.Path());
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(WaitForDialog(child, 30000), nullptr);
    ASSERT_TRUE(child.WaitExit(1000));
    EXPECT_EQ(child.ExitCode(), 0u);
    EXPECT_FALSE(LogExists());
}

TEST_F(StartUpRun, SecondStageWithInstallFolderLogsIntoTheTemporaryFolder)
{
    CTempFolder install;
    ASSERT_TRUE(PlaceInstalledSevenZip(install.Path()));
    m_appPaths.Set(install.Path());
    CChild child(Exe(), SilentSecondStage(), m_temp.Path());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitExit(30000));
    EXPECT_EQ(child.ExitCode(), 0u);
    std::string log = ReadFileBytes(LogFile());
    // rfind with position 0 tests whether the log starts with the header.
    EXPECT_EQ(log.rfind("\r\r\n================== Start Log:", 0), 0u) << log;
    EXPECT_EQ(log.find("http library not found"), std::string::npos) << "Zulnet.dll is built beside it\n" << log;
    EXPECT_NE(log.find("setup config loaded, version[1.2.1.8888], root dir items[40], uninstall programs[1]"),
              std::string::npos)
        << log;
}

// A second stage started from a folder laid out by the test: which check stops it, by its log line.
TEST_F(StartUpRun, PreInitialisationAndConfigurationFailuresAreLoggedAndExitZero)
{
    // Unsigned executable → ret 2; no 7z.dll beside the copy → ret 3; a different file as 7z.dll →
    // mismatch with the install folder's copy. Each case must stop before the configuration is
    // loaded.
    const struct
    {
        const wchar_t* exe;
        const wchar_t* sevenZip;  // copied as 7z.dll, or null
        const char* line;
    } cases[] = {
        {L"fixtures\\UninstallUnsigned.exe", L"bin\\7z.dll", "pre init check failed, ret = 2"},
        {L"bin\\Uninstall.exe", nullptr, "pre init check failed, ret = 3"},
        {L"bin\\Uninstall.exe", L"fixtures\\ZulnetFixture.dll", "is not the one in the install folder"},
    };
    CTempFolder install;
    ASSERT_TRUE(PlaceInstalledSevenZip(install.Path()));
    m_appPaths.Set(install.Path());
    for (const auto& c : cases) {
        // A fresh copy folder per case, and the old log is deleted, so each search sees only this
        // run's output.
        CTempFolder copy;
        ASSERT_TRUE(CopyInto(BuildPath(c.exe), copy.File(L"Uninstall.exe")));
        if (c.sevenZip) {
            ASSERT_TRUE(CopyInto(BuildPath(c.sevenZip), copy.File(L"7z.dll")));
        }
        ::DeleteFileW(LogFile().c_str());
        CChild child(copy.File(L"Uninstall.exe"), SilentSecondStage(), m_temp.Path());
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitExit(30000));
        EXPECT_EQ(child.ExitCode(), 0u);
        std::string log = ReadFileBytes(LogFile());
        EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
        EXPECT_EQ(log.find("setup config loaded"), std::string::npos) << log;
    }
}

TEST_F(StartUpRun, RestoreRunOpensNoWindowAndExitsZero)
{
    CTempFolder install;
    m_appPaths.Set(install.Path());
    CChild child(Exe(), L"/READYUNINSTALL /K", m_temp.Path());
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(WaitForDialog(child, 30000), nullptr);
    ASSERT_TRUE(child.WaitExit(1000));
    EXPECT_EQ(child.ExitCode(), 0u);
    EXPECT_EQ(ReadFileBytes(LogFile()).find("http library"), std::string::npos)
        << "the restore run does not bind the HTTP library";
}

TEST_F(StartUpRun, SilentSecondStageWithoutAValidTokenIsAnIllegalCall)
{
    CTempFolder install;
    m_appPaths.Set(install.Path());
    const std::wstring otherMachine = MakeCallerToken(L"another-computer-0123456789abcdef");
    // Four argument sets: /S without /CHK, /Z with an empty /CHK, a token made for another
    // machine, and a token that is not base64.
    for (const std::wstring& arguments : {std::wstring(L"/READYUNINSTALL /S"), std::wstring(L"/READYUNINSTALL /Z /CHK="),
                                          L"/READYUNINSTALL /S /CHK=" + otherMachine,
                                          std::wstring(L"/READYUNINSTALL /S /CHK=not-base64!")}) {
        ::DeleteFileW(LogFile().c_str());
        CChild child(Exe(), arguments, m_temp.Path());
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitExit(30000));
        EXPECT_EQ(child.ExitCode(), 0u);
        std::string log = ReadFileBytes(LogFile());
        std::smatch match;
        // Exactly one header line followed by one stamped "illegal call" line; any other logged
        // line fails the match.
        EXPECT_TRUE(std::regex_match(log, std::regex("\r\r\n=+ Start Log:[^\r]*\r\n[0-9: -]+illegal call\r\n")))
            << "only the illegal call is logged: " << log;
    }
}

// A window of the wizard's class in this process, counting the activation requests it gets.
class CFakeWizard
{
public:
    // Registers and creates a window of the wizard's class in this process; the count is reset so
    // it covers only this instance.
    CFakeWizard()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = CInstanceMutex::kWizardClass;
        ::RegisterClassW(&windowClass);
        m_window = ::CreateWindowExW(0, CInstanceMutex::kWizardClass, L"wizard", WS_POPUP, 0, 0, 10, 10, nullptr,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr);
        s_activations = 0;
    }
    // Unregistering the class lets a later test register it again.
    ~CFakeWizard()
    {
        ::DestroyWindow(m_window);
        ::UnregisterClassW(CInstanceMutex::kWizardClass, ::GetModuleHandleW(nullptr));
    }
    bool Created() const { return m_window != nullptr; }
    // Dispatches the messages waiting for this thread first, so activation requests reach
    // Procedure before the count is read.
    static int Activations()
    {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        return s_activations;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == UM_ACTIVATE_WIZARD)
            ++s_activations;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    // Static because the window procedure has no object pointer to reach a member.
    static int s_activations;
};
int CFakeWizard::s_activations = 0;

TEST_F(StartUpRun, SecondInstanceActivatesTheRunningWizardAndExitsAfterItsBox)
{
    // This test process holds the instance guard, so the child sees an uninstaller already
    // running.
    CInstanceMutex running;
    ASSERT_TRUE(running.CheckSingleInstance());
    CFakeWizard wizard;
    ASSERT_TRUE(wizard.Created());

    CChild child(Exe(), L"/READYUNINSTALL", m_temp.Path());
    ASSERT_TRUE(child.Started());
    HWND dialog = WaitForDialog(child, 30000);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::wstring> texts = TextsOf(dialog);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"安装或卸载程序已经在运行,点击“确定”退出"), texts.end());
    // The refused child must have asked the running wizard to activate exactly once.
    EXPECT_EQ(CFakeWizard::Activations(), 1);
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(child.WaitExit(30000));
    EXPECT_EQ(child.ExitCode(), 0u);
    // The log is never deleted between these runs, so refusals accumulate: 1 after the boxed run,
    // 2 after the silent run, and still 2 after the guard is released.
    auto refusals = [this] {
        std::string log = ReadFileBytes(LogFile());
        size_t count = 0;
        for (size_t at = log.find("CheckSingleInstance failed, exit"); at != std::string::npos;
             at = log.find("CheckSingleInstance failed, exit", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(refusals(), 1u);

    // Silent: no box, at once.
    CChild silent(Exe(), SilentSecondStage(), m_temp.Path());
    ASSERT_TRUE(silent.Started());
    EXPECT_EQ(WaitForDialog(silent, 30000), nullptr);
    ASSERT_TRUE(silent.WaitExit(1000));
    EXPECT_EQ(silent.ExitCode(), 0u);
    EXPECT_EQ(refusals(), 2u);

    // Once the guard is released a new uninstaller may run.
    running.Release();
    CChild after(Exe(), SilentSecondStage(), m_temp.Path());
    // Only the refusal count matters here: no new refusal line may appear.
    ASSERT_TRUE(after.WaitExit(30000));
    EXPECT_EQ(refusals(), 2u);
}

TEST_F(StartUpRun, ARelocatedCopyRemovesItsFolderAndOtherCopiesLeaveTheirsAlone)
{
    CTempFolder install;
    m_appPaths.Set(install.Path());
    // A folder named with a GUID plus ".tmp" counts as a relocation folder; "copy" plus a GUID
    // does not.
    const struct
    {
        std::wstring folder;
        bool relocation;
    } cases[] = {
        {m_temp.File(NewGuidText() + L".tmp"), true},
        {m_temp.File(L"copy" + NewGuidText()), false},
    };
    for (const auto& c : cases) {
        // Each run uninstalls: the empty install folder and its App Paths key go with it.
        ::CreateDirectoryW(install.Path().c_str(), nullptr);
        ASSERT_TRUE(PlaceInstalledSevenZip(install.Path()));
        m_appPaths.Set(install.Path());
        ASSERT_TRUE(::CreateDirectoryW(c.folder.c_str(), nullptr));
        ASSERT_TRUE(CopyInto(Exe(), JoinPath(c.folder, L"Uninstall.exe")));
        ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(c.folder, L"7z.dll")));
        ASSERT_TRUE(WriteFileBytes(JoinPath(c.folder, L"leftover.txt"), "x"));
        ::DeleteFileW(LogFile().c_str());

        CChild child(JoinPath(c.folder, L"Uninstall.exe"), SilentSecondStage(), m_temp.Path());
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitExit(30000));
        EXPECT_EQ(child.ExitCode(), 0u);
        std::string log = ReadFileBytes(LogFile());
        EXPECT_NE(log.find("setup config loaded"), std::string::npos) << log;

        if (!c.relocation) {
            EXPECT_NE(log.find("not a relocation folder, left in place"), std::string::npos) << log;
            EXPECT_TRUE(PathExists(JoinPath(c.folder, L"leftover.txt")));
            EXPECT_TRUE(PathExists(JoinPath(c.folder, L"Uninstall.exe")));
            continue;
        }
        EXPECT_FALSE(PathExists(JoinPath(c.folder, L"leftover.txt"))) << "files not in use go at once";
        // What was in use (the running program, the loaded 7z.dll) waits for the restart.
        std::wstring pending = PendingDeletions();
        for (const wchar_t* name : {L"Uninstall.exe", L"7z.dll"}) {
            std::wstring path = JoinPath(c.folder, name);
            if (PathExists(path)) {
                // Pending deletions are compared in upper case, so the path is upper-cased too.
                EXPECT_NE(pending.find(ToUpper(path)), std::wstring::npos) << "not scheduled: " << path.size();
            }
        }
        if (PathExists(c.folder)) {
            // When the folder itself remains, its entry must be found followed by "|".
            EXPECT_NE(pending.find(ToUpper(c.folder) + L"|"), std::wstring::npos) << "the folder follows its files";
        }
    }
}

}  // namespace
