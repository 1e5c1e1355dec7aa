#pragma once

#include <windows.h>

#include "ui/layer/LayerProgress.h"

// The progress bar of the wizard: a red gradient with rounded ends over the base bar's track.
class InstallProgressBar : public CLayerProgress
{
public:
    // Corner box of the rounded fill.
    static constexpr int kCorner = 6;

    InstallProgressBar() = default;

    void Paint(HDC dc) override;
};
