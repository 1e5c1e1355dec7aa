#pragma once

#include <windows.h>

#include "ui/layer/LayerControlBase.h"

// A text: left-aligned, vertically centred, on one line unless its format says otherwise.
class CLayerLabelCtrl : public CLayerControlBase
{
public:
    CLayerLabelCtrl();

    void Paint(HDC dc) override;
};
