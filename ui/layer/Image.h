#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace Gdiplus {
class Bitmap;
}

// A decoded skin image made of equal-width frames laid side by side.
class CImage
{
public:
    explicit CImage(int frames = 1);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Decodes the resource (module null: the program); true when the image is valid.
    BOOL LoadFromResource(int resourceId, HMODULE module, const std::wstring& type);

    void SetFrameCount(int frames) { m_nFrames = frames; }
    int GetFrameCount() const { return m_nFrames > 0 ? m_nFrames : 1; }
    SIZE GetSize() const { return m_size; }
    int GetFrameWidth() const { return m_size.cx / GetFrameCount(); }
    BOOL IsValid() const { return m_pBitmap && m_size.cx > 0 && m_size.cy > 0; }
    Gdiplus::Bitmap* GetBitmap() const { return m_pBitmap.get(); }

    // Frame index (beyond the last: frame 0) at (x, y): the source is cx wide from the frame's
    // left edge and the whole image high, stretched to cy. Returns a GDI+ status (0 = drawn).
    int DrawFrame(HDC dc, int x, int y, int cx, int cy, int index) const;
    // The source rectangle into the destination rectangle.
    void DrawPart(HDC dc, int x, int y, int cx, int cy, int srcX, int srcY, int srcCx, int srcCy) const;

private:
    void Unload();

    std::unique_ptr<Gdiplus::Bitmap> m_pBitmap;
    SIZE m_size{0, 0};
    int m_nFrames = 1;
};
