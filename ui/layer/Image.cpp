#include "ui/layer/Image.h"

#include <cstring>

#include "app/ComPtr.h"
#include "ui/layer/GdiplusApi.h"

namespace {

constexpr int kInvalidParameter = Gdiplus::InvalidParameter;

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
    if (index > GetFrameCount() - 1 || index < 0)
        index = 0;
    Gdiplus::Graphics graphics(dc);
    Gdiplus::RectF dest(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y), static_cast<Gdiplus::REAL>(cx),
                        static_cast<Gdiplus::REAL>(cy));
    return graphics.DrawImage(m_pBitmap.get(), dest, static_cast<Gdiplus::REAL>(index * GetFrameWidth()), 0.0f,
                              static_cast<Gdiplus::REAL>(cx), static_cast<Gdiplus::REAL>(m_size.cy),
                              Gdiplus::UnitPixel);
}

void CImage::DrawPart(HDC dc, int x, int y, int cx, int cy, int srcX, int srcY, int srcCx, int srcCy) const
{
    if (!dc || !IsValid())
        return;
    Gdiplus::Graphics graphics(dc);
    Gdiplus::RectF dest(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y), static_cast<Gdiplus::REAL>(cx),
                        static_cast<Gdiplus::REAL>(cy));
    graphics.DrawImage(m_pBitmap.get(), dest, static_cast<Gdiplus::REAL>(srcX), static_cast<Gdiplus::REAL>(srcY),
                       static_cast<Gdiplus::REAL>(srcCx), static_cast<Gdiplus::REAL>(srcCy), Gdiplus::UnitPixel);
}
