// The wizard of the real Uninstall.exe, started from the install folder the way the list of
// installed programs starts it, and clicked through as a person would.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/PathUtils.h"
#include "ui/RealInput.h"
#include "ui/wizard/MainWnd.h"

namespace {

// Upper bound on every wait in these tests: 120000 ms is two minutes, which at kStepMs steps of
// 100 ms is at most 1200 polls.
constexpr DWORD kRunMs = 120000;
constexpr DWORD kStepMs = 100;

// A point of the done page's button that the start page leaves to the background.
constexpr POINT kDoneButtonPoint{229, 392};

// Integer division truncates, so a rect {10, 20, 31, 41} gives the point {20, 30}.
POINT Centre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// GetWindowRect gives the window's outer bounds in screen coordinates, so the point is an offset
// from the window's outer top-left corner, not from its client area.
void ClickOn(HWND window, POINT client)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ClickAt(rect.left + client.x, rect.top + client.y);
}

class WizardEndToEndTest : public ::testing::Test
{
protected:
    // Any failing ASSERT here ends the test before the wizard starts, so later steps can assume
    // the install folder, the 7-Zip pieces and both data folders exist.
    void SetUp() override
    {
        ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), Installed(L"Uninstall.exe")));
        ASSERT_TRUE(PlaceInstalledSevenZip(m_install.Path()));
        ASSERT_TRUE(MakeDataFile(Installed(L"zazado.exe")));
        ASSERT_TRUE(MakeDataFile(Installed(L"LICENSE")));
        ASSERT_TRUE(MakeDataFile(Installed(L"my own notes.txt")));  // not the product's: kept
        m_appPaths.Set(m_install.Path());
        m_localData = JoinPath(KnownFolderPath(FOLDERID_LocalAppData), L"zazado");
        m_roamingCache = JoinPath(KnownFolderPath(FOLDERID_RoamingAppData), L"zazado");
        ASSERT_TRUE(MakeDataFile(JoinPath(m_localData, L"wallpapers\\sea.mp4")));
        ASSERT_TRUE(MakeDataFile(JoinPath(m_roamingCache, L"cache\\index")));
    }
    // The data folders sit under the user's real profile, outside the temporary folders, so they
    // are removed here whether or not the uninstall removed them.
    void TearDown() override
    {
        RemoveTree(m_localData);
        RemoveTree(m_roamingCache);
    }

    static void RemoveTree(const std::wstring& folder)
    {
        // SHFileOperationW reads pFrom as a double-null-terminated list; the appended L'\0' plus
        // the string's own terminator supply that.
        std::wstring from = folder + L'\0';
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // FOF_NO_UI keeps the removal from showing dialogs; the result is ignored, so a folder
        // already gone is not an error.
        operation.fFlags = FOF_NO_UI;
        ::SHFileOperationW(&operation);
    }

    std::wstring Installed(const std::wstring& relative) const { return JoinPath(m_install.Path(), relative); }
    // Rereads the whole log from the child's working folder on every call, so each call sees what
    // the child has written so far.
    std::string Log() const { return ReadFileBytes(m_temp.File(product::kLogFileName)); }

    // The wizard of the child's copy, once its start page is on the screen.
    HWND WaitForStartPage(const CChild& child)
    {
        // The start page counts as shown once the pixel at the uninstall button's centre is no
        // longer black, that is, once its first frame has been painted.
        const POINT button = Centre(CMainWnd::kUninstallButtonRect);
        for (DWORD waited = 0; waited < kRunMs; waited += kStepMs) {
            HWND window = ::FindWindowW(CMainWnd::kClassName, nullptr);
            if (window && ::IsWindowVisible(window) && ScreenPixel(window, button) != RGB(0, 0, 0))
                return window;
            // The child's WaitExit doubles as the pause between polls, and the wait ends early
            // with nullptr once the child is gone.
            if (child.WaitExit(kStepMs))
                return nullptr;
        }
        return nullptr;
    }

    bool WaitForLogLine(const char* line, const CChild& child)
    {
        for (DWORD waited = 0; waited < kRunMs; waited += kStepMs) {
            if (Log().find(line) != std::string::npos)
                return true;
            // The child may have written the line just before exiting, so the log is checked one
            // last time instead of failing outright.
            if (child.WaitExit(kStepMs))
                return Log().find(line) != std::string::npos;
        }
        return false;
    }

    // Any colour other than the one sampled before counts as a change.
    bool WaitForPixelChange(HWND window, POINT point, COLORREF from)
    {
        for (DWORD waited = 0; waited < kRunMs; waited += kStepMs) {
            if (ScreenPixel(window, point) != from)
                return true;
            ::Sleep(kStepMs);
        }
        return false;
    }

    // Runs the installed uninstaller with "/WAIT", clicks the wizard through and returns the
    // first stage's exit code.
    DWORD UninstallThroughTheWizard(bool keepData)
    {
        CChild first(Installed(L"Uninstall.exe"), L"/WAIT", m_temp.Path());
        EXPECT_TRUE(first.Started());
        HWND wizard = WaitForStartPage(first);
        EXPECT_TRUE(wizard) << Log();
        // 0xFFFFFFFF cannot equal 0, so the caller's exit-code check fails as well.
        if (!wizard)
            return 0xFFFFFFFF;
        ::SetForegroundWindow(wizard);
        const POINT box = Centre(CMainWnd::kKeepDataBoxRect);
        if (!keepData) {
            // The box starts checked (the keepData=true run keeps the data without clicking it),
            // so only the unchecked case clicks 8 pixels in from the box's left edge; the sampled
            // colour then shows whether the click took.
            const COLORREF checked = ScreenPixel(wizard, POINT{CMainWnd::kKeepDataBoxRect.left + 8, box.y});
            ClickOn(wizard, POINT{CMainWnd::kKeepDataBoxRect.left + 8, box.y});
            EXPECT_TRUE(WaitForPixelChange(wizard, POINT{CMainWnd::kKeepDataBoxRect.left + 8, box.y}, checked));
        }
        // Sampled while the start page is up, so a change at this point later marks the done page.
        const COLORREF background = ScreenPixel(wizard, kDoneButtonPoint);
        ClickOn(wizard, Centre(CMainWnd::kUninstallButtonRect));
        // The end line comes first; only after it is the screen watched for the done page, whose
        // button is then clicked to let the process exit.
        EXPECT_TRUE(WaitForLogLine("uninstall end callback", first)) << Log();
        EXPECT_TRUE(WaitForPixelChange(wizard, kDoneButtonPoint, background)) << "the done page";
        ClickOn(wizard, kDoneButtonPoint);
        EXPECT_TRUE(first.WaitExit(kRunMs));
        return first.ExitCode();
    }

    // The positions of the lines in the log, npos for a missing one.
    std::vector<size_t> Positions(const std::vector<const char*>& lines) const
    {
        // One snapshot of the log, so all positions come from the same text.
        const std::string log = Log();
        std::vector<size_t> positions;
        for (const char* line : lines)
            positions.push_back(log.find(line));
        return positions;
    }

    AppPathsValue m_appPaths;
    CTempFolder m_install;
    CTempFolder m_temp;
    std::wstring m_localData;
    std::wstring m_roamingCache;
};

TEST_F(WizardEndToEndTest, ClickedThroughWithTheBoxUncheckedRemovesTheProductAndItsData)
{
    EXPECT_EQ(UninstallThroughTheWizard(false), 0u) << Log();
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe")));
    EXPECT_FALSE(PathExists(Installed(L"LICENSE")));
    EXPECT_TRUE(PathExists(Installed(L"my own notes.txt")));
    EXPECT_FALSE(PathExists(m_localData));
    EXPECT_FALSE(PathExists(m_roamingCache));

    const std::vector<size_t> order = Positions({"OnUninstallStart callback...", "Progress: ", "remove appdata",
                                                 "uninstall end callback", "CMainWnd::OnClose",
                                                 "CMainWnd::OnClose finish"});
    // ASSERT_NE stops at the first missing line; each found line must come after the one before
    // it, so positions {10, 40, 90} pass while {10, 90, 40} fail at index 2.
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(order[i], std::string::npos) << i << "\n" << Log();
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << i << "\n" << Log();
        }
    }
    // The close waits for the engine's last signal.
    const std::vector<size_t> last = Positions({"CInstallingModel::OnRealInstallEnd", "CMainWnd::OnClose finish"});
    EXPECT_LT(last[0], last[1]) << Log();
}

TEST_F(WizardEndToEndTest, ClickedThroughWithTheBoxCheckedKeepsTheWallpaperData)
{
    EXPECT_EQ(UninstallThroughTheWizard(true), 0u) << Log();
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe")));
    EXPECT_TRUE(PathExists(JoinPath(m_localData, L"wallpapers\\sea.mp4")));
    EXPECT_EQ(Log().find("remove appdata"), std::string::npos) << Log();
}

TEST_F(WizardEndToEndTest, ClosedOnTheStartPageItIsCancelledAndTheProductUntouched)
{
    CChild first(Installed(L"Uninstall.exe"), L"/WAIT", m_temp.Path());
    ASSERT_TRUE(first.Started());
    HWND wizard = WaitForStartPage(first);
    ASSERT_TRUE(wizard) << Log();
    ::SetForegroundWindow(wizard);
    ClickOn(wizard, Centre(CMainWnd::kCloseButtonRect));
    ASSERT_TRUE(first.WaitExit(kRunMs));
    // The exit code the test expects when the wizard is closed on its start page.
    EXPECT_EQ(first.ExitCode(), 1602u) << Log();
    EXPECT_TRUE(PathExists(Installed(L"zazado.exe")));
    EXPECT_TRUE(PathExists(Installed(L"LICENSE")));
    EXPECT_TRUE(PathExists(JoinPath(m_localData, L"wallpapers\\sea.mp4")));
    EXPECT_NE(Log().find("CMainWnd::OnClose finish"), std::string::npos) << Log();
    // With no start callback in the log, the uninstall never began.
    EXPECT_EQ(Log().find("OnUninstallStart callback..."), std::string::npos) << Log();
}

TEST_F(WizardEndToEndTest, ClosedWhileTheUninstallRunsTheWorkStillEndsBeforeTheProcess)
{
    // Enough files that the uninstall is still at work when the close arrives.
    for (int folder = 0; folder < 30; ++folder) {
        // 30 folders of 100 files each give 3000 files to delete.
        for (int file = 0; file < 100; ++file)
            ASSERT_TRUE(MakeDataFile(Installed(L"resources\\a" + std::to_wstring(folder) + L"\\f" +
                                               std::to_wstring(file) + L".dat")));
    }
    CChild first(Installed(L"Uninstall.exe"), L"/WAIT", m_temp.Path());
    ASSERT_TRUE(first.Started());
    HWND wizard = WaitForStartPage(first);
    ASSERT_TRUE(wizard) << Log();
    ::SetForegroundWindow(wizard);
    ClickOn(wizard, Centre(CMainWnd::kUninstallButtonRect));
    // The close is clicked only after the first progress line, so it arrives while the deletion is
    // under way.
    ASSERT_TRUE(WaitForLogLine("Progress: ", first)) << Log();
    ClickOn(wizard, Centre(CMainWnd::kCloseButtonRect));
    ASSERT_TRUE(first.WaitExit(kRunMs));
    EXPECT_EQ(first.ExitCode(), 0u) << Log();

    const std::string log = Log();
    const size_t closed = log.find("CMainWnd::OnClose finish");
    ASSERT_NE(closed, std::string::npos) << log;
    // If the end callback was logged, the uninstall finished before the close and the later checks
    // would prove nothing, so the test stops.
    ASSERT_EQ(log.find("uninstall end callback"), std::string::npos) << "closed before the end: " << log;
    // The last DeleteFile line and the final runonce step must both come after the close finished:
    // the work went on past the close, and the process still exited only after it.
    EXPECT_LT(closed, log.rfind("DeleteFile:")) << "files were still being removed after the close";
    EXPECT_LT(closed, log.find("start create runonce bat")) << "the procedure's last step came after the close";
    // The callback was detached by the close: the windows heard nothing more.
    EXPECT_EQ(log.find("CInstallingModel::OnRealInstallEnd"), std::string::npos) << log;
    // The files removed after the close are really gone.
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe")));
    EXPECT_FALSE(PathExists(Installed(L"resources")));
}

}  // namespace
