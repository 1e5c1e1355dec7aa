#pragma once

#include <windows.h>

#include "app/WinTraits.h"
#include "app/Window.h"

#include <utility>

// A window class of our own that hands every message to the object that created the window.
// T names the class (static GetWndClassName, optionally GetWndClassStyle and GetWndCursor); the
// object is passed with the creation parameters, kept with the window and forgotten at
// WM_NCDESTROY. While a message is handled the current message is at hand for DefWindowProc().
template <class T, class TBase = CWindow, class TWinTraits = CPopupWinTraits>
class CWindowImpl : public TBase
{
public:
    using Traits = TWinTraits;

    CWindowImpl() = default;
    CWindowImpl(const CWindowImpl&) = delete;
    CWindowImpl& operator=(const CWindowImpl&) = delete;

    // Handles one message: TRUE and result when handled, FALSE to let default processing run.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    virtual ~CWindowImpl()
    {
        if (this->m_hWnd && ::IsWindow(this->m_hWnd))
            ::SetWindowLongPtrW(this->m_hWnd, GWLP_USERDATA, 0);
    }
    virtual WNDPROC GetWindowProc() { return &CWindowImpl::WindowProc; }
    // Called after the window is gone (WM_NCDESTROY).
    virtual void OnFinalMessage(HWND) {}

    static UINT GetWndClassStyle() { return CS_DBLCLKS; }
    static HCURSOR GetWndCursor() { return ::LoadCursorW(nullptr, IDC_ARROW); }

    // Registers T's class once per module; TRUE when it exists.
    static BOOL RegisterWndClass(HINSTANCE instance)
    {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        if (::GetClassInfoExW(instance, T::GetWndClassName(), &existing))
            return TRUE;
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = T::GetWndClassStyle();
        windowClass.lpfnWndProc = &CWindowImpl::WindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = T::GetWndCursor();
        windowClass.lpszClassName = T::GetWndClassName();
        if (::RegisterClassExW(&windowClass))
            return TRUE;
        // Another thread may have been first.
        return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }

    // Registers the class and creates the window with the traits' styles unless others are given.
    HWND Create(HWND parent, const RECT* rect = nullptr, const wchar_t* name = L"", DWORD style = 0, DWORD exStyle = 0,
                HINSTANCE instance = nullptr)
    {
        if (!instance)
            instance = ::GetModuleHandleW(nullptr);
        if (!RegisterWndClass(instance))
            return nullptr;
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
        if (rect) {
            x = rect->left;
            y = rect->top;
            cx = rect->right - rect->left;
            cy = rect->bottom - rect->top;
        }
        return ::CreateWindowExW(TWinTraits::GetWndExStyle(exStyle), T::GetWndClassName(), name ? name : L"",
                                 TWinTraits::GetWndStyle(style), x, y, cx, cy, parent, nullptr, instance,
                                 static_cast<CWindowImpl*>(this));
    }

    // The message being handled; null outside a handler.
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // Default processing of the current message (0 when there is none).
    LRESULT DefWindowProc()
    {
        if (!m_pCurrentMsg)
            return 0;
        return ::DefWindowProcW(m_pCurrentMsg->hwnd, m_pCurrentMsg->message, m_pCurrentMsg->wParam,
                                m_pCurrentMsg->lParam);
    }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return ::DefWindowProcW(this->m_hWnd, message, wParam, lParam);
    }

protected:
    // Set by a handler that took the message; kept per message, nested messages included.
    BOOL m_bMsgHandled = FALSE;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            auto* created = static_cast<CWindowImpl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (created) {
                ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
                created->m_hWnd = window;
            }
        }
        auto* self = reinterpret_cast<CWindowImpl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return ::DefWindowProcW(window, message, wParam, lParam);

        MSG current{window, message, wParam, lParam, 0, {0, 0}};
        const MSG* previousMsg = std::exchange(self->m_pCurrentMsg, &current);
        BOOL previousHandled = self->m_bMsgHandled;
        LRESULT result = 0;
        BOOL handled = self->ProcessWindowMessage(window, message, wParam, lParam, result);
        self->m_bMsgHandled = previousHandled;
        self->m_pCurrentMsg = previousMsg;
        if (!handled)
            result = ::DefWindowProcW(window, message, wParam, lParam);

        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->OnFinalMessage(window);
        }
        return result;
    }

    const MSG* m_pCurrentMsg = nullptr;
};
