// The control tree driven through a recording window: hit testing, mouse routing, tooltips,
// timers, removal and the rectangles controls ask to redraw.
#include "ui/layer/LayerControlRootView.h"

#include <gtest/gtest.h>

#include "LayerTestSupport.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerMessages.h"

namespace {

// A root view of 400 x 300 with a group at (100, 50) holding a button at (10, 10, 60 x 20);
// an image covering the whole window lies under everything.
class ControlTree : public ::testing::Test
{
protected:
    // The background is added before the group, so the group lies above it in hit tests. Reset
    // drops whatever creation recorded, so each test counts invalidations and commands from zero.
    void SetUp() override
    {
        m_root = new CLayerControlRootView();
        m_root->Create(nullptr, &m_window, kRootViewId, 0, 0, 400, 300, 0);
        m_background = Add<CLayerImageCtrl>(m_root, 2000, 0, 0, 400, 300);
        m_group = Add<CLayerControlGroup>(m_root, 2001, 100, 50, 200, 150);
        m_button = Add<CLayerButtonCtrl>(m_group, 7, 10, 10, 60, 20);
        m_window.Reset();
    }
    void TearDown() override
    {
        m_root->OnDestroy();
        m_root->Release();
    }

    // The coordinates are relative to the parent: the button at (10, 10) in the group at (100, 50)
    // covers window pixels 110..169 by 60..79.
    template <class C>
    C* Add(CLayerControlGroup* parent, int id, int x, int y, int cx, int cy)
    {
        C* control = new C();
        control->Create(nullptr, &m_window, id, x, y, cx, cy, 0);
        parent->AddChild(control, 0);
        return control;
    }

    void Move(int x, int y) { m_root->OnMouseMove(0, x, y); }
    // handled starts TRUE, so a FALSE result means the root cleared it; the tests read that as the
    // press dragging the window.
    BOOL Down(int x, int y)
    {
        BOOL handled = TRUE;
        m_root->OnLButtonDown(MK_LBUTTON, x, y, &handled);
        return handled;
    }
    // The release's handled flag is not checked; clicks are counted from the WM_COMMAND messages
    // the window records.
    void Up(int x, int y)
    {
        BOOL handled = TRUE;
        m_root->OnLButtonUp(0, x, y, &handled);
    }
    // Needs at least one recorded invalidation, since back() of an empty vector is undefined.
    RECT LastInvalidation() const { return m_window.invalidations.back().rect; }

    CRecordingWindow m_window;
    CLayerControlRootView* m_root = nullptr;
    CLayerImageCtrl* m_background = nullptr;
    CLayerControlGroup* m_group = nullptr;
    CLayerButtonCtrl* m_button = nullptr;
};

TEST_F(ControlTree, HitTestingLooksIntoGroupsFromTheTopAndSkipsInactiveChildren)
{
    EXPECT_EQ(m_root->HitTest(115, 65), m_button) << "window coordinates, offset by the group";
    EXPECT_EQ(m_root->HitTest(169, 79), m_button);
    // The right edge is exclusive: the button spans 110..169, so x = 170 misses it, and the group
    // itself is never returned.
    EXPECT_EQ(m_root->HitTest(170, 79), nullptr) << "inside the group, outside its children";
    EXPECT_EQ(m_root->HitTest(5, 5), m_background);
    // The root is 400 wide, so x = 400 lies outside every control.
    EXPECT_EQ(m_root->HitTest(400, 5), nullptr);

    auto* over = Add<CLayerLabelCtrl>(m_group, 8, 0, 0, 100, 100);
    EXPECT_EQ(m_root->HitTest(115, 65), over) << "the last added is on top";
    over->SetVisible(FALSE, FALSE);
    EXPECT_EQ(m_root->HitTest(115, 65), m_button);
    over->SetVisible(TRUE, FALSE);
    // The label on page 2 stops taking the hit once the group shows page 1, while the button,
    // whose page is never set, still takes it.
    over->SetPage(2, FALSE);
    m_group->SetPage(1, FALSE);
    EXPECT_EQ(m_root->HitTest(115, 65), m_button) << "a child of another page";
    m_button->SetEnabled(FALSE, FALSE);
    EXPECT_EQ(m_root->HitTest(115, 65), m_button) << "the enabled state plays no part";
}

TEST_F(ControlTree, HoverPressAndReleaseReachTheButtonAndTheReleaseAnywhereCommands)
{
    Move(115, 65);
    EXPECT_TRUE(m_button->IsHover());
    ASSERT_EQ(m_window.invalidations.size(), 1u);
    // Group origin (100, 50) plus the button's (10, 10) and its 60 x 20 size give 110, 60, 170,
    // 80.
    EXPECT_TRUE(SameRect(LastInvalidation(), RECT{110, 60, 170, 80})) << "window coordinates";
    EXPECT_FALSE(m_window.invalidations.back().background);

    Move(120, 66);
    EXPECT_EQ(m_window.invalidations.size(), 1u) << "moving inside a hovered button redraws nothing";

    EXPECT_TRUE(Down(120, 66)) << "a button is not dragged through";
    EXPECT_TRUE(m_button->IsPressed());
    EXPECT_EQ(m_root->GetPressedCtrl(), m_button);
    // The release far outside the button still ends the press with a click, because it goes to the
    // pressed control, not the one under the mouse.
    Up(390, 290);
    EXPECT_FALSE(m_button->IsPressed());
    EXPECT_EQ(m_window.Commands(7), 1) << "released outside, still a click";
    EXPECT_EQ(m_root->GetPressedCtrl(), nullptr);

    // Clearing the posted messages lets the next count see only what the double click produces.
    m_window.Reset();
    BOOL handled = TRUE;
    m_root->OnLButtonDblClk(MK_LBUTTON, 120, 66, &handled);
    Up(120, 66);
    EXPECT_EQ(m_window.Commands(7), 1) << "the double click's release is a second click";

    Move(5, 5);
    EXPECT_FALSE(m_button->IsHover()) << "leaving for another control";
    EXPECT_EQ(m_root->GetHoverCtrl(), m_background);
}

TEST_F(ControlTree, PressOnTheBackgroundOrADisabledButtonDragsTheWindow)
{
    // The full-window image takes the press but leaves handled FALSE.
    EXPECT_FALSE(Down(5, 5)) << "the image lets drags through";
    Up(5, 5);
    m_button->SetEnabled(FALSE, FALSE);
    Move(115, 65);
    EXPECT_TRUE(m_button->IsHover()) << "a disabled control still hovers";
    // The disabled button is hovered but neither pressed nor clicked.
    EXPECT_FALSE(Down(115, 65));
    EXPECT_FALSE(m_button->IsPressed());
    Up(115, 65);
    EXPECT_EQ(m_window.Commands(7), 0);
}

TEST_F(ControlTree, MouseLeaveReachesHoverAndPressedOnceAndAReleaseAfterItGoesNowhere)
{
    Move(115, 65);
    Down(115, 65);
    // Leaving the window clears both hover and pressed at once, so the later release has no
    // control to click.
    m_root->OnMouseLeave();
    EXPECT_FALSE(m_button->IsHover());
    EXPECT_EQ(m_root->GetHoverCtrl(), nullptr);
    EXPECT_EQ(m_root->GetPressedCtrl(), nullptr);
    EXPECT_FALSE(m_window.tooltipShown);
    Up(115, 65);
    EXPECT_EQ(m_window.Commands(7), 0);
}

TEST_F(ControlTree, TheTooltipFollowsTheControlUnderTheMouse)
{
    m_button->SetToolTipText(L"卸载");
    m_button->EnableToolTip(TRUE);
    Move(115, 65);
    EXPECT_TRUE(m_window.tooltipShown);
    EXPECT_EQ(m_window.tooltip, L"卸载");
    Move(5, 5);
    EXPECT_FALSE(m_window.tooltipShown) << "the background has no tooltip";

    // The empty text is set while the mouse is elsewhere; the next hover must not show a tooltip.
    m_button->SetToolTipText(L"");
    Move(115, 65);
    EXPECT_FALSE(m_window.tooltipShown) << "an empty text hides it";
}

TEST_F(ControlTree, RemovingAControlForgetsItAsHoverAndPressed)
{
    Move(115, 65);
    Down(115, 65);
    ASSERT_EQ(m_root->GetHoverCtrl(), m_button);
    // RemoveChild reports one removed control and asks for a redraw of the whole group, 100 + 200
    // by 50 + 150 in window coordinates.
    EXPECT_EQ(m_group->RemoveChild(m_button, TRUE, TRUE), 1);
    EXPECT_EQ(m_root->GetHoverCtrl(), nullptr);
    EXPECT_EQ(m_root->GetPressedCtrl(), nullptr);
    EXPECT_EQ(m_group->GetChild(7), nullptr);
    EXPECT_TRUE(SameRect(LastInvalidation(), RECT{100, 50, 300, 200})) << "the group redraws";
    Up(115, 65);
    EXPECT_EQ(m_window.Commands(7), 0);

    Move(5, 5);
    // After RemoveAll the background is gone too, so nothing is hovered and nothing is hit.
    m_root->RemoveAll(FALSE);
    EXPECT_EQ(m_root->GetHoverCtrl(), nullptr);
    EXPECT_EQ(m_root->HitTest(5, 5), nullptr);
}

TEST_F(ControlTree, TheFirstOfTwoEqualIdsIsFoundAndRemovingTheSecondErasesTheEntry)
{
    auto* first = Add<CLayerLabelCtrl>(m_root, 50, 0, 0, 10, 10);
    // The same id twice: lookup by id returns the first, added earlier.
    auto* second = Add<CLayerLabelCtrl>(m_root, 50, 20, 0, 10, 10);
    EXPECT_EQ(m_root->GetChild(50), first);
    // Removing the second drops the id's entry, so the first stays in the tree but can no longer
    // be found by id, and RemoveChildById finds nothing to remove.
    EXPECT_EQ(m_root->RemoveChild(second, TRUE, FALSE), 1);
    EXPECT_EQ(m_root->GetChild(50), nullptr);
    EXPECT_EQ(m_root->HitTest(5, 5), first) << "still in the tree";
    EXPECT_EQ(m_root->RemoveChildById(50, TRUE, FALSE), 0);
}

TEST_F(ControlTree, MovingAControlInANestedGroupRedrawsTheUnionInWindowCoordinates)
{
    // Old rectangle 110, 60, 170, 80 and new one 130, 90, 190, 110 are redrawn as their union 110,
    // 60, 190, 110.
    m_button->MoveTo(30, 40, TRUE);
    ASSERT_EQ(m_window.invalidations.size(), 1u);
    EXPECT_TRUE(SameRect(LastInvalidation(), RECT{110, 60, 190, 110}));
    // A width of -1 keeps 60 while the height becomes 30, so the rectangle grows to 130, 90, 190,
    // 120.
    m_button->SetSize(-1, 30, FALSE);
    EXPECT_EQ(m_window.invalidations.size(), 1u) << "no redraw asked";
    RECT rect;
    m_button->GetWindowRect(&rect);
    EXPECT_TRUE(SameRect(rect, RECT{130, 90, 190, 120}));

    m_button->SetText(L"确定", TRUE);
    EXPECT_EQ(m_window.invalidations.size(), 2u);
    m_button->SetText(L"确定", TRUE);
    EXPECT_EQ(m_window.invalidations.size(), 2u) << "an unchanged text redraws nothing";
    m_button->Invalidate(nullptr);
    EXPECT_TRUE(SameRect(LastInvalidation(), RECT{130, 90, 190, 120}));
}

TEST_F(ControlTree, TimerTicksReachTheControlOfThatTimerThroughGroupsOnlyWhileVisible)
{
    // A strip of four frames, so after frame 3 the next tick gives frame 0.
    CImage strip(4);
    auto* animation = Add<CLayerAnimateCtrl>(m_group, 31, 0, 0, 10, 10);
    animation->SetFrames(&strip, 50, TRUE);
    animation->Play();
    ASSERT_EQ(m_window.timers.size(), 1u);
    // The timer is set under the control's id 31 with the 50 ms interval given to SetFrames.
    EXPECT_EQ(m_window.timers[0], std::make_pair(31u, 50u));
    EXPECT_EQ(animation->GetTimerID(), 31);

    // The tick of timer 30 is not the animation's, so the frame stays 0.
    m_root->OnTimer(30);
    EXPECT_EQ(animation->GetFrame(), 0) << "another timer";
    m_root->OnTimer(31);
    EXPECT_EQ(animation->GetFrame(), 1);
    animation->SetVisible(FALSE, FALSE);
    m_root->OnTimer(31);
    EXPECT_EQ(animation->GetFrame(), 1) << "hidden controls get no ticks";
    animation->SetVisible(TRUE, FALSE);
    // Frames 1, 2, 3 and then 0: the third tick wraps the looping animation.
    m_root->OnTimer(31);
    m_root->OnTimer(31);
    m_root->OnTimer(31);
    EXPECT_EQ(animation->GetFrame(), 0) << "a loop starts again";
    animation->Stop();
    EXPECT_EQ(m_window.killed, std::vector<unsigned>{31});
    EXPECT_EQ(animation->GetTimerID(), -1);
}

TEST_F(ControlTree, AOneShotAnimationStopsOnItsLastFrameAndReportsOnce)
{
    // A message-only window serves as the parent, so the completion message can be read back from
    // its queue with PeekMessage.
    HWND sink = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(sink, nullptr);
    CImage strip(3);
    auto* animation = new CLayerAnimateCtrl();
    animation->Create(sink, &m_window, 32, 0, 0, 10, 10, 0);
    m_root->AddChild(animation, 0);
    animation->SetFrames(&strip, 5, FALSE);
    // An interval of 5 comes back as 20, and 40000 below as 30000.
    EXPECT_EQ(animation->GetInterval(), 20);
    animation->Play();
    // Six ticks on a three-frame strip run past its end, so it must have stopped and reported
    // before the loop ends.
    for (int tick = 0; tick < 6; ++tick)
        m_root->OnTimer(32);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetFrame(), 0);
    int done = 0;
    MSG message;
    // Drains every pending completion message; exactly one is expected, carrying the control id
    // 32.
    while (::PeekMessageW(&message, sink, WM_LAYERANIM_DONE, WM_LAYERANIM_DONE, PM_REMOVE)) {
        ++done;
        EXPECT_EQ(message.wParam, 32u);
    }
    EXPECT_EQ(done, 1);
    animation->SetFrames(&strip, 40000, FALSE);
    EXPECT_EQ(animation->GetInterval(), 30000);
    ::DestroyWindow(sink);
}

TEST_F(ControlTree, ACheckBoxTogglesAndCommandsOnlyWhileEnabled)
{
    // The box is added last, so at (10, 260) it lies above the background.
    auto* box = Add<CLayerCheckboxCtrl>(m_root, 40, 0, 250, 100, 20);
    EXPECT_EQ(box->GetType(), CTRL_CHECKBOX);
    EXPECT_TRUE(Down(10, 260));
    Up(10, 260);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_EQ(m_window.Commands(40), 1);

    Down(10, 260);
    // Disabled between press and release, so the release neither toggles the box nor posts a
    // second command.
    box->SetEnabled(FALSE, FALSE);
    Up(10, 260);
    EXPECT_TRUE(box->GetCheck()) << "a disabled box ignores the release";
    EXPECT_EQ(m_window.Commands(40), 1);
}

TEST_F(ControlTree, ClickableControlsAreNotDraggedThrough)
{
    auto* label = Add<CLayerLabelCtrl>(m_root, 41, 0, 250, 100, 20);
    // A plain label lets the press through to the window like the background does.
    EXPECT_FALSE(Down(10, 260));
    Up(10, 260);
    label->SetClickable(TRUE);
    EXPECT_FALSE(label->IsDragThrough());
    EXPECT_TRUE(Down(10, 260));
    Up(10, 260);
}

TEST_F(ControlTree, TheCursorOfTheHoverControlIsSet)
{
    HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
    m_button->SetCursor(hand);
    BOOL set = TRUE;
    // Nothing is hovered yet, so no cursor is set and the flag is cleared.
    m_root->OnSetCursor(0, HTCLIENT, WM_MOUSEMOVE, &set);
    EXPECT_FALSE(set);
    Move(115, 65);
    m_root->OnSetCursor(0, HTCLIENT, WM_MOUSEMOVE, &set);
    EXPECT_TRUE(set);
}

}  // namespace
