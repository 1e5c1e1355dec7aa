/*
 * Draws a push button from a four-frame state image plus its text and tracks hover and press. The
 * root view delivers the mouse calls, and a release posts WM_COMMAND with the id through the layer
 * window. Hover and press change only on a state change, and each change invalidates the control.
 */
#include "ui/layer/LayerButtonCtrl.h"

#include "ui/layer/ILayerWindow.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerMessages.h"

namespace {

constexpr int kFrameNormal = 0;
constexpr int kFrameHover = 1;
constexpr int kFramePressed = 2;
constexpr int kFrameDisabled = 3;

}  // namespace

CLayerButtonCtrl::CLayerButtonCtrl() : CLayerButtonCtrl(CTRL_BUTTON) {}

CLayerButtonCtrl::CLayerButtonCtrl(int type) : CLayerControlBase(type)
{
    // Without drag-through, the root view leaves the caller's handled flag as it is for a press on
    // a button.
    SetDragThrough(FALSE);
}

int CLayerButtonCtrl::StateFrame() const
{
    // Checks run in priority order: a disabled button shows frame 3 even while pressed or hovered.
    if (!m_bEnabled)
        return kFrameDisabled;
    if (m_bPressed)
        return kFramePressed;
    if (m_bHover)
        return kFrameHover;
    return kFrameNormal;
}

void CLayerButtonCtrl::Paint(HDC dc)
{
    if (m_pImage)
        m_pImage->DrawFrame(dc, m_rc.left, m_rc.top, m_rc.right - m_rc.left, m_rc.bottom - m_rc.top, StateFrame());
    PaintText(dc, m_rc);
}

// Only a change repaints, so repeated moves over the button cost nothing.
void CLayerButtonCtrl::SetHover()
{
    if (m_bHover)
        return;
    m_bHover = TRUE;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::ClearPressed()
{
    if (!m_bPressed)
        return;
    m_bPressed = FALSE;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::NotifyClick()
{
    if (m_pWindow)
        m_pWindow->PostMessage(WM_COMMAND, MAKEWPARAM(m_nId, 0), 0, this);
}

void CLayerButtonCtrl::OnMouseMove(unsigned, int, int)
{
    SetHover();
}

void CLayerButtonCtrl::OnMouseHover(unsigned, int, int)
{
    SetHover();
}

void CLayerButtonCtrl::OnMouseLeave()
{
    if (!m_bHover)
        return;
    m_bHover = FALSE;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnLButtonDown(unsigned, int, int, BOOL*)
{
    if (m_bPressed)
        return;
    m_bPressed = TRUE;
    Invalidate(nullptr);
}

void CLayerButtonCtrl::OnLButtonUp(unsigned, int, int, BOOL*)
{
    ClearPressed();
    // The root view calls this only on the control it pressed, and the pointer position is not
    // checked, so the click is posted wherever the button is released.
    NotifyClick();
}
