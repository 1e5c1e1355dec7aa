#pragma once

#include <windows.h>

#include "ui/layer/LayerControlBase.h"

class CImage;

// An image drawn centred at its natural size or stretched as a nine-grid, with an optional text.
class CLayerImageCtrl : public CLayerControlBase
{
public:
    static constexpr int kCentered = 0;
    static constexpr int kNineGrid = 1;

    CLayerImageCtrl();

    void SetImage(CImage* image, BOOL redraw);
    CImage* GetImage() const { return m_pImage; }
    // centre: the middle of the nine-grid in image pixels; null for an empty rectangle.
    void SetNineGrid(const RECT* centre);
    void SetCentered() { m_nDrawMode = kCentered; }
    int GetDrawMode() const { return m_nDrawMode; }

    void Paint(HDC dc) override;

private:
    int m_nDrawMode = kCentered;
    RECT m_rcNineGrid{0, 0, 0, 0};
    CImage* m_pImage = nullptr;
};
