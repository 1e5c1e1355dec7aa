/*
 * Label control whose painting is its text alone, drawn over the control rectangle.
 */
#include "ui/layer/LayerLabelCtrl.h"

#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

CLayerLabelCtrl::CLayerLabelCtrl() : CLayerControlBase(CTRL_LABEL)
{
    m_nTextFormat = kTextNoWrap | kTextVCenter;
}

void CLayerLabelCtrl::Paint(HDC dc)
{
    PaintText(dc, m_rc);
}
