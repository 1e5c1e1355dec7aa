#pragma once

#include <windows.h>

// Lets one window drive another without knowing its class.
struct IBaseWnd
{
    // Creates the window on first use and shows it as that window defines.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The window that receives this window's notifications.
    virtual void SetNotifyWindow(HWND window) = 0;
    // The window whose top-left corner this window takes when it is created.
    virtual void SetPositionWindow(HWND window) = 0;
    virtual void Destroy() = 0;

protected:
    ~IBaseWnd() = default;
};
