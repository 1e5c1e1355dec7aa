/*
 * Paints the progress fill over the track the base class draws: a rounded path of four corner
 * arcs, whose right pair follows the position, filled with a diagonal gradient.
 */
#include "ui/layer/InstallProgressBar.h"

#include "ui/layer/GdiplusApi.h"

namespace {

constexpr Gdiplus::ARGB kFillStart = 0xFFCC0000;
constexpr Gdiplus::ARGB kFillEnd = 0xFFF24A4A;

}  // namespace

void InstallProgressBar::Paint(HDC dc)
{
    CLayerProgress::Paint(dc);
    // A zero position leaves only the base track.
    if (m_nPos == 0 || !dc)
        return;
    // The owner keeps the position within the range; the ratio is not clamped.
    const double ratio = m_nRange ? static_cast<double>(m_nPos) / static_cast<double>(m_nRange) : 0.0;
    RECT rc;
    GetRect(&rc);
    const auto l = static_cast<Gdiplus::REAL>(rc.left);
    const auto t = static_cast<Gdiplus::REAL>(rc.top);
    const auto b = static_cast<Gdiplus::REAL>(rc.bottom - kCorner);
    // The right arcs start one corner box before the fill's edge: for a bar 0..200 at position 50
    // of range 100, x = 0 + 100 - 6 = 94 and the arc ends at 100.
    const auto x = static_cast<Gdiplus::REAL>(rc.left + static_cast<LONG>((rc.right - rc.left) * ratio) - kCorner);
    const auto c = static_cast<Gdiplus::REAL>(kCorner);

    Gdiplus::GraphicsPath path;
    path.AddArc(l, t, c, c, 180.0f, 90.0f);
    path.AddArc(x, t, c, c, 270.0f, 90.0f);
    path.AddArc(x, b, c, c, 0.0f, 90.0f);
    path.AddArc(l, b, c, c, 90.0f, 90.0f);
    path.CloseFigure();

    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // The gradient spans the whole bar rather than the fill, so colours stay in place as the fill
    // grows.
    Gdiplus::LinearGradientBrush brush(Gdiplus::Point(rc.left, rc.top), Gdiplus::Point(rc.right, rc.bottom),
                                       Gdiplus::Color(kFillStart), Gdiplus::Color(kFillEnd));
    brush.SetWrapMode(Gdiplus::WrapModeTile);
    graphics.FillPath(&brush, &path);
}
