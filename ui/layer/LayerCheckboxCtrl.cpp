/*
 * Draws a check box as one frame of an eight-frame image beside its text and toggles it on
 * release. Button state picks the frame and the checked flag shifts it into the second half.
 */
#include "ui/layer/LayerCheckboxCtrl.h"

#include "ui/layer/Image.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

namespace {

// The checked states follow the four unchecked ones.
constexpr int kCheckedFrames = 4;

}  // namespace

CLayerCheckboxCtrl::CLayerCheckboxCtrl() : CLayerButtonCtrl(CTRL_CHECKBOX)
{
    m_nTextFormat = kTextNoWrap | kTextVCenter;
    SetDragThrough(FALSE);
}

void CLayerCheckboxCtrl::SetCheck(BOOL checked, BOOL redraw)
{
    if (checked == m_bChecked)
        return;
    m_bChecked = checked;
    if (redraw)
        Invalidate(nullptr);
}

void CLayerCheckboxCtrl::Paint(HDC dc)
{
    RECT text = m_rc;
    if (m_pImage) {
        // Checked and hovered gives 1 + 4 = 5.
        const int frame = StateFrame() + (m_bChecked ? kCheckedFrames : 0);
        const int width = m_pImage->GetFrameWidth();
        const int height = m_pImage->GetSize().cy;
        // Centres the box vertically: a 24-pixel-high control with a 16-pixel image gives top + 4.
        const int top = m_rc.top + (m_rc.bottom - m_rc.top - height) / 2;
        m_pImage->DrawFrame(dc, m_rc.left, top, width, height, frame);
        // The text begins after the box and a 5-pixel gap.
        text.left = m_rc.left + width + kTextGap;
    }
    PaintText(dc, text);
}

void CLayerCheckboxCtrl::OnLButtonUp(unsigned, int, int, BOOL*)
{
    if (!m_bEnabled)
        return;
    ClearPressed();
    // The state is toggled before the click is posted, so the handler reads the new value with
    // GetCheck.
    SetCheck(!m_bChecked, TRUE);
    NotifyClick();
}
