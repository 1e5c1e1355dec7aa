/*
 * Gives every drawn control its geometry, state flags, text and timer bookkeeping. A control's
 * rectangle is kept relative to its parent, and each conversion to or from window coordinates adds
 * or subtracts the parent's window origin. That origin itself comes from the parent's own chain of
 * parents. Changes that affect appearance are pushed to the layer window as invalidated window
 * rectangles. Controls are heap objects that end through Release.
 */
#include "ui/layer/LayerControlBase.h"

#include <new>

#include "ui/layer/ILayerWindow.h"
#include "ui/layer/LayerDraw.h"

CLayerControlBase::CLayerControlBase(int type) : m_nType(type) {}

CLayerControlBase::~CLayerControlBase() = default;

void CLayerControlBase::Release()
{
    // Controls must be allocated with new; groups call this on their children when removing or
    // destroying them.
    delete this;
}

// The base ignores the redraw flag; groups override this to repaint.
void CLayerControlBase::SetPage(int page, BOOL)
{
    m_nPage = page;
}

void CLayerControlBase::SetVisible(BOOL visible, BOOL redraw)
{
    // Setting the same value does nothing, not even with a repaint.
    if (visible == m_bVisible)
        return;
    m_bVisible = visible;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::SetEnabled(BOOL enabled, BOOL redraw)
{
    if (enabled == m_bEnabled)
        return;
    m_bEnabled = enabled;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::GetWindowRect(RECT* out)
{
    RectToWindow(out, &m_rc);
}

void CLayerControlBase::GetRect(RECT* out)
{
    *out = m_rc;
}

void CLayerControlBase::GetPosition(POINT* out)
{
    *out = POINT{m_rc.left, m_rc.top};
}

void CLayerControlBase::SetRect(const RECT& rect, BOOL redraw)
{
    // An equal rectangle is a no-op, and OnRectChanged is not called for it.
    if (::EqualRect(&rect, &m_rc))
        return;
    RECT before;
    RECT after;
    // Both rectangles are converted before m_rc changes, so the area left behind and the new area
    // repaint together.
    RectToWindow(&before, &m_rc);
    RectToWindow(&after, &rect);
    RECT both;
    ::UnionRect(&both, &before, &after);
    m_rc = rect;
    OnRectChanged(rect);
    if (redraw && m_pWindow)
        m_pWindow->Invalidate(new (std::nothrow) RECT(both), FALSE);
}

void CLayerControlBase::SetBounds(int x, int y, int cx, int cy, BOOL redraw)
{
    // The width and height become right and bottom: (10, 20, 30, 40) gives {10, 20, 40, 60}.
    SetRect(RECT{x, y, x + cx, y + cy}, redraw);
}

void CLayerControlBase::GetToolTipText(std::wstring* out)
{
    *out = m_strToolTip;
}

void CLayerControlBase::GetText(std::wstring* out)
{
    *out = m_strText;
}

void CLayerControlBase::SetText(const std::wstring& text, BOOL redraw)
{
    if (text == m_strText)
        return;
    m_strText = text;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerControlBase::SetTextColor(COLORREF color, BOOL redraw)
{
    if (color == m_clrText)
        return;
    m_clrText = color;
    if (redraw)
        Invalidate(nullptr);
}

BOOL CLayerControlBase::PtInControl(int x, int y)
{
    RECT rect;
    GetWindowRect(&rect);
    return ::PtInRect(&rect, POINT{x, y});
}

void CLayerControlBase::Invalidate(const RECT* rect)
{
    if (!m_pWindow)
        return;
    // The rectangle is allocated for the window; if allocation fails, the repaint is skipped.
    RECT* area = new (std::nothrow) RECT();
    if (!area)
        return;
    // A given rectangle is in the same parent-relative coordinates as m_rc.
    RectToWindow(area, rect ? rect : &m_rc);
    m_pWindow->Invalidate(area, FALSE);
}

void CLayerControlBase::MoveTo(int x, int y, BOOL redraw)
{
    RECT rect = m_rc;
    ::OffsetRect(&rect, x - rect.left, y - rect.top);
    SetRect(rect, redraw);
}

void CLayerControlBase::Offset(int dx, int dy, BOOL redraw)
{
    RECT rect = m_rc;
    ::OffsetRect(&rect, dx, dy);
    SetRect(rect, redraw);
}

void CLayerControlBase::SetSize(int cx, int cy, BOOL redraw)
{
    RECT rect = m_rc;
    // -1 keeps that dimension: SetSize(50, -1) changes only the width.
    if (cx != -1)
        rect.right = rect.left + cx;
    if (cy != -1)
        rect.bottom = rect.top + cy;
    SetRect(rect, redraw);
}

void CLayerControlBase::SetClickable(BOOL clickable)
{
    m_bClickable = clickable;
    // A clickable control is never drag-through, so its presses stay with it.
    SetDragThrough(!clickable);
}

void CLayerControlBase::RectToWindow(RECT* out, const RECT* in)
{
    RECT rect = *in;
    // A parent at window (100, 50) moves a child rectangle (10, 10, 40, 30) to (110, 60, 140, 80).
    // Without a parent, control coordinates are window coordinates.
    if (m_pParent) {
        RECT parent;
        m_pParent->GetWindowRect(&parent);
        ::OffsetRect(&rect, parent.left, parent.top);
    }
    *out = rect;
}

void CLayerControlBase::PointToWindow(POINT* out, const POINT* in)
{
    POINT point = *in;
    if (m_pParent) {
        RECT parent;
        m_pParent->GetWindowRect(&parent);
        point.x += parent.left;
        point.y += parent.top;
    }
    *out = point;
}

void CLayerControlBase::RectFromWindow(RECT* out, const RECT* in)
{
    RECT rect = *in;
    if (m_pParent) {
        RECT parent;
        m_pParent->GetWindowRect(&parent);
        ::OffsetRect(&rect, -parent.left, -parent.top);
    }
    *out = rect;
}

void CLayerControlBase::PointFromWindow(POINT* out, const POINT* in)
{
    POINT point = *in;
    if (m_pParent) {
        RECT parent;
        m_pParent->GetWindowRect(&parent);
        point.x -= parent.left;
        point.y -= parent.top;
    }
    *out = point;
}

void CLayerControlBase::OnLButtonDblClk(unsigned flags, int x, int y, BOOL* handled)
{
    OnLButtonDown(flags, x, y, handled);
}

BOOL CLayerControlBase::Create(HWND host, ILayerWindow* window, int id, int x, int y, int cx, int cy, int flags)
{
    return Create(host, window, id, RECT{x, y, x + cx, y + cy}, flags);
}

BOOL CLayerControlBase::Create(HWND host, ILayerWindow* window, int id, RECT rect, int flags)
{
    m_hHostWnd = host;
    m_pWindow = window;
    SetID(id);
    m_nFlags = flags;
    // m_rc is set before OnCreate, so derived controls see their rectangle there.
    m_rc = rect;
    OnCreate(host);
    SetRect(rect, FALSE);
    return TRUE;
}

void CLayerControlBase::StartTimer(unsigned id, unsigned elapseMs)
{
    // The group routes a tick only to a child whose stored id matches it, so this id must be the
    // one passed to the window.
    m_nTimerId = static_cast<int>(id);
    if (m_pWindow)
        m_pWindow->SetTimer(id, elapseMs);
}

void CLayerControlBase::StopTimer(unsigned id)
{
    m_nTimerId = -1;
    if (m_pWindow)
        m_pWindow->KillTimer(id);
}

void CLayerControlBase::PaintText(HDC dc, const RECT& rect)
{
    // Text without a font, or an empty text, draws nothing.
    if (m_strText.empty() || !m_pFont)
        return;
    RECT inner{rect.left + m_rcPadding.left, rect.top + m_rcPadding.top, rect.right - m_rcPadding.right,
               rect.bottom - m_rcPadding.bottom};
    DrawTextAlpha(dc, m_strText, inner, m_pFont, m_clrText, m_nTextFormat, kControlAlpha);
}
