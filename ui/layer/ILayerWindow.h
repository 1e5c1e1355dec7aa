#pragma once

#include <windows.h>

#include <string>

struct ILayerControl;

// What a drawn control may ask of its window.
struct ILayerWindow
{
    // Layout aid: focus rectangles around every painted child.
    virtual int GetShowOutlines() = 0;
    virtual void SetShowOutlines(int value) = 0;

    virtual HWND GetHWND() = 0;

    // Tooltip
    virtual void ShowToolTip(BOOL show, const std::wstring& text) = 0;

    // Timers on the window, counted by use.
    virtual BOOL SetTimer(unsigned id, unsigned elapseMs) = 0;
    virtual BOOL KillTimer(unsigned id) = 0;

    // Messages to the window; sender is informational.
    virtual BOOL PostMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl* sender) = 0;
    virtual LRESULT SendMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl* sender) = 0;

    // Paint: posts a redraw of rect (client coordinates; a heap RECT the window takes over, or null
    // for everything); background asks for the background layer to be redrawn as well.
    virtual void Invalidate(RECT* rect, BOOL background) = 0;

protected:
    ~ILayerWindow() = default;
};
