#include "app/UIThreadWindow.h"

#include <new>

#include "app/SmartLogger.h"

std::atomic<CUIThreadWindow*> CUIThreadWindow::s_global{nullptr};

namespace {

bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(instance, CUIThreadWindow::kClassName, &existing))
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = CUIThreadWindow::kClassName;
    if (::RegisterClassExW(&windowClass))
        return true;
    // Another thread may have been first.
    return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

CUIThreadWindow::~CUIThreadWindow()
{
    HWND window = m_window.exchange(nullptr);
    if (!window)
        return;
    // The window must not reach this object once it is gone.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId())
        ::DestroyWindow(window);
    else
        ::PostMessageW(window, WM_CLOSE, 0, 0);
}

bool CUIThreadWindow::Create()
{
    if (m_window.load())
        return true;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!RegisterWindowClass(instance, &CUIThreadWindow::WindowProc)) {
        Log(L"ui thread window: register class failed, error[%lu]", ::GetLastError());
        return false;
    }
    HWND window = ::CreateWindowExW(0, kClassName, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (!window) {
        Log(L"ui thread window: create window failed, error[%lu]", ::GetLastError());
        return false;
    }
    return true;
}

bool CUIThreadWindow::RunCall(IBoundCall& call) const
{
    HWND window = m_window.load();
    if (!window)
        return false;
    // Returns 0 at once for a window that is gone, or when its thread ends during the send.
    return ::SendMessageW(window, UM_RUN_BOUND_CALL, reinterpret_cast<WPARAM>(&call), 0) == 1;
}

CUIThreadWindow* CUIThreadWindow::Global()
{
    return s_global.load();
}

void CUIThreadWindow::CreateGlobal()
{
    if (s_global.load())
        return;
    auto* window = new (std::nothrow) CUIThreadWindow();
    if (!window) {
        Log(L"ui thread window: out of memory");
        return;
    }
    window->Create();
    s_global.store(window);
}

bool CUIThreadWindow::RunOnUIThread(IBoundCall& call)
{
    CUIThreadWindow* window = Global();
    return window && window->RunCall(call);
}

LRESULT CALLBACK CUIThreadWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE: {
        auto* self = static_cast<CUIThreadWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window.store(window);
        break;
    }
    case WM_NCDESTROY:
        if (auto* self = reinterpret_cast<CUIThreadWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->m_window.store(nullptr);
        break;
    case UM_RUN_BOUND_CALL:
        if (!wParam)
            return 0;
        reinterpret_cast<IBoundCall*>(wParam)->Invoke();
        return 1;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}
