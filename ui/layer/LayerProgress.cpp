/*
 * Progress bar. The setters store range and position and invalidate only when the value changes
 * and a redraw is asked for. Paint draws the background, then derives a fill width and a
 * percentage from pos / range. kNoColor marks an unset background or fill colour.
 */
#include "ui/layer/LayerProgress.h"

#include <cwchar>

#include "ui/layer/Image.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

namespace {

// All bits set is the marker for "no colour chosen". An RGB value leaves its high byte zero, so no
// real colour matches it.
constexpr COLORREF kNoColor = static_cast<COLORREF>(-1);
constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

CLayerProgress::CLayerProgress() : CLayerControlBase(CTRL_PROGRESS) {}

void CLayerProgress::SetRange(unsigned long long range, BOOL redraw)
{
    if (range == m_nRange)
        return;
    m_nRange = range;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerProgress::SetPos(unsigned long long pos, BOOL redraw)
{
    if (pos == m_nPos)
        return;
    m_nPos = pos;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerProgress::SetBkImage(CImage* image, int from, int to)
{
    m_pBkImage = image;
    m_nBkFrom = from;
    m_nBkTo = to;
}

void CLayerProgress::Paint(HDC dc)
{
    // Without an image, the background is a fill of the chosen colour, or white when none was set.
    if (m_pBkImage)
        DrawThreePartH(dc, m_pBkImage, m_rc, m_nBkFrom, m_nBkTo, TRUE);
    else
        FillRectAlpha(dc, m_rc, m_clrBk == kNoColor ? kWhite : m_clrBk, kControlAlpha);

    // A zero range would divide by zero, so only the background is drawn.
    if (m_nRange == 0)
        return;
    // Example: pos 25 in range 200 gives ratio 0.125. A 100-pixel-wide bar then fills 12 pixels,
    // cut down by the LONG cast, and the default format shows "12.5%".
    const double ratio = static_cast<double>(m_nPos) / static_cast<double>(m_nRange);
    if (m_clrFill != kNoColor && m_nPos > 0) {
        RECT fill = m_rc;
        fill.right = fill.left + static_cast<LONG>((m_rc.right - m_rc.left) * ratio);
        FillRectAlpha(dc, fill, m_clrFill, kControlAlpha);
    }
    if (m_bShowPercent) {
        wchar_t text[32] = {};
        std::swprintf(text, 32, m_strPercentFormat.c_str(), ratio * 100.0);
        DrawTextAlpha(dc, text, m_rc, m_pFont, m_clrText, m_nTextFormat, kControlAlpha);
    }
}
