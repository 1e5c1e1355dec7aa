// The wizard's main window on the screen, driven by real clicks from a thread of its own while
// this thread runs the window's messages; what it shows is read from its frame.
#include "ui/wizard/MainWnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestSupport.h"
#include "WizardTestSupport.h"
#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "ui/RealInput.h"
#include "ui/wizard/WizardMessages.h"

namespace {

// The default wait for Pump and PlayInput: ten seconds.
constexpr DWORD kPatienceMs = 10000;

// An integer centre, with halves dropped. For example, (10, 20, 31, 40) gives (20, 30).
POINT Centre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

class MainWndInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Parsed without /S before creation, so the window starts interactive on its start page.
        CCommandParser::Instance().Parse(L"/READYUNINSTALL");
        m_window.reset(new CMainWnd(&m_task));
        ASSERT_TRUE(m_window->Create(::GetModuleHandleW(nullptr)));
        m_handle = m_window->Handle();
        ASSERT_TRUE(::IsWindowVisible(m_handle));
        ::SetForegroundWindow(m_handle);
        // A 100 ms pump lets the window render and activate before its screen rectangle is read.
        // OnScreen depends on that rectangle.
        Pump([] { return false; }, 100);
        ::GetWindowRect(m_handle, &m_rect);
    }
    void TearDown() override
    {
        // The window is destroyed first. Then the queue is drained, including any WM_QUIT, so the
        // next test starts empty. The command line is reset to empty for later tests.
        m_window.reset();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        CCommandParser::Instance().Parse(L"");
    }

    // Runs this thread's messages until done() or the time is up; a WM_QUIT is remembered.
    bool Pump(const std::function<bool()>& done, DWORD milliseconds = kPatienceMs)
    {
        const DWORD start = ::GetTickCount();
        for (;;) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // WM_QUIT is recorded in m_quit instead of being dispatched, so a test can wait
                // for the window's quit.
                if (message.message == WM_QUIT)
                    m_quit = true;
                else
                    ::DispatchMessageW(&message);
            }
            // done() is checked after each drain and before the time check, so it runs at least
            // once even with a zero wait.
            if (done())
                return true;
            if (::GetTickCount() - start >= milliseconds)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

    // Plays the input on its own thread while this one runs the messages until it has ended and
    // done() holds.
    bool PlayInput(std::function<void()> input, const std::function<bool()>& done)
    {
        CInputThread thread(std::move(input));
        // done() counts only once the input thread has ended, so no condition can pass halfway
        // through the input.
        return Pump([&] { return thread.Ended() && done(); });
    }

    // Client coordinates are treated as offsets from the window's top-left corner, as read in
    // SetUp.
    POINT OnScreen(const RECT& client) const
    {
        POINT point = Centre(client);
        return POINT{m_rect.left + point.x, m_rect.top + point.y};
    }
    void Click(const RECT& client) const
    {
        POINT point = OnScreen(client);
        ClickAt(point.x, point.y);
    }

    // The frame's pixels in a rectangle (client coordinates), as last presented.
    std::vector<DWORD> Pixels(const RECT& rect)
    {
        // A short pump lets pending renders reach the frame before it is read.
        Pump([] { return false; }, 100);
        std::vector<DWORD> pixels;
        const auto* bits = static_cast<const DWORD*>(m_window->GetFrameBits());
        // With no frame yet the vector is empty, and it compares unequal to any non-empty result.
        if (!bits)
            return pixels;
        // A bottom-up frame of the window's size.
        for (int y = rect.top; y < rect.bottom; ++y) {
            // Row y of the bottom-up frame starts at (kHeight - 1 - y) * kWidth.
            for (int x = rect.left; x < rect.right; ++x)
                pixels.push_back(bits[(CMainWnd::kHeight - 1 - y) * CMainWnd::kWidth + x]);
        }
        return pixels;
    }

    // Sent rather than posted, so the window has taken the percentage when this returns.
    void SendProgress(WPARAM percent) { ::SendMessageW(m_handle, UM_UNINSTALL_PROGRESS, percent, 0); }

    CRecordingTask m_task;
    std::unique_ptr<CMainWnd> m_window;
    HWND m_handle = nullptr;
    RECT m_rect{};
    // Set by Pump when it pulls a WM_QUIT from the queue.
    bool m_quit = false;
};

TEST_F(MainWndInputTest, TheUninstallButtonStartsWithTheBoxsChoice)
{
    EXPECT_TRUE(m_window->KeepDataChecked()) << "checked at the start";
    // A click at the box's centre unchecks it. The wait is on the getter, not on a fixed time.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kKeepDataBoxRect); }, [&] { return !m_window->KeepDataChecked(); }));
    EXPECT_EQ(m_task.starts, 0) << "the box alone starts nothing";
    // The unchecked box makes the task remove the app data (1). The window switches to the
    // progress page.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kUninstallButtonRect); }, [&] { return m_task.starts == 1; }));
    EXPECT_EQ(m_task.removeAppData, 1) << "unchecked: the data goes";
    EXPECT_EQ(m_window->CurrentPage(), CMainWnd::Page::Progress);
    EXPECT_EQ(m_window->RunState(), CMainWnd::kInteractive);

    // The start page's button is gone with its page: the same point starts nothing more.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kUninstallButtonRect); }, [] { return true; }));
    // The condition above holds at once, so this 200 ms gives a late click time to act before the
    // start count is checked.
    Pump([] { return false; }, 200);
    EXPECT_EQ(m_task.starts, 1);
}

TEST_F(MainWndInputTest, ACheckedBoxKeepsTheDataAndProgressMovesTheBarAndTheLabel)
{
    // The box area as drawn on the start page, kept to show later that the page is gone.
    const std::vector<DWORD> boxBefore = Pixels(CMainWnd::kKeepDataBoxRect);
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kUninstallButtonRect); }, [&] { return m_task.starts == 1; }));
    EXPECT_EQ(m_task.removeAppData, 0) << "checked: the data stays";
    EXPECT_NE(Pixels(CMainWnd::kKeepDataBoxRect), boxBefore) << "the start page is hidden";

    // Points on the bar at a fifth and at four fifths of its length.
    const RECT& bar = CMainWnd::kProgressBarRect;
    const int width = bar.right - bar.left;
    const int middle = (bar.top + bar.bottom) / 2;
    // One-pixel rectangles on the bar's middle row. For a bar 300 wide they sit 60 and 240 pixels
    // from its left end.
    const RECT fifth{bar.left + width / 5, middle, bar.left + width / 5 + 1, middle + 1};
    const RECT fourFifths{bar.left + width * 4 / 5, middle, bar.left + width * 4 / 5 + 1, middle + 1};

    SendProgress(0);
    const std::vector<DWORD> emptyFifth = Pixels(fifth);
    const std::vector<DWORD> emptyFourFifths = Pixels(fourFifths);
    const std::vector<DWORD> zeroLabel = Pixels(CMainWnd::kPercentLabelRect);
    EXPECT_EQ(m_window->PercentText(), L"0%");

    SendProgress(57);
    EXPECT_EQ(m_window->PercentText(), L"57%");
    EXPECT_NE(Pixels(fifth), emptyFifth) << "filled up to 57%";
    // At 57% the point at four fifths is still drawn as it was at 0%.
    EXPECT_EQ(Pixels(fourFifths), emptyFourFifths) << "not beyond";
    EXPECT_NE(Pixels(CMainWnd::kPercentLabelRect), zeroLabel);

    // 100 and a negative value both show 99%, with the same pixels.
    SendProgress(100);
    // 100 is shown as 99.
    EXPECT_EQ(m_window->Progress(), 99);
    EXPECT_EQ(m_window->PercentText(), L"99%");
    const std::vector<DWORD> label99 = Pixels(CMainWnd::kPercentLabelRect);
    EXPECT_NE(Pixels(fourFifths), emptyFourFifths);
    SendProgress(0);
    // The 0 in between means the -3 itself must bring the label back to 99%. The pixels must then
    // match the earlier 99% label.
    SendProgress(static_cast<WPARAM>(-3));
    EXPECT_EQ(m_window->PercentText(), L"99%");
    EXPECT_EQ(Pixels(CMainWnd::kPercentLabelRect), label99);
    EXPECT_NE(label99, zeroLabel);
}

TEST_F(MainWndInputTest, TheEndShowsTheDonePageWhoseButtonClosesAfterTheLastSignal)
{
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kUninstallButtonRect); }, [&] { return m_task.starts == 1; }));
    // The done button's area while the progress page is showing.
    const std::vector<DWORD> progressPage = Pixels(CMainWnd::kDoneButtonRect);
    // The end report switches the page at once, before any pumping.
    m_task.callback->OnUninstallEnd();
    EXPECT_EQ(m_window->CurrentPage(), CMainWnd::Page::Done);
    EXPECT_NE(Pixels(CMainWnd::kDoneButtonRect), progressPage) << "the done button is drawn";
    // The last signal. After it, the done button is expected to close the window.
    m_task.callback->OnRealUninstallEnd();

    // The click must end in a WM_QUIT, after which the task is detached once and the window is
    // gone.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kDoneButtonRect); }, [&] { return m_quit; }));
    EXPECT_EQ(m_task.detaches, 1);
    EXPECT_FALSE(::IsWindow(m_handle));
}

TEST_F(MainWndInputTest, CloseOnTheStartPageQuitsAtOnceWithoutStarting)
{
    const DWORD before = ::GetTickCount();
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kCloseButtonRect); }, [&] { return m_quit; }));
    // Closing before any start quits well within 5 s.
    EXPECT_LT(::GetTickCount() - before, 5000u) << "no wait for an uninstall that never ran";
    EXPECT_EQ(m_task.starts, 0);
    EXPECT_EQ(m_task.detaches, 1);
    EXPECT_FALSE(::IsWindow(m_handle));
}

TEST_F(MainWndInputTest, MinimizeOnTheProgressPageAndASecondInstanceBringsItBack)
{
    // The uninstall starts first, so the progress page is showing.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kUninstallButtonRect); }, [&] { return m_task.starts == 1; }));
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kMinimizeButtonRect); }, [&] { return ::IsIconic(m_handle) != 0; }));

    // What a second uninstaller does when it finds the guard taken.
    CInstanceMutex first(L"UtWizardGuard", CMainWnd::kClassName);
    CInstanceMutex second(L"UtWizardGuard", CMainWnd::kClassName);
    ASSERT_TRUE(first.CheckSingleInstance(0));
    // The second guard with the same name finds it taken. The test expects this to restore the
    // minimised window and make it visible.
    EXPECT_FALSE(second.CheckSingleInstance(0));
    EXPECT_TRUE(Pump([&] { return !::IsIconic(m_handle) && ::IsWindowVisible(m_handle); }));

    // The close button works on the progress page too.
    ::GetWindowRect(m_handle, &m_rect);
    ::SetForegroundWindow(m_handle);
    // The screen rectangle is read again before the click, because restoring may have moved the
    // window.
    ASSERT_TRUE(PlayInput([&] { Click(CMainWnd::kCloseButtonRect); }, [&] { return m_quit; }));
    EXPECT_EQ(m_task.detaches, 1);
}

TEST_F(MainWndInputTest, APressOnAControlDoesNotDragButOneOnTheBackgroundDoes)
{
    // Presses at the centre of the given rectangle and moves in ten steps of (4, 3), a total of
    // (40, 30), before releasing.
    auto drag = [&](const RECT& from) {
        const POINT start = OnScreen(from);
        MouseTo(start.x, start.y);
        MouseButton(true);
        for (int step = 1; step <= 10; ++step)
            MouseTo(start.x + step * 4, start.y + step * 3);
        MouseButton(false);
    };
    RECT after{};
    // The done condition holds at once. The 300 ms pump after it lets any move settle before the
    // position is compared.
    PlayInput([&] { drag(CMainWnd::kKeepDataBoxRect); }, [] { return true; });
    Pump([] { return false; }, 300);
    ::GetWindowRect(m_handle, &after);
    EXPECT_EQ(after.left, m_rect.left);
    EXPECT_EQ(after.top, m_rect.top);

    // A point of the background that no control covers.
    const RECT background{100, 290, 110, 300};
    ASSERT_TRUE(PlayInput([&] { drag(background); }, [&] {
        ::GetWindowRect(m_handle, &after);
        // A background drag moves the window by exactly the (40, 30) of the steps.
        return after.left == m_rect.left + 40 && after.top == m_rect.top + 30;
    })) << "moved by " << after.left - m_rect.left << ", " << after.top - m_rect.top;
    // Neither drag started the task.
    EXPECT_EQ(m_task.starts, 0);
}

}  // namespace
