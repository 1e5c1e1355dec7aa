/*
 * CImage holds a GDI+ bitmap decoded from a copy of a module resource, together with its size.
 * DrawFrame treats the image as frames laid side by side and draws one of them, while DrawPart
 * draws any source rectangle. Both go through DrawImagePart, which clips unscaled copies to the
 * DC's clip box.
 */
#include "ui/layer/Image.h"

#include <cstring>

#include "app/ComPtr.h"
#include "ui/layer/GdiplusApi.h"

namespace {

constexpr int kInvalidParameter = Gdiplus::InvalidParameter;

// Draws the source rectangle into the destination. A copy at natural size is cut down to the DC's
// clip box first: clipped partial redraws then cost only what they show.
Gdiplus::Status DrawImagePart(HDC dc, Gdiplus::Bitmap* bitmap, int x, int y, int cx, int cy, int srcX, int srcY,
                              int srcCx, int srcCy)
{
    // Only an unscaled copy is clipped, because there the destination and source offsets match one
    // to one.
    if (cx == srcCx && cy == srcCy) {
        RECT clip;
        const int kind = ::GetClipBox(dc, &clip);
        if (kind == NULLREGION)
            return Gdiplus::Ok;
        RECT dest{x, y, x + cx, y + cy};
        RECT shown;
        if (kind != ERROR && ::IntersectRect(&shown, &dest, &clip)) {
            // Example: a destination at x 10 with cx 100 and a clip from 50 to 80 gives shown 50
            // to 80, so srcX grows by 40 and cx becomes 30.
            srcX += shown.left - x;
            srcY += shown.top - y;
            x = shown.left;
            y = shown.top;
            cx = srcCx = shown.right - shown.left;
            cy = srcCy = shown.bottom - shown.top;
        } else if (kind != ERROR) {
            return Gdiplus::Ok;
        }
    }
    Gdiplus::Graphics graphics(dc);
    const Gdiplus::RectF target(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y),
                                static_cast<Gdiplus::REAL>(cx), static_cast<Gdiplus::REAL>(cy));
    return graphics.DrawImage(bitmap, target, static_cast<Gdiplus::REAL>(srcX), static_cast<Gdiplus::REAL>(srcY),
                              static_cast<Gdiplus::REAL>(srcCx), static_cast<Gdiplus::REAL>(srcCy), Gdiplus::UnitPixel);
}

}  // namespace

CImage::CImage(int frames) : m_nFrames(frames) {}

CImage::~CImage() = default;

void CImage::Unload()
{
    m_pBitmap.reset();
    m_size = SIZE{0, 0};
}

BOOL CImage::LoadFromResource(int resourceId, HMODULE module, const std::wstring& type)
{
    // Unloading first means any failure below leaves the image empty.
    Unload();
    if (!module)
        module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId), type.c_str());
    if (!resource)
        return FALSE;
    DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return FALSE;
    // GMEM_FIXED makes the handle the block's address, so memcpy writes through it.
    HGLOBAL copy = ::GlobalAlloc(GMEM_FIXED, size);
    if (!copy)
        return FALSE;
    std::memcpy(copy, bytes, size);
    // The stream frees the block when its last reference goes.
    CComPtrT<IStream> stream;
    if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, stream.put())) || !stream) {
        ::GlobalFree(copy);
        return FALSE;
    }
    std::unique_ptr<Gdiplus::Bitmap> bitmap(new Gdiplus::Bitmap(stream.get(), FALSE));
    if (bitmap->GetLastStatus() != Gdiplus::Ok)
        return FALSE;
    m_size = SIZE{static_cast<LONG>(bitmap->GetWidth()), static_cast<LONG>(bitmap->GetHeight())};
    m_pBitmap = std::move(bitmap);
    return IsValid();
}

int CImage::DrawFrame(HDC dc, int x, int y, int cx, int cy, int index) const
{
    if (!dc || !IsValid())
        return kInvalidParameter;
    // An out-of-range index draws frame 0; for example, index 3 of three frames starts at source x
    // 0.
    if (index > GetFrameCount() - 1 || index < 0)
        index = 0;
    // The source takes the frame index times the frame width as x and the full image height, so
    // the clipping path applies only when cy equals that height.
    return DrawImagePart(dc, m_pBitmap.get(), x, y, cx, cy, index * GetFrameWidth(), 0, cx, m_size.cy);
}

void CImage::DrawPart(HDC dc, int x, int y, int cx, int cy, int srcX, int srcY, int srcCx, int srcCy) const
{
    if (!dc || !IsValid())
        return;
    DrawImagePart(dc, m_pBitmap.get(), x, y, cx, cy, srcX, srcY, srcCx, srcCy);
}
