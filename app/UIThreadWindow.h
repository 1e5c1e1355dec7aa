#pragma once

#include <windows.h>

#include <atomic>

#include "app/IBoundCall.h"
#include "app/WindowImpl.h"

// Message that makes the bound call whose address is in wParam on the window's thread.
constexpr UINT UM_RUN_BOUND_CALL = 3002;

// A hidden pop-up window owned by the UI thread. A worker has a call made on the UI thread by
// sending it UM_RUN_BOUND_CALL with the call's address and waits inside SendMessage until the
// call has returned; the UI thread must keep pumping messages meanwhile.
class CUIThreadWindow : public CWindowImpl<CUIThreadWindow, CWindow, CPopupWinTraits>
{
public:
    static constexpr const wchar_t* kClassName = L"VeluUIThreadWindow";
    static const wchar_t* GetWndClassName() { return kClassName; }
    static UINT GetWndClassStyle() { return 0; }

    CUIThreadWindow() = default;
    // Destroys the window if it still exists.
    ~CUIThreadWindow() override;
    CUIThreadWindow(const CUIThreadWindow&) = delete;
    CUIThreadWindow& operator=(const CUIThreadWindow&) = delete;

    // Creates the window on the calling thread, which then owns it. True when it exists.
    bool Create();
    HWND Handle() const { return m_window.load(); }

    // Makes the call on the window's thread and returns once it has been made. False, with the
    // call not made, when the window does not exist (any more).
    bool RunCall(IBoundCall& call) const;

    // The process's window: null until CreateGlobal.
    static CUIThreadWindow* Global();
    // Creates the process's window on the calling thread unless it exists; it lives until the
    // process ends. A failure is logged only.
    static void CreateGlobal();
    // RunCall on the process's window; false, with the call skipped, when there is none.
    static bool RunOnUIThread(IBoundCall& call);

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnFinalMessage(HWND window) override;

private:

    std::atomic<HWND> m_window{nullptr};
    static std::atomic<CUIThreadWindow*> s_global;
};
