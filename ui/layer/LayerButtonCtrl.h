#pragma once

#include <windows.h>

#include "ui/layer/LayerControlBase.h"

class CImage;

// A push button: a state image (normal, hover, pressed, disabled) and a text; a release after a
// press on it posts WM_COMMAND with its id to the window.
class CLayerButtonCtrl : public CLayerControlBase
{
public:
    CLayerButtonCtrl();

    void SetImage(CImage* image) { m_pImage = image; }
    CImage* GetImage() const { return m_pImage; }

    // Paint
    void Paint(HDC dc) override;

    // Mouse
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnMouseHover(unsigned flags, int x, int y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(unsigned flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(unsigned flags, int x, int y, BOOL* handled) override;

    // Frame of the state image: 3 disabled, 2 pressed, 1 hover, 0 normal.
    int StateFrame() const;

protected:
    explicit CLayerButtonCtrl(int type);
    void SetHover();
    void ClearPressed();
    void NotifyClick();

    CImage* m_pImage = nullptr;
};
