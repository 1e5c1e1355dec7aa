#pragma once

#include <windows.h>

#include "ui/layer/LayerButtonCtrl.h"

// A check box: an eight-frame image (unchecked states, then checked states) left of its text; a
// release while enabled toggles it and posts WM_COMMAND.
class CLayerCheckboxCtrl : public CLayerButtonCtrl
{
public:
    // Space between the box and the text.
    static constexpr int kTextGap = 5;

    CLayerCheckboxCtrl();

    BOOL GetCheck() const { return m_bChecked; }
    void SetCheck(BOOL checked, BOOL redraw);

    void Paint(HDC dc) override;
    void OnLButtonUp(unsigned flags, int x, int y, BOOL* handled) override;

private:
    BOOL m_bChecked = FALSE;
};
