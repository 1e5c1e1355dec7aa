#pragma once

#include <windows.h>

#include <string>

// A drawn control in a layered window's tree. Rectangles are in the parent group's coordinates
// unless named window coordinates (the host window's client area). redraw arguments invalidate the
// control when the value changed.
struct ILayerControl
{
    // Identity
    virtual void Release() = 0;
    virtual int GetID() = 0;
    virtual void SetID(int id) = 0;
    virtual int GetPage() = 0;
    virtual void SetPage(int page, BOOL redraw) = 0;
    virtual int GetTimerID() = 0;
    virtual int GetType() = 0;

    // State
    virtual BOOL IsVisible() = 0;
    virtual void SetVisible(BOOL visible, BOOL redraw) = 0;
    virtual BOOL IsEnabled() = 0;
    virtual void SetEnabled(BOOL enabled, BOOL redraw) = 0;

    // Geometry
    virtual void GetWindowRect(RECT* out) = 0;
    virtual void GetRect(RECT* out) = 0;
    virtual void GetPosition(POINT* out) = 0;
    virtual void SetRect(const RECT& rect, BOOL redraw) = 0;
    virtual void SetBounds(int x, int y, int cx, int cy, BOOL redraw) = 0;

    // Tooltip
    virtual BOOL IsToolTipEnabled() = 0;
    virtual void EnableToolTip(BOOL enable) = 0;
    virtual void GetToolTipText(std::wstring* out) = 0;
    virtual void SetToolTipText(const std::wstring& text) = 0;

    // Text
    virtual void GetText(std::wstring* out) = 0;
    virtual void SetText(const std::wstring& text, BOOL redraw) = 0;
    virtual COLORREF GetTextColor() = 0;
    virtual void SetTextColor(COLORREF color, BOOL redraw) = 0;

    // Cursor and tree
    virtual HCURSOR GetCursor() = 0;
    virtual void SetCursor(HCURSOR cursor) = 0;
    virtual ILayerControl* GetParent() = 0;
    virtual void SetParent(ILayerControl* parent) = 0;

    // Geometry: hit, redraw, moves
    virtual BOOL PtInControl(int x, int y) = 0;
    virtual void Invalidate(const RECT* rect) = 0;
    virtual void MoveTo(int x, int y, BOOL redraw) = 0;
    virtual void Offset(int dx, int dy, BOOL redraw) = 0;
    virtual void SetSize(int cx, int cy, BOOL redraw) = 0;

    // Mouse behaviour
    virtual BOOL IsDragThrough() = 0;
    virtual void SetDragThrough(BOOL dragThrough) = 0;
    virtual BOOL IsClickable() = 0;
    virtual void SetClickable(BOOL clickable) = 0;

    // Geometry: coordinate conversion between the parent's and the window's coordinates
    virtual void RectToWindow(RECT* out, const RECT* in) = 0;
    virtual void PointToWindow(POINT* out, const POINT* in) = 0;
    virtual void RectFromWindow(RECT* out, const RECT* in) = 0;
    virtual void PointFromWindow(POINT* out, const POINT* in) = 0;

    // Life cycle
    virtual void OnCreate(HWND host) = 0;
    virtual void OnDestroy() = 0;
    virtual void OnRectChanged(RECT rect) = 0;

    // Timer
    virtual void OnTimer(unsigned id) = 0;

    // Paint
    virtual void Paint(HDC dc) = 0;

    // Mouse: coordinates in the parent's coordinates
    virtual void OnSetCursor(WPARAM wParam, unsigned hitTest, unsigned mouseMessage, BOOL* set) = 0;
    virtual void OnMouseMove(unsigned flags, int x, int y) = 0;
    virtual void OnMouseHover(unsigned flags, int x, int y) = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnLButtonDown(unsigned flags, int x, int y, BOOL* handled) = 0;
    virtual void OnLButtonUp(unsigned flags, int x, int y, BOOL* handled) = 0;
    virtual void OnLButtonDblClk(unsigned flags, int x, int y, BOOL* handled) = 0;
    virtual void OnRButtonDown(unsigned flags, int x, int y, BOOL* handled) = 0;
    virtual void OnRButtonUp(unsigned flags, int x, int y, BOOL* handled) = 0;

protected:
    ~ILayerControl() = default;
};
