// The drawing routines, images and the resource and font managers, drawn into a readable surface.
#include "ui/layer/LayerDraw.h"

#include <gtest/gtest.h>

#include "LayerTestSupport.h"
#include "ui/layer/FontManager.h"
#include "ui/layer/Image.h"
#include "ui/layer/ResInitializer.h"
#include "ui/layer/ResourceManager.h"

namespace {

constexpr int kButtonImage = 237;  // 474 x 45, three frames
constexpr int kProgressTrack = 247;  // 309 x 6
constexpr int kDialogBackground = 244;  // 381 x 183

// Both edges are exclusive: (29, 24) is filled while (30, 24) and (10, 25) stay 0. The COLORREF
// lands as 0xAARRGGBB in the surface.
TEST(LayerDraw, FillWritesPremultipliedColourInsideTheRectangleOnly)
{
    CDibSurface surface(40, 30);
    const RECT rect{10, 5, 30, 25};
    FillRectAlpha(surface.DC(), rect, RGB(0x20, 0x80, 0xF0), 255);
    EXPECT_EQ(surface.Pixel(10, 5), 0xFF2080F0u);
    EXPECT_EQ(surface.Pixel(29, 24), 0xFF2080F0u);
    EXPECT_EQ(surface.Pixel(9, 5), 0u);
    EXPECT_EQ(surface.Pixel(30, 24), 0u);
    EXPECT_EQ(surface.Pixel(10, 25), 0u);

    FillRectAlpha(surface.DC(), rect, RGB(0x20, 0x80, 0xF0), kControlAlpha);
    // Taking 254 as the alpha, each channel scales as (c * 254 + 127) / 255, so 0x80 gives 0x7F
    // and 0xF0 gives 0xEF, within one per channel.
    EXPECT_TRUE(Near(surface.Pixel(15, 15), Premultiplied(254, 0x20, 0x80, 0xF0)))
        << std::hex << surface.Pixel(15, 15);
    FillRectAlpha(nullptr, rect, 0, 255);  // nothing to draw into
}

TEST(LayerDraw, FramesAreChosenByIndexAndAnIndexPastTheLastDrawsFrameZero)
{
    auto image = LoadSkinImage(kButtonImage, 3);
    ASSERT_TRUE(image->IsValid());
    const int w = image->GetFrameWidth();
    const int h = image->GetSize().cy;
    // 474 split into three frames gives 158.
    ASSERT_EQ(w, 158);
    ASSERT_EQ(h, 45);
    // The frames differ, so the comparison tells them apart.
    CDibSurface surface(w, h);
    for (int index : {0, 1, 2, 3, 7}) {
        surface.Clear(0);
        // DrawFrame returns 0 on success; a failing draw returns nonzero, as the missing image
        // shows below.
        EXPECT_EQ(image->DrawFrame(surface.DC(), 0, 0, w, h, index), 0);
        // Indexes 3 and 7 are past the last frame and must draw frame 0.
        const int expected = index > 2 ? 0 : index;
        EXPECT_EQ(MismatchesWithSource(surface, 0, 0, *image, expected * w, 0, w, h), 0) << index;
        for (int other = 0; other < 3; ++other) {
            if (other != expected) {
                // Each other frame must differ somewhere, otherwise a wrong index could pass
                // unnoticed.
                EXPECT_GT(MismatchesWithSource(surface, 0, 0, *image, other * w, 0, w, h), 0) << index;
            }
        }
    }
}

TEST(LayerDraw, AWiderDestinationShowsTheNextFramesPixels)
{
    auto image = LoadSkinImage(kButtonImage, 3);
    const int w = image->GetFrameWidth();
    const int h = image->GetSize().cy;
    CDibSurface surface(w + 20, h);
    // The frame is not scaled: the extra 20 columns come from the first columns of frame 1.
    image->DrawFrame(surface.DC(), 0, 0, w + 20, h, 0);
    EXPECT_EQ(MismatchesWithSource(surface, 0, 0, *image, 0, 0, w + 20, h), 0);
}

TEST(LayerDraw, NineGridKeepsTheCornersAtNaturalSize)
{
    auto image = LoadSkinImage(kDialogBackground, 1);
    ASSERT_TRUE(image->IsValid());
    // The centre leaves 20-pixel borders: 381 - 361 and 183 - 163 are both 20.
    const RECT centre{20, 20, 361, 163};
    CDibSurface surface(500, 260);
    const RECT dest{10, 10, 490, 250};
    DrawNineGrid(surface.DC(), image.get(), dest, centre);
    EXPECT_EQ(MismatchesWithSource(surface, 10, 10, *image, 0, 0, 20, 20), 0);
    // The bottom-right corner ends at the destination's corner (490, 250) and is copied from
    // source (361, 163) unscaled.
    EXPECT_EQ(MismatchesWithSource(surface, 490 - 20, 250 - 20, *image, 361, 163, 20, 20), 0);
    EXPECT_EQ(surface.CountPainted(RECT{0, 0, 500, 10}), 0);
    EXPECT_EQ(surface.CountPainted(RECT{0, 250, 500, 260}), 0);
    DrawNineGrid(surface.DC(), nullptr, dest, centre);  // no image: nothing
}

TEST(LayerDraw, ThreePartPutsTheCapsAtBothEndsAndTilesTheMiddle)
{
    auto image = LoadSkinImage(kProgressTrack, 1);
    ASSERT_TRUE(image->IsValid());
    const int w = image->GetSize().cx;
    const int h = image->GetSize().cy;
    CDibSurface surface(400, 20);
    // The progress track: 308 wide, caps of 3.
    const RECT dest{50, 2, 358, 2 + h};
    // With the last argument FALSE nothing may reach the surface.
    DrawThreePartH(surface.DC(), image.get(), dest, 3, w - 3, FALSE);
    EXPECT_EQ(surface.CountPainted(RECT{0, 0, 400, 20}), 0) << "not asked to draw";

    DrawThreePartH(surface.DC(), image.get(), dest, 3, w - 3, TRUE);
    EXPECT_EQ(MismatchesWithSource(surface, 50, 2, *image, 0, 0, 3, h), 0) << "left cap";
    // 308 wide minus two caps of 3 leaves 302 columns, taken from source columns 3 onward, one
    // short of the source's middle.
    EXPECT_EQ(MismatchesWithSource(surface, 53, 2, *image, 3, 0, 302, h), 0) << "the middle, cut at the end cap";
    EXPECT_EQ(MismatchesWithSource(surface, 355, 2, *image, w - 3, 0, 3, h), 0) << "end cap at the right edge";
    EXPECT_EQ(surface.CountPainted(RECT{358, 0, 400, 20}) + surface.CountPainted(RECT{0, 0, 50, 20}), 0);
    EXPECT_EQ(surface.CountPainted(RECT{50, 2 + h, 358, 20}), 0) << "drawn at the image's own height";

    // A narrow middle is repeated.
    surface.Clear(0);
    // A left cap of 10, a middle of source columns 10..19 and an end cap from column 20 to the
    // right edge.
    DrawThreePartH(surface.DC(), image.get(), dest, 10, 20, TRUE);
    EXPECT_EQ(MismatchesWithSource(surface, 60, 2, *image, 10, 0, 10, h), 0);
    EXPECT_EQ(MismatchesWithSource(surface, 70, 2, *image, 10, 0, 10, h), 0);
    EXPECT_EQ(MismatchesWithSource(surface, 358 - (w - 20), 2, *image, 20, 0, w - 20, h), 0);

    // Equal ends: only the two caps, the middle stays empty.
    surface.Clear(0);
    const RECT wide{50, 2, 400, 2 + h};
    // Both cap boundaries at 3: the end cap is source columns 3 to the end, 306 wide, placed
    // against the right edge at 94.
    DrawThreePartH(surface.DC(), image.get(), wide, 3, 3, TRUE);
    EXPECT_EQ(MismatchesWithSource(surface, 50, 2, *image, 0, 0, 3, h), 0);
    EXPECT_EQ(MismatchesWithSource(surface, 400 - (w - 3), 2, *image, 3, 0, w - 3, h), 0);
    // Columns 53..93 have no middle to draw and must stay empty.
    EXPECT_EQ(surface.CountPainted(RECT{53, 2, 400 - (w - 3), 2 + h}), 0);
}

TEST(LayerDraw, TextStaysInItsRectangleAndLayeredModeIsGreyscale)
{
    Gdiplus::Font font(L"微软雅黑", 18.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    ASSERT_EQ(font.GetLastStatus(), Gdiplus::Ok);
    CDibSurface surface(300, 80);
    const RECT rect{20, 10, 280, 60};
    // Mode 1 is switched back off after the checks so later tests draw in the normal mode.
    SetLayeredTextMode(1);
    DrawTextAlpha(surface.DC(), L"卸载程序已被破坏", rect, &font, RGB(255, 255, 255), 0x1011, kControlAlpha);
    const RECT all{0, 0, 300, 80};
    const int painted = surface.CountPainted(all);
    EXPECT_GT(painted, 100);
    EXPECT_EQ(painted, surface.CountPainted(rect)) << "nothing outside the layout rectangle";
    for (uint32_t pixel : surface.Snapshot()) {
        // Red, green and blue must be equal in every pixel.
        ASSERT_TRUE(Channel(pixel, 0) == Channel(pixel, 8) && Channel(pixel, 8) == Channel(pixel, 16))
            << "colour fringes in layered mode: " << std::hex << pixel;
    }
    SetLayeredTextMode(0);

    surface.Clear(0);
    DrawTextAlpha(surface.DC(), L"确定", rect, &font, RGB(255, 255, 255), 0x1011, 0);
    EXPECT_EQ(surface.CountPainted(all), 0) << "alpha 0 draws nothing";
}

TEST(FontManager, TheFirstFoundFamilyOfThePreferenceWins)
{
    // Each row pairs a mask of found families with the face expected for it; an empty mask expects
    // an empty face.
    const struct
    {
        int found;
        const wchar_t* face;
    } cases[] = {
        {0x3F, L"微软雅黑"},
        {0x3E, L"Microsoft YaHei"},
        {0x3C, L"Microsoft YaHei UI"},
        {0x38, L"宋体"},
        {0x30, L"新細明體"},
        {0x20, L"Tahoma"},
        {0x28, L"宋体"},
        {0x00, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFontManager::ChooseFace(c.found), c.face) << c.found;
}

TEST(FontManager, ThisMachinesFamiliesGiveAFaceThatMeasuresChineseText)
{
    // Depends on the fonts installed on the machine running the test.
    const int found = CFontManager::FindCandidates();
    EXPECT_TRUE(found & CFontManager::kYaHeiChinese) << found;
    EXPECT_FALSE(found & CFontManager::kYaHeiUI) << "no such family here";
    const std::wstring face = CFontManager::ChooseFace(found);
    Gdiplus::Font font(face.c_str(), 18.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    ASSERT_EQ(font.GetLastStatus(), Gdiplus::Ok);
    CDibSurface surface(10, 10);
    Gdiplus::Graphics graphics(surface.DC());
    Gdiplus::RectF one;
    Gdiplus::RectF two;
    graphics.MeasureString(L"确", -1, &font, Gdiplus::PointF(0, 0), &one);
    graphics.MeasureString(L"确定确定", -1, &font, Gdiplus::PointF(0, 0), &two);
    EXPECT_GT(one.Width, 10.0f);
    // Four characters must measure more than three times one, so the face really lays out this
    // text.
    EXPECT_GT(two.Width, one.Width * 3.0f);
}

TEST(ResourceManager, IdsAreTakenOnceAndUnknownIdsGiveNothing)
{
    // The manager is a process-wide singleton; the Clear at the end keeps these ids from reaching
    // other tests.
    CResourceManager& resources = CResourceManager::Instance();
    ASSERT_TRUE(resources.AddImage(9001, kButtonImage, 3));
    // A duplicate id is refused and the first entry is kept.
    EXPECT_FALSE(resources.AddImage(9001, kProgressTrack, 1)) << "the first entry stays";
    CImage* image = resources.GetImage(9001, SkinModule());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize().cx, 474);
    EXPECT_EQ(image->GetFrameCount(), 3);
    // The image is created on its first request and the same pointer is returned afterwards.
    EXPECT_EQ(resources.GetImage(9001, SkinModule()), image) << "created once";
    EXPECT_EQ(resources.GetImage(-1), nullptr);
    EXPECT_EQ(resources.GetImage(9999), nullptr);

    // The id is accepted at registration; only the decode fails, giving an invalid image whose
    // draw reports failure.
    ASSERT_TRUE(resources.AddImage(9002, 4242, 1));
    CImage* missing = resources.GetImage(9002, SkinModule());
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsValid());
    CDibSurface surface(8, 8);
    EXPECT_NE(missing->DrawFrame(surface.DC(), 0, 0, 8, 8, 0), 0);

    ASSERT_TRUE(resources.AddFont(9003, L"", 12, 0));
    EXPECT_NE(resources.GetFont(9003), nullptr) << "an empty face falls back to a generic family";
    EXPECT_EQ(resources.GetFont(-1), nullptr);
    ASSERT_TRUE(resources.AddCursor(9004, IDC_HAND, TRUE));
    EXPECT_EQ(resources.GetCursor(9004), ::LoadCursorW(nullptr, IDC_HAND));
    // Cursors refuse a duplicate id just like images.
    EXPECT_FALSE(resources.AddCursor(9004, IDC_ARROW, TRUE));
    resources.Clear();
    EXPECT_EQ(resources.GetImage(9001, SkinModule()), nullptr);
}

TEST(ResInitializer, EveryRegisteredSkinImageLoadsWithWholeFrames)
{
    CFontManager::Instance().Init();
    ResInitializer::Instance().Register();
    CResourceManager& resources = CResourceManager::Instance();
    int loaded = 0;
    // Scans the registered id range and counts ids that resolve; gaps simply give nothing.
    for (int id = 237; id <= 323; ++id) {
        CImage* image = resources.GetImage(id, SkinModule());
        if (!image)
            continue;
        ++loaded;
        EXPECT_TRUE(image->IsValid()) << id;
    }
    const struct
    {
        int id;
        LONG cx;
        LONG cy;
        int frameWidth;
    } known[] = {{244, 381, 183, 381}, {305, 450, 491, 450}, {263, 7700, 154, 154}, {267, 2200, 110, 110}, {239, 144, 18, 18}};
    for (const auto& k : known) {
        CImage* image = resources.GetImage(k.id, SkinModule());
        ASSERT_NE(image, nullptr) << k.id;
        EXPECT_EQ(image->GetSize().cx, k.cx) << k.id;
        EXPECT_EQ(image->GetSize().cy, k.cy) << k.id;
        EXPECT_EQ(image->GetFrameWidth(), k.frameWidth) << k.id;
    }
    EXPECT_EQ(loaded, ResInitializer::ImageCount());
    EXPECT_EQ(loaded, 47);
    for (int id = 1001; id <= 1013; ++id)
        EXPECT_NE(resources.GetFont(id), nullptr) << id;
    EXPECT_EQ(resources.GetCursor(ResInitializer::kHandCursorId), ::LoadCursorW(nullptr, IDC_HAND));
    // Release empties the manager, so a registered id resolves to nothing afterwards.
    ResInitializer::Instance().Release();
    EXPECT_EQ(resources.GetImage(237, SkinModule()), nullptr);
}

}  // namespace
