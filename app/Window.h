/*
 * Wraps a raw window handle with thin forwards to the Win32 calls of the same name. Each method
 * passes m_hWnd through unchanged, so with a null or destroyed handle the result is whatever the
 * API returns for it. Copying an object copies only the handle.
 */
#pragma once

#include <windows.h>

// A window handle with the few calls the program's windows make on themselves. Owns nothing.
class CWindow
{
public:
    CWindow() = default;
    explicit CWindow(HWND window) : m_hWnd(window) {}

    operator HWND() const { return m_hWnd; }
    HWND GetHWND() const { return m_hWnd; }
    // A null handle gives FALSE without asking the system; a non-null one is checked against the
    // live windows.
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }

    HWND m_hWnd = nullptr;
};
