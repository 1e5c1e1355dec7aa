#pragma once

// The drawing routines every control uses. Each draws into the DC with alpha through a GDI+
// graphics object of its own; a null DC or image draws nothing. Colours are COLORREF (0x00BBGGRR)
// with the alpha given apart.
#include <windows.h>

#include <string>

namespace Gdiplus {
class Font;
}
class CImage;

// Text format flags of the controls.
constexpr unsigned kTextVCenter = 0x0001;
constexpr unsigned kTextBottom = 0x0002;
constexpr unsigned kTextHCenter = 0x0010;
constexpr unsigned kTextRight = 0x0020;
constexpr unsigned kTextEllipsis = 0x0100;
constexpr unsigned kTextWordEllipsis = 0x0200;
constexpr unsigned kTextNoClip = 0x0400;
constexpr unsigned kTextNoWrap = 0x1000;

// The alpha every control draws with.
constexpr BYTE kControlAlpha = 254;

void FillRectAlpha(HDC dc, const RECT& rect, COLORREF color, BYTE alpha);
void DrawTextAlpha(HDC dc, const std::wstring& text, const RECT& rect, Gdiplus::Font* font, COLORREF color,
                   unsigned format, BYTE alpha);

// Process-wide: non-zero renders text with greyscale anti-aliasing, 0 with the system's setting.
void SetLayeredTextMode(int mode);
int GetLayeredTextMode();

// Stretches the image's nine pieces around centre (image pixels) over dest.
void DrawNineGrid(HDC dc, CImage* image, const RECT& dest, const RECT& centre);
// The image's left cap [0, from) at the left edge, its end cap [to, width) at the right edge, and
// its middle [from, to) tiled between them; all at the image's own height.
void DrawThreePartH(HDC dc, CImage* image, const RECT& dest, int from, int to, BOOL draw);

// Copies the whole bitmap, at its own size, to (x, y) of target.
BOOL BlitBitmap(HDC target, int x, int y, HBITMAP bitmap);
