/*
 * Dispatches window mouse input to the controls under the point, converted to each control's
 * coordinates. It keeps the hovered and pressed controls and drives tooltips and cursors from the
 * hovered one. A press is remembered and the release goes to that same control wherever the
 * pointer ends up.
 */
#include "ui/layer/LayerControlRootView.h"

#include "ui/layer/ILayerWindow.h"
#include "ui/layer/LayerMessages.h"

CLayerControlRootView::CLayerControlRootView()
{
    m_nType = CTRL_ROOTVIEW;
}

POINT CLayerControlRootView::ToControl(ILayerControl* control, int x, int y)
{
    POINT in{x, y};
    POINT out{x, y};
    control->PointFromWindow(&out, &in);
    return out;
}

void CLayerControlRootView::HideToolTip()
{
    if (m_pWindow)
        m_pWindow->ShowToolTip(FALSE, std::wstring());
}

void CLayerControlRootView::UpdateToolTip(ILayerControl* control)
{
    if (!m_pWindow)
        return;
    if (!control->IsToolTipEnabled()) {
        HideToolTip();
        return;
    }
    std::wstring text;
    control->GetToolTipText(&text);
    m_pWindow->ShowToolTip(!text.empty(), text);
}

void CLayerControlRootView::OnSetCursor(WPARAM, unsigned, unsigned, BOOL* set)
{
    *set = FALSE;
    if (m_pHoverCtrl && m_pHoverCtrl->GetCursor()) {
        ::SetCursor(m_pHoverCtrl->GetCursor());
        *set = TRUE;
    }
}

void CLayerControlRootView::OnMouseMove(unsigned flags, int x, int y)
{
    ILayerControl* hit = HitTest(x, y);
    // Changing targets sends leave to the old control and hover to the new one. Moving inside the
    // same control sends a move instead.
    if (hit != m_pHoverCtrl) {
        if (m_pHoverCtrl) {
            m_pHoverCtrl->OnMouseLeave();
            HideToolTip();
        }
        if (hit) {
            POINT pt = ToControl(hit, x, y);
            hit->OnMouseHover(flags, pt.x, pt.y);
            UpdateToolTip(hit);
        }
        m_pHoverCtrl = hit;
    } else if (hit) {
        POINT pt = ToControl(hit, x, y);
        hit->OnMouseMove(flags, pt.x, pt.y);
        UpdateToolTip(hit);
    }
}

void CLayerControlRootView::OnMouseLeave()
{
    // When hover and press are one control, it gets a single leave.
    if (m_pHoverCtrl != m_pPressedCtrl) {
        if (m_pHoverCtrl)
            m_pHoverCtrl->OnMouseLeave();
        if (m_pPressedCtrl)
            m_pPressedCtrl->OnMouseLeave();
    } else if (m_pHoverCtrl) {
        m_pHoverCtrl->OnMouseLeave();
    }
    m_pHoverCtrl = nullptr;
    m_pPressedCtrl = nullptr;
    HideToolTip();
}

void CLayerControlRootView::Press(unsigned flags, int x, int y, BOOL* handled, bool doubleClick)
{
    ILayerControl* hit = HitTest(x, y);
    // Disabled controls are not pressed, and the earlier pressed control stays recorded.
    if (hit && hit->IsEnabled()) {
        POINT pt = ToControl(hit, x, y);
        if (doubleClick)
            hit->OnLButtonDblClk(flags, pt.x, pt.y, handled);
        else
            hit->OnLButtonDown(flags, pt.x, pt.y, handled);
        m_pPressedCtrl = hit;
    }
    // A pressed control without drag-through keeps the caller's flag. Otherwise the press is
    // reported as not handled.
    if (m_pPressedCtrl && !m_pPressedCtrl->IsDragThrough())
        return;
    *handled = FALSE;
}

void CLayerControlRootView::OnLButtonDown(unsigned flags, int x, int y, BOOL* handled)
{
    Press(flags, x, y, handled, false);
}

void CLayerControlRootView::OnLButtonDblClk(unsigned flags, int x, int y, BOOL* handled)
{
    Press(flags, x, y, handled, true);
}

void CLayerControlRootView::OnLButtonUp(unsigned flags, int x, int y, BOOL* handled)
{
    if (!m_pPressedCtrl)
        return;
    ILayerControl* pressed = m_pPressedCtrl;
    // The pointer is cleared before the callback, so a control removed or re-pressed from its
    // handler is not left stale.
    m_pPressedCtrl = nullptr;
    POINT pt = ToControl(pressed, x, y);
    pressed->OnLButtonUp(flags, pt.x, pt.y, handled);
}
