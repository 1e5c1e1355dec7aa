#pragma once

#include <windows.h>

#include <utility>

#include "app/Window.h"

// A modal dialog from a dialog template whose messages go to the object that runs it. The object
// is handed over with WM_INITDIALOG and forgotten at WM_NCDESTROY.
template <class T, class TBase = CWindow>
class CDialogImpl : public TBase
{
public:
    CDialogImpl() = default;
    CDialogImpl(const CDialogImpl&) = delete;
    CDialogImpl& operator=(const CDialogImpl&) = delete;

    // Handles one message: TRUE and result when handled, FALSE for the dialog's own processing.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    virtual ~CDialogImpl() = default;
    virtual DLGPROC GetDialogProc() { return &CDialogImpl::DialogProc; }
    virtual void OnFinalMessage(HWND) {}

    // Runs the dialog of template T::IDD from module; its end result, or -1 when it cannot be made.
    INT_PTR DoModal(HWND owner, HINSTANCE module = nullptr)
    {
        if (!module)
            module = ::GetModuleHandleW(nullptr);
        return ::DialogBoxParamW(module, MAKEINTRESOURCEW(T::IDD), owner, GetDialogProc(),
                                 reinterpret_cast<LPARAM>(static_cast<CDialogImpl*>(this)));
    }

    BOOL EndDialog(INT_PTR result) { return ::EndDialog(this->m_hWnd, result); }
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

protected:
    BOOL m_bMsgHandled = FALSE;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) {
            auto* created = reinterpret_cast<CDialogImpl*>(lParam);
            if (created) {
                ::SetWindowLongPtrW(window, DWLP_USER, lParam);
                created->m_hWnd = window;
            }
        }
        auto* self = reinterpret_cast<CDialogImpl*>(::GetWindowLongPtrW(window, DWLP_USER));
        if (!self)
            return FALSE;

        MSG current{window, message, wParam, lParam, 0, {0, 0}};
        const MSG* previousMsg = std::exchange(self->m_pCurrentMsg, &current);
        BOOL previousHandled = self->m_bMsgHandled;
        LRESULT result = 0;
        BOOL handled = self->ProcessWindowMessage(window, message, wParam, lParam, result);
        self->m_bMsgHandled = previousHandled;
        self->m_pCurrentMsg = previousMsg;

        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(window, DWLP_USER, 0);
            self->m_hWnd = nullptr;
            self->OnFinalMessage(window);
        }
        if (!handled)
            return FALSE;
        // These answer through the procedure's own result; the rest through DWLP_MSGRESULT.
        if (message == WM_INITDIALOG || message == WM_CTLCOLORDLG || message == WM_CTLCOLORSTATIC)
            return static_cast<INT_PTR>(result);
        ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    }

    const MSG* m_pCurrentMsg = nullptr;
};
