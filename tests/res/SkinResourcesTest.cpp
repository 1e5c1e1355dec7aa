// The skin images inside the shipped Uninstall.exe: every PNG resource in Simplified Chinese,
// decodable, of its size, with its frames distinct, one-shot animations that end on their still
// image, and window backgrounds that let clicks through around their cards.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Resources are looked up in this language only; FindResourceExW fails for an image stored under
// another language.
const WORD kSkinLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// width is the whole strip, with frames side by side, each width / frames wide; for example 237 is
// 474 / 3 = 158 pixels per frame at 45 high.
struct SkinImage
{
    int id;
    int width;
    int height;
    int frames;
};

// Lists every PNG resource expected. The first test also requires the module's PNG count to equal
// this table's length, so an extra or missing image fails.
const SkinImage kSkin[] = {
    {237, 474, 45, 3},   {238, 63, 18, 3},    {239, 144, 18, 8},   {240, 112, 14, 8},   {241, 357, 33, 3},
    {242, 288, 32, 3},   {244, 381, 183, 1},  {245, 160, 20, 8},   {246, 10, 30, 1},    {247, 309, 6, 1},
    {248, 489, 10, 1},   {252, 60, 60, 1},    {254, 542, 384, 3},  {255, 288, 32, 3},   {257, 542, 384, 1},
    {258, 542, 280, 1},  {259, 542, 468, 1},  {260, 542, 384, 3},  {261, 108, 108, 1},  {262, 128, 16, 8},
    {263, 7700, 154, 50}, {264, 108, 108, 1}, {265, 1760, 110, 16}, {266, 110, 110, 1}, {267, 2200, 110, 20},
    {268, 110, 110, 1},  {300, 542, 302, 1},  {301, 63, 18, 3},    {302, 63, 18, 3},    {304, 474, 45, 3},
    {305, 450, 491, 1},  {306, 542, 384, 1},  {307, 288, 32, 3},   {308, 1728, 106, 8}, {309, 1600, 108, 8},
    {310, 1600, 108, 8}, {311, 1728, 106, 8}, {312, 79, 84, 1},    {313, 404, 264, 1},  {314, 543, 416, 1},
    {315, 479, 223, 1},  {316, 69, 23, 3},    {319, 540, 341, 1},  {320, 96, 96, 1},    {321, 85, 80, 1},
    {322, 542, 468, 1},  {323, 288, 32, 3},
};

// A decoded image's pixels as 32-bit ARGB, row by row.
struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<UINT32> argb;

    // Row-major index y * width + x with no bounds check; callers stay within width and height.
    UINT32 At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
    BYTE AlphaAt(int x, int y) const { return static_cast<BYTE>(At(x, y) >> 24); }
};

// EnumResourceNamesW callback. count carries an int* through the LONG_PTR, and returning TRUE
// continues the enumeration, so every name is counted.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

class SkinResources : public ::testing::Test
{
protected:
    // GDI+ is started once for the suite, before any Decode; TearDownTestSuite shuts it down only
    // if a token was obtained, then clears it.
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&s_gdiplusToken, &input, nullptr), Gdiplus::Ok);
    }

    static void TearDownTestSuite()
    {
        if (s_gdiplusToken)
            Gdiplus::GdiplusShutdown(s_gdiplusToken);
        s_gdiplusToken = 0;
    }

    void SetUp() override
    {
        // As a data file and image resource, Uninstall.exe is mapped without running any of its
        // code; only its resources are read.
        m_module.reset(::LoadLibraryExW(BuildPath(L"bin\\Uninstall.exe").c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(m_module) << ::GetLastError();
    }

    // The bytes of PNG resource id in the skin's language, empty when it is missing.
    std::string ResourceBytes(int id) const
    {
        HRSRC resource = ::FindResourceExW(m_module.get(), L"PNG", MAKEINTRESOURCEW(id), kSkinLanguage);
        if (!resource)
            return {};
        // The bytes are copied out of the locked resource into the string, so the result does not
        // point into m_module.
        const void* data = ::LockResource(::LoadResource(m_module.get(), resource));
        return data ? std::string(static_cast<const char*>(data), ::SizeofResource(m_module.get(), resource))
                    : std::string();
    }

    // Copies the bytes into movable global memory because CreateStreamOnHGlobal needs an HGLOBAL;
    // FALSE there keeps ownership with memory. Locals are destroyed in reverse order: bitmap, then
    // stream, then memory, so the memory outlives both users.
    static bool Decode(const std::string& bytes, Pixels& pixels)
    {
        CUniqueResource<GlobalMemoryTraits> memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
        if (!memory)
            return false;
        void* target = ::GlobalLock(memory.get());
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(target));
        ::GlobalUnlock(memory.get());
        IStream* raw = nullptr;
        if (FAILED(::CreateStreamOnHGlobal(memory.get(), FALSE, &raw)))
            return false;
        std::unique_ptr<IStream, void (*)(IStream*)> stream(raw, [](IStream* s) { s->Release(); });
        std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream.get(), FALSE));
        if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
            return false;
        pixels.width = static_cast<int>(bitmap->GetWidth());
        pixels.height = static_cast<int>(bitmap->GetHeight());
        pixels.argb.assign(static_cast<size_t>(pixels.width) * pixels.height, 0);
        Gdiplus::Rect all(0, 0, pixels.width, pixels.height);
        Gdiplus::BitmapData data{};
        data.Width = pixels.width;
        data.Height = pixels.height;
        data.Stride = pixels.width * 4;
        data.PixelFormat = PixelFormat32bppARGB;
        data.Scan0 = pixels.argb.data();
        // With ImageLockModeUserInputBuf, GDI+ fills the caller's buffer described by Stride and
        // Scan0, converting every pixel to 32-bit ARGB straight into argb.
        if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppARGB, &data) != Gdiplus::Ok)
            return false;
        return bitmap->UnlockBits(&data) == Gdiplus::Ok;
    }

    // Frame k starts at x = k * frameWidth; the comparison runs over the full height and stops at
    // the first differing pixel. For example, frame 2 of image 237 starts at x 316.
    static bool FramesEqual(const Pixels& pixels, int frameWidth, int a, int b)
    {
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < frameWidth; ++x)
                if (pixels.At(a * frameWidth + x, y) != pixels.At(b * frameWidth + x, y))
                    return false;
        return true;
    }

    // Traits for CUniqueResource: nullptr is the empty value, and close frees it with GlobalFree.
    struct GlobalMemoryTraits
    {
        using type = HGLOBAL;
        static type invalid() { return nullptr; }
        static void close(type value) { ::GlobalFree(value); }
    };

    static ULONG_PTR s_gdiplusToken;
    CUniqueModule m_module;
};

ULONG_PTR SkinResources::s_gdiplusToken = 0;

TEST_F(SkinResources, EveryImageIsAPngOfItsSizeWithDistinctFrames)
{
    int count = 0;
    ::EnumResourceNamesW(m_module.get(), L"PNG", CountName, reinterpret_cast<LONG_PTR>(&count));
    EXPECT_EQ(count, static_cast<int>(std::size(kSkin)));

    for (const SkinImage& image : kSkin) {
        SCOPED_TRACE(image.id);
        std::string bytes = ResourceBytes(image.id);
        // More than 8 bytes are needed before comparing the 8-byte PNG signature.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        Pixels pixels;
        ASSERT_TRUE(Decode(bytes, pixels));
        EXPECT_EQ(pixels.width, image.width);
        EXPECT_EQ(pixels.height, image.height);
        // Every state or animation step shows something different from the one before it.
        int frameWidth = image.width / image.frames;
        for (int frame = 1; frame < image.frames; ++frame)
            EXPECT_FALSE(FramesEqual(pixels, frameWidth, frame - 1, frame)) << "frame " << frame;
    }
}

// A one-shot animation hands over to its still image when it stops: the still is its last frame, so
// nothing jumps.
TEST_F(SkinResources, OneShotAnimationsEndOnTheirStillImage)
{
    struct Pair
    {
        int strip;
        int still;
    };
    for (Pair pair : {Pair{267, 268}, Pair{265, 266}}) {
        SCOPED_TRACE(pair.strip);
        Pixels strip;
        Pixels still;
        ASSERT_TRUE(Decode(ResourceBytes(pair.strip), strip));
        ASSERT_TRUE(Decode(ResourceBytes(pair.still), still));
        ASSERT_EQ(strip.height, still.height);
        // The strip must be a whole number of stills wide, for example 2200 / 110 = 20 frames.
        // last = 2200 − 110 = 2090 is where its final frame starts.
        ASSERT_EQ(strip.width % still.width, 0);
        int last = strip.width - still.width;
        int differing = 0;
        for (int y = 0; y < still.height; ++y)
            for (int x = 0; x < still.width; ++x)
                differing += strip.At(last + x, y) != still.At(x, y);
        // Any differing pixel counts, so the final frame must match the still exactly.
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(SkinResources, WindowBackgroundsAreOpaqueCardsWithClickThroughCorners)
{
    // By kSkin, 305 is 450 × 491 and 244 is 381 × 183.
    for (int id : {305, 244}) {
        SCOPED_TRACE(id);
        Pixels pixels;
        ASSERT_TRUE(Decode(ResourceBytes(id), pixels));
        int right = pixels.width - 1;
        int bottom = pixels.height - 1;
        EXPECT_EQ(pixels.AlphaAt(0, 0), 0);
        EXPECT_EQ(pixels.AlphaAt(right, 0), 0);
        EXPECT_EQ(pixels.AlphaAt(0, bottom), 0);
        EXPECT_EQ(pixels.AlphaAt(right, bottom), 0);
        EXPECT_EQ(pixels.AlphaAt(pixels.width / 2, pixels.height / 2), 255);
        // The card's own corner is rounded: a few pixels in from the image's corner it is still clear.
        EXPECT_EQ(pixels.AlphaAt(4, 4), 0);
        EXPECT_EQ(pixels.AlphaAt(right - 4, bottom - 4), 0);
    }
}

// The message box's template: an extended dialog of the skin's language, a captionless pop-up with
// a system menu (for Alt+F4) and the shell font, without controls.
TEST_F(SkinResources, TheMessageBoxTemplateIsAnEmptyCaptionlessPopUp)
{
    HRSRC resource = ::FindResourceExW(m_module.get(), RT_DIALOG, MAKEINTRESOURCEW(249), kSkinLanguage);
    ASSERT_NE(resource, nullptr);
    const auto* words = static_cast<const WORD*>(::LockResource(::LoadResource(m_module.get(), resource)));
    ASSERT_NE(words, nullptr);
    ASSERT_GE(::SizeofResource(m_module.get(), resource), 26u);
    // Extended template layout: dlgVer and signature, then helpID (words 2–3), exStyle (4–5),
    // style (6–7), cDlgItems (8), x, y, cx, cy (9–12), then the menu, class and title, each a
    // single 0 word when empty.
    EXPECT_EQ(words[0], 1) << "version";
    EXPECT_EQ(words[1], 0xFFFF) << "extended template";
    DWORD exStyle = 0;
    DWORD style = 0;
    // memcpy reads each DWORD without depending on its alignment or breaking aliasing rules.
    std::memcpy(&exStyle, words + 4, sizeof(exStyle));
    std::memcpy(&style, words + 6, sizeof(style));
    EXPECT_EQ(style, 0x80080048u);
    EXPECT_EQ(exStyle, 0u);
    EXPECT_EQ(words[8], 0) << "no controls";
    EXPECT_EQ(words[11], 316) << "width in dialog units";
    EXPECT_EQ(words[12], 183);
    EXPECT_EQ(words[13], 0) << "no menu";
    EXPECT_EQ(words[14], 0) << "the dialog class";
    EXPECT_EQ(words[15], 0) << "no title";
}

}  // namespace
