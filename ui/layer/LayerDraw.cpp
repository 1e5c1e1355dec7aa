/*
 * Drawing helpers for the layered controls. Each public routine wraps the DC in its own GDI+
 * Graphics object and draws with an explicit alpha. ToColor and BuildFormat turn the controls'
 * COLORREF values and kText flags into GDI+ colours and string formats. DrawNineGrid and
 * DrawThreePartH describe their output as Piece records, each a source rectangle stretched over a
 * destination rectangle. The file-level text mode is set through SetLayeredTextMode and read by
 * DrawTextAlpha each time it draws.
 */
#include "ui/layer/LayerDraw.h"

#include "app/Handles.h"
#include "ui/layer/GdiplusApi.h"
#include "ui/layer/Image.h"

namespace {

// Process-wide text mode, read on every DrawTextAlpha call. Zero leaves the Graphics object's
// default text rendering.
int g_layeredTextMode = 0;

// COLORREF keeps red in its low byte, so the channels are pulled out one by one. For example,
// RGB(255, 0, 0) with alpha 128 becomes ARGB(128, 255, 0, 0).
Gdiplus::Color ToColor(COLORREF color, BYTE alpha)
{
    return Gdiplus::Color(alpha, GetRValue(color), GetGValue(color), GetBValue(color));
}

Gdiplus::REAL F(LONG value)
{
    return static_cast<Gdiplus::REAL>(value);
}

// Vertical centring wins over kTextBottom, and horizontal centring wins over kTextRight. When
// neither is set, text goes to the near (top or left) edge. For the label default kTextNoWrap |
// kTextVCenter this gives centred lines, near alignment and NoWrap.
void BuildFormat(Gdiplus::StringFormat& format, unsigned flags)
{
    if (flags & kTextVCenter)
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    else if (flags & kTextBottom)
        format.SetLineAlignment(Gdiplus::StringAlignmentFar);
    else
        format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    if (flags & kTextHCenter)
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
    else if (flags & kTextRight)
        format.SetAlignment(Gdiplus::StringAlignmentFar);
    else
        format.SetAlignment(Gdiplus::StringAlignmentNear);
    // With neither ellipsis flag set, the StringFormat keeps its own default trimming.
    if (flags & kTextEllipsis)
        format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    else if (flags & kTextWordEllipsis)
        format.SetTrimming(Gdiplus::StringTrimmingEllipsisWord);
    // The format flags are replaced as a whole, so only NoWrap and NoClip can end up set.
    INT formatFlags = 0;
    if (flags & kTextNoWrap)
        formatFlags |= Gdiplus::StringFormatFlagsNoWrap;
    if (flags & kTextNoClip)
        formatFlags |= Gdiplus::StringFormatFlagsNoClip;
    format.SetFormatFlags(formatFlags);
}

// One piece of an image, stretched from its source to its destination.
struct Piece
{
    LONG x, y, cx, cy;
    LONG srcX, srcY, srcCx, srcCy;
};

// The source rectangle is given in image pixels (UnitPixel). GDI+ scales it to fit the
// destination, so a piece whose source and destination sizes match is copied unscaled.
void DrawPieces(HDC dc, CImage* image, const Piece* pieces, size_t count)
{
    Gdiplus::Graphics graphics(dc);
    for (size_t i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        graphics.DrawImage(image->GetBitmap(), Gdiplus::RectF(F(p.x), F(p.y), F(p.cx), F(p.cy)), F(p.srcX),
                           F(p.srcY), F(p.srcCx), F(p.srcCy), Gdiplus::UnitPixel);
    }
}

}  // namespace

// The rectangle is filled at its own width and height. The alpha travels in the brush colour, so
// the fill blends with what is already in the DC.
void FillRectAlpha(HDC dc, const RECT& rect, COLORREF color, BYTE alpha)
{
    if (!dc)
        return;
    Gdiplus::Graphics graphics(dc);
    Gdiplus::SolidBrush brush(ToColor(color, alpha));
    graphics.FillRectangle(&brush, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                           static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
}

void DrawTextAlpha(HDC dc, const std::wstring& text, const RECT& rect, Gdiplus::Font* font, COLORREF color,
                   unsigned format, BYTE alpha)
{
    // Fully transparent text would not show, so it is skipped before any GDI+ object is made.
    if (!dc || !font || alpha == 0)
        return;
    Gdiplus::Graphics graphics(dc);
    // Only a non-zero mode forces greyscale anti-aliasing. Otherwise the hint is left as the
    // Graphics object sets it.
    if (g_layeredTextMode)
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::StringFormat stringFormat(0, LANG_NEUTRAL);
    BuildFormat(stringFormat, format);
    Gdiplus::SolidBrush brush(ToColor(color, alpha));
    Gdiplus::RectF layout(F(rect.left), F(rect.top), F(rect.right - rect.left), F(rect.bottom - rect.top));
    // Text is cut at the layout rectangle unless asked not to be; Wine's GDI+ would let wrapped
    // lines run below it.
    if (!(format & kTextNoClip))
        graphics.SetClip(layout, Gdiplus::CombineModeIntersect);
    // A length of -1 draws the string up to its terminating null.
    graphics.DrawString(text.c_str(), -1, font, layout, &stringFormat, &brush);
}

void SetLayeredTextMode(int mode)
{
    g_layeredTextMode = mode;
}

int GetLayeredTextMode()
{
    return g_layeredTextMode;
}

// The centre rectangle splits the image into fixed corners, edges stretched along one axis, and a
// middle stretched along both. Example: a 30x30 image with centre {10,10,20,20} over dest
// {0,0,100,50}. The corners stay 10x10 at the four dest corners. The top edge is stretched from 10
// to 80 pixels wide. The middle 10x10 becomes 80x30.
void DrawNineGrid(HDC dc, CImage* image, const RECT& dest, const RECT& centre)
{
    if (!dc || !image || !image->IsValid())
        return;
    const LONG w = image->GetSize().cx;
    const LONG h = image->GetSize().cy;
    const LONG left = centre.left;
    const LONG top = centre.top;
    // r and b are the widths of the right column and bottom row measured from the image's far
    // edges. mw and mh are the size of the centre in image pixels.
    const LONG r = w - centre.right;
    const LONG b = h - centre.bottom;
    const LONG mw = centre.right - centre.left;
    const LONG mh = centre.bottom - centre.top;
    const LONG dw = dest.right - dest.left;
    const LONG dh = dest.bottom - dest.top;
    // The middle piece comes last, after the four corners and four edges.
    const Piece pieces[] = {
        {dest.left, dest.top, left, top, 0, 0, left, top},
        {dest.right - r, dest.top, r, top, centre.right, 0, r, top},
        {dest.left + left, dest.top, dw - r - left, top, left, 0, mw, top},
        {dest.left, dest.top + top, left, dh - top - b, 0, top, left, mh},
        {dest.right - r, dest.top + top, r, dh - top - b, centre.right, top, r, mh},
        {dest.left, dest.bottom - b, left, b, 0, centre.bottom, left, b},
        {dest.right - r, dest.bottom - b, r, b, centre.right, centre.bottom, r, b},
        {dest.left + left, dest.bottom - b, dw - r - left, b, left, centre.bottom, mw, b},
        {dest.left + left, dest.top + top, dw - r - left, dh - b - top, left, top, mw, mh},
    };
    DrawPieces(dc, image, pieces, sizeof(pieces) / sizeof(pieces[0]));
}

// Example: a 40-pixel-wide image with from=10 and to=30, over dest left 0 and right 100. The left
// cap fills 0..10, and limit is 90. Tiles of 20 start at 10, 30, 50 and 70; the last ends exactly
// at 90. The end cap fills 90..100.
void DrawThreePartH(HDC dc, CImage* image, const RECT& dest, int from, int to, BOOL draw)
{
    // A FALSE draw argument makes the call draw nothing at all.
    if (!draw || !dc || !image || !image->IsValid())
        return;
    const LONG w = image->GetSize().cx;
    const LONG h = image->GetSize().cy;
    Gdiplus::Graphics graphics(dc);
    auto drawPiece = [&](const Piece& p) {
        graphics.DrawImage(image->GetBitmap(), Gdiplus::RectF(F(p.x), F(p.y), F(p.cx), F(p.cy)), F(p.srcX),
                           F(p.srcY), F(p.srcCx), F(p.srcCy), Gdiplus::UnitPixel);
    };
    drawPiece({dest.left, dest.top, from, h, 0, 0, from, h});
    const LONG endWidth = w - to;
    const LONG limit = dest.right - endWidth;
    // A zero or negative tile width skips the middle, leaving only the two caps.
    const LONG tile = to - from;
    if (tile > 0) {
        for (LONG x = dest.left + from; x < limit; x += tile) {
            // The last tile is cut to the room left before the end cap. With limit 85, the tile at
            // x=70 is 15 wide and uses only the first 15 source pixels of the strip.
            LONG piece = x + tile > limit ? limit - x : tile;
            drawPiece({x, dest.top, piece, h, from, 0, piece, h});
        }
    }
    // The end cap closes the destination at its right edge, at its natural width.
    drawPiece({limit, dest.top, endWidth, h, to, 0, endWidth, h});
}

// The bitmap's size is read with GetObjectW, and its pixels are copied with SRCCOPY, without
// blending. FALSE comes back when the DC or bitmap is null, the size cannot be read, or no memory
// DC can be made. Otherwise the BitBlt result is returned.
BOOL BlitBitmap(HDC target, int x, int y, HBITMAP bitmap)
{
    if (!target || !bitmap)
        return FALSE;
    BITMAP info{};
    if (!::GetObjectW(bitmap, sizeof(info), &info))
        return FALSE;
    CUniqueMemoryDC source(::CreateCompatibleDC(target));
    if (!source)
        return FALSE;
    CSelection selection(source.get(), bitmap);
    return ::BitBlt(target, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
}
