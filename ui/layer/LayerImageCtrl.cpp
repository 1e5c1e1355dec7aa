/*
 * Image control: SetImage and SetNineGrid store what Paint later draws. Paint either stretches the
 * image as a nine-grid over the control rectangle, or centres it at its natural size. The base
 * class's text is always painted afterwards, on top of the image.
 */
#include "ui/layer/LayerImageCtrl.h"

#include "ui/layer/Image.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

CLayerImageCtrl::CLayerImageCtrl() : CLayerControlBase(CTRL_IMAGE) {}

void CLayerImageCtrl::SetImage(CImage* image, BOOL redraw)
{
    // Passing the current image again changes nothing and requests no redraw.
    if (image == m_pImage)
        return;
    m_pImage = image;
    // With kFlagSizeToImage set, the top-left corner stays put and the rectangle takes the image's
    // size. A null image leaves the rectangle as it was.
    if (image && (m_nFlags & kFlagSizeToImage)) {
        m_rc.right = m_rc.left + image->GetSize().cx;
        m_rc.bottom = m_rc.top + image->GetSize().cy;
    }
    if (redraw)
        Invalidate(nullptr);
}

void CLayerImageCtrl::SetNineGrid(const RECT* centre)
{
    // Setting a centre always switches the control to nine-grid mode.
    m_nDrawMode = kNineGrid;
    m_rcNineGrid = centre ? *centre : RECT{0, 0, 0, 0};
}

void CLayerImageCtrl::Paint(HDC dc)
{
    if (m_pImage) {
        if (m_nDrawMode == kNineGrid) {
            DrawNineGrid(dc, m_pImage, m_rc, m_rcNineGrid);
        } else {
            const SIZE size = m_pImage->GetSize();
            // Centring can give a negative offset. Example: an 80-wide rectangle and a 100-wide
            // image give x = left - 10, so the image overhangs both sides equally.
            const int x = m_rc.left + (m_rc.right - m_rc.left - size.cx) / 2;
            const int y = m_rc.top + (m_rc.bottom - m_rc.top - size.cy) / 2;
            m_pImage->DrawPart(dc, x, y, size.cx, size.cy, 0, 0, size.cx, size.cy);
        }
    }
    PaintText(dc, m_rc);
}
