#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "ui/layer/LayerControlBase.h"

class CImage;
class CLayerControlRootView;

// A control that holds other controls: it owns them, paints them in order over its background,
// hit-tests them from the top and routes timer ticks to them.
class CLayerControlGroup : public CLayerControlBase
{
public:
    CLayerControlGroup();
    ~CLayerControlGroup() override;

    // Paging: the page shown, -1 for all
    void SetPage(int page, BOOL redraw) override;

    // Life cycle, timer, paint
    void OnDestroy() override;
    void OnRectChanged(RECT rect) override;
    void OnTimer(unsigned id) override;
    void Paint(HDC dc) override;

    // Children
    virtual void AddChild(ILayerControl* child, int reserved);
    virtual int RemoveChild(ILayerControl* child, BOOL destroy, BOOL redraw);
    virtual int RemoveChildById(int id, BOOL destroy, BOOL redraw);
    virtual void RemoveAll(BOOL redraw);
    virtual ILayerControl* GetChild(int id);
    // The topmost active control under the point (window coordinates); groups are looked into,
    // never returned.
    virtual ILayerControl* HitTest(int x, int y);

    // Hover and press (kept by the root view)
    virtual ILayerControl* GetHoverCtrl() { return nullptr; }
    virtual void SetHoverCtrl(ILayerControl*) {}
    virtual ILayerControl* GetPressedCtrl() { return nullptr; }
    virtual void SetPressedCtrl(ILayerControl*) {}

    // Paint
    virtual void InvalidateAll();
    virtual void Reserved(int) {}
    virtual void DrawBackground(HDC dc);

    virtual CLayerControlRootView* GetRootView();

    void SetBkColor(COLORREF color, BOOL redraw);
    void SetBkImage(CImage* image, BOOL redraw);
    size_t GetChildCount() const { return m_vecChildren.size(); }

protected:
    // Shown on the current page and visible.
    bool IsActive(ILayerControl* child);
    void ForgetPointers(ILayerControl* child);

    std::vector<ILayerControl*> m_vecChildren;
    std::map<int, ILayerControl*> m_mapChildren;
    CImage* m_pBkImage = nullptr;
    COLORREF m_clrBk = static_cast<COLORREF>(-1);
};
