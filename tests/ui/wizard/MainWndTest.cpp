/*
 * Checks the wizard's main window through messages and direct calls, with no real input. A silent
 * run stays hidden, starts the task only once the message loop runs, caps the shown percentage at
 * 99, and quits only after the engine's last signal arrives from a worker thread. An interactive
 * run that is closed after starting quits at once. RunLoop pumps until WM_QUIT or a timeout, and
 * TearDown resets the parsed command line for later tests.
 */
#include "ui/wizard/MainWnd.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"
#include "WizardTestSupport.h"
#include "app/CommandParser.h"
#include "ui/wizard/WizardMessages.h"

namespace {

class MainWndTest : public ::testing::Test
{
protected:
    void TearDown() override { CCommandParser::Instance().Parse(L""); }

    // Runs this thread's message loop until WM_QUIT or the time is up; true on WM_QUIT.
    static bool RunLoop(DWORD milliseconds)
    {
        DWORD start = ::GetTickCount();
        // Returns true as soon as a WM_QUIT is pulled. That message is never dispatched.
        while (::GetTickCount() - start < milliseconds) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    return true;
                ::DispatchMessageW(&message);
            }
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return false;
    }

    CRecordingTask m_task;
};

TEST_F(MainWndTest, SilentRunStaysHiddenStartsAtOnceAndQuitsWhenTheEndCloses)
{
    CCommandParser::Instance().Parse(L"/READYUNINSTALL /S");
    CMainWnd window(&m_task);
    ASSERT_TRUE(window.Create(::GetModuleHandleW(nullptr)));
    HWND handle = window.Handle();
    EXPECT_FALSE(::IsWindowVisible(handle));
    wchar_t className[64] = {};
    ::GetClassNameW(handle, className, 64);
    EXPECT_STREQ(className, L"VeluWallPaperSetupMainWnd");
    EXPECT_TRUE(::GetWindowLongW(handle, GWL_EXSTYLE) & WS_EX_LAYERED);
    RECT rect{};
    ::GetWindowRect(handle, &rect);
    EXPECT_EQ(rect.right - rect.left, 450);
    EXPECT_EQ(rect.bottom - rect.top, 491);

    EXPECT_EQ(m_task.starts, 0) << "started by the message loop, not by the creation";
    // No WM_QUIT arrives in 200 ms, but the loop has run the start.
    EXPECT_FALSE(RunLoop(200));
    EXPECT_EQ(m_task.starts, 1);
    // -1 means the window never set the flag on the task.
    EXPECT_EQ(m_task.removeAppData, -1) << "a silent run keeps the task's default";
    EXPECT_EQ(window.RunState(), CMainWnd::kSilentRun);

    // The percentage shown never passes 99.
    const struct
    {
        WPARAM sent;
        int shown;
    } cases[] = {{57, 57}, {100, 99}, {static_cast<WPARAM>(-5), 99}, {0, 0}};
    for (const auto& c : cases) {
        ::SendMessageW(handle, UM_UNINSTALL_PROGRESS, c.sent, 0);
        EXPECT_EQ(window.Progress(), c.shown) << c.sent;
    }

    // The progress window's end report: the close waits for the engine's last signal.
    m_task.callback->OnUninstallEnd();
    // The last signal comes from another thread 300 ms later. The quit must wait for it, so the
    // loop takes at least about 250 ms.
    std::thread worker([&] {
        ::Sleep(300);
        m_task.callback->OnRealUninstallEnd();
    });
    DWORD before = ::GetTickCount();
    EXPECT_TRUE(RunLoop(10000));
    EXPECT_GE(::GetTickCount() - before, 250u);
    worker.join();
    EXPECT_EQ(m_task.detaches, 1);
    EXPECT_FALSE(::IsWindow(handle));
}

TEST_F(MainWndTest, ClosingBeforeTheEndDoesNotWait)
{
    CCommandParser::Instance().Parse(L"/READYUNINSTALL");
    CMainWnd window(&m_task);
    ASSERT_TRUE(window.Create(::GetModuleHandleW(nullptr)));
    EXPECT_EQ(window.RunState(), CMainWnd::kInteractive);

    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(1003, BN_CLICKED), 0);
    EXPECT_EQ(m_task.starts, 1);
    // 0 because the keep-data box starts checked.
    EXPECT_EQ(m_task.removeAppData, 0) << "the keep-data box starts checked";

    ::PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    DWORD before = ::GetTickCount();
    EXPECT_TRUE(RunLoop(10000));
    // Hiding a shown window takes a moment under Xvfb; the wait it skips would be 20 minutes.
    EXPECT_LT(::GetTickCount() - before, 8000u);
    EXPECT_EQ(m_task.detaches, 1);
}

}  // namespace
