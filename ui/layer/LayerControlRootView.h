#pragma once

#include <windows.h>

#include "ui/layer/LayerControlGroup.h"

// The top of a window's control tree: routes the window's mouse messages to the controls and
// keeps the control under the mouse, the pressed control and the tooltip choice.
class CLayerControlRootView : public CLayerControlGroup
{
public:
    CLayerControlRootView();

    // Tree: the root has no parent
    ILayerControl* GetParent() override { return nullptr; }
    void SetParent(ILayerControl*) override {}

    // Mouse: window coordinates in, the target's parent coordinates out
    void OnSetCursor(WPARAM wParam, unsigned hitTest, unsigned mouseMessage, BOOL* set) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnMouseHover(unsigned, int, int) override {}
    void OnMouseLeave() override;
    void OnLButtonDown(unsigned flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(unsigned flags, int x, int y, BOOL* handled) override;
    void OnLButtonDblClk(unsigned flags, int x, int y, BOOL* handled) override;
    void OnRButtonDown(unsigned, int, int, BOOL*) override {}
    void OnRButtonUp(unsigned, int, int, BOOL*) override {}

    // Hover and press
    ILayerControl* GetHoverCtrl() override { return m_pHoverCtrl; }
    void SetHoverCtrl(ILayerControl* control) override { m_pHoverCtrl = control; }
    ILayerControl* GetPressedCtrl() override { return m_pPressedCtrl; }
    void SetPressedCtrl(ILayerControl* control) override { m_pPressedCtrl = control; }

    CLayerControlRootView* GetRootView() override { return this; }

private:
    static POINT ToControl(ILayerControl* control, int x, int y);
    void UpdateToolTip(ILayerControl* control);
    void HideToolTip();
    void Press(unsigned flags, int x, int y, BOOL* handled, bool doubleClick);

    ILayerControl* m_pHoverCtrl = nullptr;
    ILayerControl* m_pPressedCtrl = nullptr;
};
