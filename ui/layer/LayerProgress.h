#pragma once

#include <windows.h>

#include <string>

#include "ui/layer/LayerControlBase.h"

class CImage;

// A progress bar: range and position, drawn as its background (a three-part image or a fill).
class CLayerProgress : public CLayerControlBase
{
public:
    CLayerProgress();

    void SetRange(unsigned long long range, BOOL redraw);
    virtual void SetPos(unsigned long long pos, BOOL redraw);
    unsigned long long GetRange() const { return m_nRange; }
    unsigned long long GetPos() const { return m_nPos; }
    // The image's middle strip [from, to) is tiled.
    void SetBkImage(CImage* image, int from, int to);
    void SetBkColor(COLORREF color) { m_clrBk = color; }

    void Paint(HDC dc) override;

protected:
    CImage* m_pBkImage = nullptr;
    int m_nBkFrom = 0;
    int m_nBkTo = 0;
    COLORREF m_clrBk = static_cast<COLORREF>(-1);
    unsigned long long m_nRange = 100;
    unsigned long long m_nPos = 0;
    // Fill and percentage text, off by default.
    COLORREF m_clrFill = static_cast<COLORREF>(-1);
    BOOL m_bShowPercent = FALSE;
    std::wstring m_strPercentFormat = L"%.1f%%";
};
