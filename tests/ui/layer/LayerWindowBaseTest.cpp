// The layered window base with real windows: redraws into the frame, the background cache,
// timers, resizing, dragging and mouse tracking.
#include "ui/layer/LayerWindowBase.h"

#include <gtest/gtest.h>

#include <functional>

#include "LayerTestSupport.h"
#include "ui/RealInput.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerImageCtrl.h"

namespace {

using CTestWinTraits = CWinTraits<WS_POPUP, WS_EX_LAYERED>;

// A concrete layered popup for the tests. It records what the base does: how many times the
// background is drawn, how many mouse leaves arrive and which command ids reach it. Each fixture
// adds its controls through the build callback while the window is created.
class CTestLayerWindow : public CLayerWindowBase<CTestLayerWindow, CTestWinTraits>
{
public:
    static const wchar_t* GetWndClassName() { return L"UtLayerWindowBase"; }

    // Anything the layer base handles ends here. Only a WM_COMMAND that the base leaves is
    // recorded. The click test uses this to see the button's id 7 arrive.
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (ProcessLayerMessage(window, message, wParam, lParam, result))
            return TRUE;
        if (message == WM_COMMAND) {
            // The low word is the control id; the notification code in the high word is not kept.
            commands.push_back(LOWORD(wParam));
            result = 0;
            return TRUE;
        }
        return FALSE;
    }

    // Premultiplied 0xAARRGGBB of the frame (bottom-up rows).
    uint32_t FramePixel(int x, int y) const
    {
        ::GdiFlush();
        BITMAP info{};
        ::GetObjectW(GetFrameBitmap(), sizeof(info), &info);
        // The bits are read directly from memory, which is why pending GDI drawing is flushed into
        // them first.
        const auto* bits = static_cast<const uint32_t*>(GetFrameBits());
        // Rows are stored bottom-up, so client row y sits at row bmHeight - 1 - y. For the 200 x
        // 100 window, (5, 5) reads index 94 * 200 + 5.
        return bits[(info.bmHeight - 1 - y) * info.bmWidth + x];
    }

    using CLayerWindowBase::m_pRootView;

    // This colour is painted opaque. RGB(0, 0, 255) therefore reads back from the frame as
    // 0xFF0000FF, with alpha in the top byte and blue in the low byte.
    COLORREF background = RGB(0, 0, 255);
    // This tells a real background redraw apart from a render that reuses the cached background.
    int backgroundDraws = 0;
    int leaves = 0;
    // Ids of the WM_COMMAND messages the layer base did not handle, in arrival order.
    std::vector<int> commands;
    // Run from OnCreate, so the controls are in the root view before the first render. When it is
    // empty, the window has no controls.
    std::function<void(CTestLayerWindow&)> build;

protected:
    void OnCreate() override
    {
        if (build)
            build(*this);
    }
    void DrawBackground(HDC dc, const RECT& client) override
    {
        ++backgroundDraws;
        // The whole client rectangle is filled with alpha 255, so every background pixel starts
        // out opaque.
        FillRectAlpha(dc, client, background, 255);
    }
    void OnMouseLeave() override { ++leaves; }
};

// Drains the messages already queued on this thread without waiting, so the renders and paints
// scheduled so far have run when it returns.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Pumps until the condition holds or the time is up.
template <class F>
bool PumpUntil(F condition, DWORD patience = 5000)
{
    const DWORD start = ::GetTickCount();
    // The condition is checked before any wait, so one that already holds returns at once. The
    // unsigned difference of tick counts stays correct when the counter wraps.
    while (!condition()) {
        if (::GetTickCount() - start > patience)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    return true;
}

// A window of 200 x 100 at (100, 100) with a button at (20, 20, 40 x 20) and an image control at
// (120, 20, 40 x 20), both coloured by group fills so their pixels are known.
class LayerWindowBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be set before Create, because OnCreate runs it. The button gets id 7, the image id
        // 8 and the red group id 9 at (60, 60, 20 x 20). The fixture keeps raw pointers to all
        // three.
        m_window.build = [this](CTestLayerWindow& window) {
            m_button = new CLayerButtonCtrl();
            m_button->Create(window, &window, 7, 20, 20, 40, 20, 0);
            window.m_pRootView->AddChild(m_button, 0);
            m_image = new CLayerImageCtrl();
            m_image->Create(window, &window, 8, 120, 20, 40, 20, 0);
            window.m_pRootView->AddChild(m_image, 0);
            m_box = new CLayerControlGroup();
            m_box->Create(window, &window, 9, 60, 60, 20, 20, 0);
            // This red fill is what the redraw tests sample at (65, 65).
            m_box->SetBkColor(RGB(255, 0, 0), FALSE);
            window.m_pRootView->AddChild(m_box, 0);
        };
        // A 200 x 100 window at (100, 100). Screen points are client points plus 100 on each axis,
        // which the hit-test and real-input tests rely on.
        RECT rect{100, 100, 300, 200};
        ASSERT_NE(m_window.Create(nullptr, &rect, L"UtLayerWindowBase"), nullptr);
        m_window.ShowWindow(SW_SHOW);
        ::SetForegroundWindow(m_window);
        // Lets the first render finish before a test reads the frame.
        Pump();
    }
    void TearDown() override
    {
        // Some tests destroy the window themselves, so it is destroyed only if it still exists.
        if (m_window.IsWindow())
            m_window.DestroyWindow();
        Pump();
    }

    CTestLayerWindow m_window;
    CLayerButtonCtrl* m_button = nullptr;
    CLayerImageCtrl* m_image = nullptr;
    CLayerControlGroup* m_box = nullptr;
};

TEST_F(LayerWindowBase, ARedrawOfARectangleKeepsThePixelsOutsideIt)
{
    ASSERT_NE(m_window.GetFrameBitmap(), nullptr);
    EXPECT_EQ(m_window.FramePixel(5, 5), 0xFF0000FFu) << "the background";
    // The group's red is held at alpha 254, not 255. Near allows for rounding in the premultiplied
    // channels.
    EXPECT_TRUE(Near(m_window.FramePixel(65, 65), Premultiplied(254, 255, 0, 0)));

    m_window.background = RGB(0, 255, 0);
    m_box->SetBkColor(RGB(255, 255, 255), FALSE);
    // Only x 0..70 is redrawn, with the background rebuilt. The group spans x 60..80, so (65, 65)
    // takes the new white while (75, 65) keeps the old red.
    m_window.Invalidate(new RECT{0, 0, 70, 100}, TRUE);
    Pump();
    EXPECT_EQ(m_window.FramePixel(5, 5), 0xFF00FF00u) << "inside: the new background";
    EXPECT_TRUE(Near(m_window.FramePixel(65, 65), Premultiplied(254, 255, 255, 255))) << "inside: the new fill";
    EXPECT_TRUE(Near(m_window.FramePixel(75, 65), Premultiplied(254, 255, 0, 0))) << "outside: the old fill";
    EXPECT_EQ(m_window.FramePixel(150, 90), 0xFF0000FFu) << "outside: the old background";

    // Without a background rebuild, (150, 90) is expected to turn green. This means the partial
    // redraw above rebuilt the whole background cache and only limited the copy into the frame.
    m_window.Invalidate(nullptr, FALSE);
    Pump();
    EXPECT_EQ(m_window.FramePixel(150, 90), 0xFF00FF00u) << "the whole window";
}

TEST_F(LayerWindowBase, PrintingRendersIntoTheGivenDCAndEndsLayeredText)
{
    SetLayeredTextMode(1);  // as a message box leaves it
    m_window.background = RGB(0, 255, 0);
    m_window.Invalidate(nullptr, TRUE);  // the background is drawn again at the next render
    CDibSurface surface(200, 100);
    ::SendMessageW(m_window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.DC()), PRF_CLIENT);
    // Rendering for WM_PRINTCLIENT is expected to reset the layered text mode to 0.
    EXPECT_EQ(GetLayeredTextMode(), 0);
    // Only the RGB bytes are compared; the alpha byte of the surface is masked off.
    EXPECT_EQ(surface.Pixel(5, 5) & 0x00FFFFFF, 0x0000FF00u) << std::hex << surface.Pixel(5, 5);
    EXPECT_GT(Channel(surface.Pixel(65, 65), 16), 0xF0) << "the tree is drawn too";
    // Red at alpha 254 over green 255 leaves 255 * (1 - 254/255) = 1 of green.
    EXPECT_LE(Channel(surface.Pixel(65, 65), 8), 1) << "alpha 254 over the green background";
}

TEST_F(LayerWindowBase, TheLastBackgroundFlagWins)
{
    const int draws = m_window.backgroundDraws;
    m_window.background = RGB(0, 255, 0);
    m_window.Invalidate(nullptr, TRUE);
    // Both invalidations are handled by one render, and the last flag decides. FALSE after TRUE
    // clears the dirty mark, so the blue cache is reused and no draw is counted.
    m_window.Invalidate(nullptr, FALSE);
    EXPECT_FALSE(m_window.IsBackgroundDirty());
    Pump();
    EXPECT_EQ(m_window.backgroundDraws, draws);
    EXPECT_EQ(m_window.FramePixel(5, 5), 0xFF0000FFu) << "the cached background";

    m_window.Invalidate(nullptr, FALSE);
    // TRUE after FALSE sets the mark again. The background is drawn exactly once, in green.
    m_window.Invalidate(nullptr, TRUE);
    Pump();
    EXPECT_EQ(m_window.backgroundDraws, draws + 1) << "redrawn once, the second render uses the cache";
    EXPECT_EQ(m_window.FramePixel(5, 5), 0xFF00FF00u);
}

TEST_F(LayerWindowBase, TimersAreCountedByUseAndKilledForGood)
{
    constexpr unsigned kId = 5;
    EXPECT_TRUE(m_window.SetTimer(kId, 30000));
    // A second SetTimer on a running id only raises its use count. If the 1 ms interval had
    // replaced the 30 s one, a tick would arrive within the 300 ms below.
    EXPECT_TRUE(m_window.SetTimer(kId, 1)) << "a running id is counted";
    EXPECT_EQ(m_window.GetTimerUseCount(kId), 2);
    // The second interval must not have replaced the first: no tick within 300 ms.
    const DWORD start = ::GetTickCount();
    MSG message;
    bool ticked = false;
    // The loop waits only on timer input and removes this window's WM_TIMER messages, looking for
    // one with id 5.
    while (::GetTickCount() - start < 300) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_TIMER);
        ticked |= ::PeekMessageW(&message, m_window, WM_TIMER, WM_TIMER, PM_REMOVE) && message.wParam == kId;
    }
    EXPECT_FALSE(ticked);
    // A single KillTimer drops a count of 2 straight to 0 and stops the system timer too. That is
    // why the raw KillTimer below fails.
    EXPECT_TRUE(m_window.KillTimer(kId));
    EXPECT_EQ(m_window.GetTimerUseCount(kId), 0) << "one kill stops it whatever its count";
    EXPECT_FALSE(::KillTimer(m_window, kId)) << "the system timer is gone too";
    EXPECT_FALSE(m_window.KillTimer(kId));

    EXPECT_TRUE(m_window.SetTimer(6, 30000));
    // Destroying the window clears the counts of all its timers, including id 6 here.
    m_window.DestroyWindow();
    EXPECT_EQ(m_window.GetTimerUseCount(6), 0) << "destroying the window kills its timers";

    // This window is never created, so SetTimer fails and nothing is counted.
    CTestLayerWindow unborn;
    EXPECT_FALSE(unborn.SetTimer(1, 100)) << "no window, no timer";
    EXPECT_EQ(unborn.GetTimerUseCount(1), 0);
}

TEST_F(LayerWindowBase, ResizingRecreatesBothBitmapsAndRedrawsTheBackground)
{
    const int draws = m_window.backgroundDraws;
    // Resized to 300 x 150 and redrawn without asking for a background rebuild. The new size alone
    // must recreate both bitmaps and draw the background once.
    m_window.SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_window.Invalidate(nullptr, FALSE);
    Pump();
    BITMAP frame{};
    BITMAP background{};
    ASSERT_TRUE(::GetObjectW(m_window.GetFrameBitmap(), sizeof(frame), &frame));
    ASSERT_TRUE(::GetObjectW(m_window.GetBackgroundBitmap(), sizeof(background), &background));
    EXPECT_EQ(frame.bmWidth, 300);
    EXPECT_EQ(frame.bmHeight, 150);
    EXPECT_EQ(background.bmWidth, 300);
    EXPECT_EQ(background.bmHeight, 150);
    EXPECT_EQ(m_window.backgroundDraws, draws + 1);
    // (290, 140) lies only in the area the resize added, and it shows the blue background.
    EXPECT_EQ(m_window.FramePixel(290, 140), 0xFF0000FFu);
    RECT root;
    m_window.m_pRootView->GetRect(&root);
    EXPECT_TRUE(SameRect(root, RECT{0, 0, 300, 150})) << "the root view takes the client area";
}

TEST_F(LayerWindowBase, PressingOnButtonsDoesNotDragButTheBackgroundAndImagesDo)
{
    // WM_NCHITTEST takes screen coordinates, so the window's (100, 100) origin is added to each
    // client point.
    auto hitAt = [this](int x, int y) {
        return ::SendMessageW(m_window, WM_NCHITTEST, 0, MAKELPARAM(100 + x, 100 + y));
    };
    EXPECT_EQ(hitAt(30, 30), HTCLIENT) << "the button";
    EXPECT_EQ(hitAt(5, 5), HTCAPTION) << "no control";
    // (130, 30) is inside the image at x 120..160.
    EXPECT_EQ(hitAt(130, 30), HTCAPTION) << "an image lets drags through";
    EXPECT_EQ(hitAt(65, 65), HTCAPTION) << "a group is never hit itself";
    // With dragging off, an empty background point answers HTCLIENT instead of HTCAPTION.
    m_window.SetDraggable(FALSE);
    EXPECT_EQ(hitAt(5, 5), HTCLIENT);
    m_window.SetDraggable(TRUE);
    // Drag-through makes the button itself answer HTCAPTION.
    m_button->SetDragThrough(TRUE);
    EXPECT_EQ(hitAt(30, 30), HTCAPTION);
}

TEST_F(LayerWindowBase, ASecondMouseLeaveReachesNobody)
{
    ::SendMessageW(m_window, WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
    // (30, 30) falls inside the button at (20, 20, 40 x 20).
    EXPECT_TRUE(m_button->IsHover());
    ::SendMessageW(m_window, WM_MOUSELEAVE, 0, 0);
    ::SendMessageW(m_window, WM_MOUSELEAVE, 0, 0);
    Pump();
    // Only the first WM_MOUSELEAVE reaches OnMouseLeave, and it clears the button's hover state.
    EXPECT_EQ(m_window.leaves, 1);
    EXPECT_FALSE(m_button->IsHover());
}

TEST_F(LayerWindowBase, TheSameTooltipTextIsRegisteredOnce)
{
    m_window.ShowToolTip(TRUE, L"卸载");
    HWND tip = m_window.GetToolTipWindow();
    ASSERT_NE(tip, nullptr);
    // Showing the same text again must not add a second tool.
    m_window.ShowToolTip(TRUE, L"卸载");
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(m_window.GetToolTipText(), L"卸载");
    // Hiding removes the tool, so the count drops to 0.
    m_window.ShowToolTip(FALSE, L"");
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    m_window.DestroyWindow();
    EXPECT_FALSE(::IsWindow(tip)) << "destroyed with the window";
}

// Plays the input on another thread and pumps this one until it is done and the condition holds.
template <class F>
bool PlayInput(std::function<void()> input, F condition)
{
    // The input plays on another thread while this one pumps, so the window can take it. The test
    // waits up to 10 s for the thread to end, then up to the default 5 s for the condition.
    CInputThread thread(std::move(input));
    return PumpUntil([&] { return thread.Ended(); }, 10000) && PumpUntil(condition);
}

TEST_F(LayerWindowBase, RealInputClicksTheButtonAndDragsByTheBackground)
{
    ASSERT_TRUE(PlayInput(
        [] {
            // Screen (130, 130) is client (30, 30), inside the button with id 7.
            ClickAt(130, 130);
        },
        [this] { return !m_window.commands.empty(); }))
        << "no command from the click";
    // Exactly one command, carrying the button's id.
    EXPECT_EQ(m_window.commands, std::vector<int>{7});

    RECT moved{};
    ASSERT_TRUE(PlayInput(
        [] {
            // The press lands at client (5, 5), on empty background. Ten steps of (4, 3) add (40,
            // 30), so the window moves from (100, 100) to (140, 130).
            MouseTo(105, 105);
            MouseButton(true);
            for (int step = 1; step <= 10; ++step)
                MouseTo(105 + step * 4, 105 + step * 3);
            MouseButton(false);
        },
        [&] {
            m_window.GetWindowRect(&moved);
            return moved.left == 140 && moved.top == 130;
        }))
        << "window at " << moved.left << "," << moved.top;
    // The drag produced no further command.
    EXPECT_EQ(m_window.commands.size(), 1u);
}

}  // namespace
