// What the drawn controls leave in a surface, state by state.
#include <gtest/gtest.h>

#include "LayerTestSupport.h"
#include "ui/layer/InstallProgressBar.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"

namespace {

constexpr int kButtonImage = 237;  // 474 x 45, three frames
constexpr int kCheckImage = 239;  // 144 x 18, eight frames
constexpr int kProgressTrack = 247;  // 309 x 6
constexpr int kIcon = 252;  // 60 x 60

TEST(ControlPaint, AButtonShowsTheFrameOfItsState)
{
    // Each step changes the state on top of the previous one: hover, then press, then disable.
    // MismatchesWithSource compares the surface at 0,0 with the strip at x = frame × w, for
    // example x 316 for frame 2 with w 158.
    auto image = LoadSkinImage(kButtonImage, 3);
    ASSERT_TRUE(image->IsValid());
    const int w = image->GetFrameWidth();
    const int h = image->GetSize().cy;
    CRecordingWindow window;
    CLayerButtonCtrl button;
    button.Create(nullptr, &window, 1, 0, 0, w, h, 0);
    button.SetImage(image.get());
    CDibSurface surface(w, h);
    BOOL handled = TRUE;

    const struct
    {
        const char* state;
        int frame;
    } steps[] = {{"normal", 0}, {"hover", 1}, {"pressed", 2}, {"disabled (no fourth frame)", 0}};
    for (const auto& step : steps) {
        const std::string state = step.state;
        if (state == "hover")
            button.OnMouseHover(0, 1, 1);
        if (state == "pressed")
            button.OnLButtonDown(0, 1, 1, &handled);
        if (state.rfind("disabled", 0) == 0)
            button.SetEnabled(FALSE, FALSE);
        // Clearing before each paint keeps an earlier frame from hiding a paint that drew nothing.
        surface.Clear(0);
        button.Paint(surface.DC());
        EXPECT_EQ(MismatchesWithSource(surface, 0, 0, *image, step.frame * w, 0, w, h), 0) << step.state;
    }
}

// w is 144 / 8 = 18. The control is h + 10 = 28 high, so the frame is centred vertically at y 5
// and the top five rows stay blank.
TEST(ControlPaint, ACheckBoxDrawsItsCheckedFrameCentredLeftOfTheText)
{
    auto image = LoadSkinImage(kCheckImage, 8);
    ASSERT_TRUE(image->IsValid());
    const int w = image->GetFrameWidth();
    const int h = image->GetSize().cy;
    CRecordingWindow window;
    CLayerCheckboxCtrl box;
    box.Create(nullptr, &window, 1, 0, 0, 120, h + 10, 0);
    box.SetImage(image.get());
    box.SetCheck(TRUE, FALSE);
    CDibSurface surface(120, h + 10);
    box.Paint(surface.DC());
    EXPECT_EQ(MismatchesWithSource(surface, 0, 5, *image, 4 * w, 0, w, h), 0) << "frame 4: checked, normal";
    EXPECT_EQ(surface.CountPainted(RECT{0, 0, 120, 5}), 0);
}

TEST(ControlPaint, AnImageIsCentredAtItsNaturalSizeAndCanSizeTheControl)
{
    auto image = LoadSkinImage(kIcon, 1);
    ASSERT_TRUE(image->IsValid());
    CRecordingWindow window;
    CLayerImageCtrl control;
    // The 101 × 81 control at 10,10 centres the 60 × 60 icon using integer halves: (101 − 60) / 2
    // = 20 across and (81 − 60) / 2 = 10 down.
    control.Create(nullptr, &window, 1, 10, 10, 101, 81, 0);
    control.SetImage(image.get(), FALSE);
    CDibSurface surface(130, 110);
    control.Paint(surface.DC());
    EXPECT_EQ(MismatchesWithSource(surface, 10 + 20, 10 + 10, *image, 0, 0, 60, 60), 0);
    // The rows above y 20 (10 of offset plus 10 of centring) must stay untouched.
    EXPECT_EQ(surface.CountPainted(RECT{0, 0, 130, 20}), 0);

    CLayerImageCtrl sized;
    // The flag makes SetImage resize the control to the image, 60 × 60 from its 5,6 origin,
    // replacing the 1 × 1 given to Create.
    sized.Create(nullptr, &window, 2, 5, 6, 1, 1, CLayerImageCtrl::kFlagSizeToImage);
    sized.SetImage(image.get(), FALSE);
    RECT rect;
    sized.GetRect(&rect);
    EXPECT_TRUE(SameRect(rect, RECT{5, 6, 65, 66}));
}

TEST(ControlPaint, TheProgressBarFillsUpToItsPositionOverItsTrack)
{
    auto track = LoadSkinImage(kProgressTrack, 1);
    ASSERT_TRUE(track->IsValid());
    CRecordingWindow window;
    InstallProgressBar bar;
    bar.Create(nullptr, &window, 1, 0, 0, 300, 6, 0);
    bar.SetBkImage(track.get(), 3, 306);
    CDibSurface surface(300, 6);
    bar.Paint(surface.DC());
    const std::vector<uint32_t> trackOnly = surface.Snapshot();

    // Reset clears earlier invalidations so the count starts at 0. A repeated SetPos with the same
    // value adds none.
    window.Reset();
    bar.SetPos(50, TRUE);
    ASSERT_EQ(window.invalidations.size(), 1u);
    bar.SetPos(50, TRUE);
    EXPECT_EQ(window.invalidations.size(), 1u) << "an unchanged position redraws nothing";
    surface.Clear(0);
    bar.Paint(surface.DC());
    // At 50 the fill ends by x 150 of 300; pixel 100,3 lies inside it and must be opaque and
    // mostly red.
    const uint32_t fill = surface.Pixel(100, 3);
    EXPECT_EQ(Channel(fill, 24), 0xFF) << std::hex << fill;
    EXPECT_GT(Channel(fill, 16), 0xB0) << "red";
    EXPECT_LT(Channel(fill, 8), 0x60);
    const std::vector<uint32_t> half = surface.Snapshot();
    for (int x = 151; x < 300; ++x)
        ASSERT_EQ(half[3 * 300 + x], trackOnly[3 * 300 + x]) << "beyond the fill the track stays, x " << x;

    bar.SetPos(0, FALSE);
    surface.Clear(0);
    bar.Paint(surface.DC());
    EXPECT_EQ(surface.Snapshot(), trackOnly) << "position 0 is the base bar only";
}

// The surface is not cleared between the two paints; the first drew nothing, so the count after
// SetFont is the text alone.
TEST(ControlPaint, ALabelDrawsItsTextOnlyWithAFont)
{
    Gdiplus::Font font(L"微软雅黑", 18.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    CRecordingWindow window;
    CLayerLabelCtrl label;
    label.Create(nullptr, &window, 1, 10, 10, 200, 30, 0);
    label.SetText(L"确定", FALSE);
    label.SetTextColor(RGB(255, 255, 255), FALSE);
    CDibSurface surface(240, 60);
    label.Paint(surface.DC());
    EXPECT_EQ(surface.CountPainted(RECT{0, 0, 240, 60}), 0) << "no font, no text";
    label.SetFont(&font);
    label.Paint(surface.DC());
    const int painted = surface.CountPainted(RECT{0, 0, 240, 60});
    EXPECT_GT(painted, 20);
    EXPECT_EQ(surface.CountPainted(RECT{10, 10, 60, 40}), painted) << "left-aligned, within the label";
}

// With format 0 the sentence does not fit 254 pixels wide and wraps. The 50-pixel height from y 42
// limits drawing to y 92, which the first test below checks.
TEST(ControlPaint, AWrappingLabelBreaksLongTextAndCutsItAtItsBottomEdge)
{
    Gdiplus::Font font(L"微软雅黑", 18.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    CRecordingWindow window;
    CLayerLabelCtrl label;
    label.Create(nullptr, &window, 1, 95, 42, 254, 50, 0);
    label.SetTextFormat(0);
    label.SetFont(&font);
    label.SetTextColor(RGB(255, 255, 255), FALSE);
    label.SetText(L"卸载程序已被破坏，请重新下载安装后再进行卸载。卸载程序已被破坏，请重新下载安装后再进行卸载。", FALSE);
    CDibSurface surface(381, 183);
    label.Paint(surface.DC());
    const int painted = surface.CountPainted(RECT{0, 0, 381, 183});
    EXPECT_EQ(surface.CountPainted(RECT{95, 42, 349, 92}), painted) << "nothing outside the label";
    EXPECT_GT(surface.CountPainted(RECT{95, 42, 349, 62}), 50) << "the first line";
    EXPECT_GT(surface.CountPainted(RECT{95, 67, 349, 92}), 50) << "the text wrapped onto a second line";
}

}  // namespace
