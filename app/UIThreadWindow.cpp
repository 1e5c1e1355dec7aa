/*
 * A window that runs calls on the thread that created it: other threads send it a message carrying
 * an IBoundCall and block until that thread invokes it. The handle is held atomically, stored on
 * WM_NCCREATE and cleared on the final message or in the destructor. One process-wide instance is
 * published through s_global.
 */
#include "app/UIThreadWindow.h"

#include <new>

#include "app/SmartLogger.h"

std::atomic<CUIThreadWindow*> CUIThreadWindow::s_global{nullptr};

CUIThreadWindow::~CUIThreadWindow()
{
    HWND window = m_window.exchange(nullptr);
    if (!window)
        return;
    // The window must not reach this object once it is gone.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // DestroyWindow works only on the owning thread, so from any other thread a WM_CLOSE is posted
    // instead.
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
    if (!RegisterWndClass(instance)) {
        Log(L"ui thread window: register class failed, error[%lu]", ::GetLastError());
        return false;
    }
    if (!CWindowImpl::Create(nullptr, nullptr, L"", 0, 0, instance)) {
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
    // The object is published even when Create fails; RunCall then returns false because the
    // handle stays null.
    window->Create();
    s_global.store(window);
}

bool CUIThreadWindow::RunOnUIThread(IBoundCall& call)
{
    CUIThreadWindow* window = Global();
    return window && window->RunCall(call);
}

BOOL CUIThreadWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_NCCREATE:
        // Other threads read the handle; the default processing still runs.
        m_window.store(window);
        return FALSE;
    case UM_RUN_BOUND_CALL:
        if (!wParam) {
            result = 0;
            return TRUE;
        }
        reinterpret_cast<IBoundCall*>(wParam)->Invoke();
        result = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

void CUIThreadWindow::OnFinalMessage(HWND)
{
    m_window.store(nullptr);
}
