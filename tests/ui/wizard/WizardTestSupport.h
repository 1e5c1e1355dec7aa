/*
 * CRecordingTask implements IUninstallTask with fixed answers and keeps what the wizard passes to
 * it. A test can then check those calls and fire the callbacks itself through the stored pointer.
 * CMessageSink owns a hidden 1x1 popup window whose procedure finds the sink through GWLP_USERDATA
 * and appends each message at or above WM_USER. Received must run on the thread that created the
 * sink, because only that thread's queue is pumped.
 */
#pragma once

// A task that records what the wizard asks of it, and a window that records what it is sent.
#include <windows.h>

#include <vector>

#include "engine/IUninstallCallback.h"
#include "engine/IUninstallTask.h"

class CRecordingTask : public IUninstallTask
{
public:
    int PreInitCheck() override { return 0; }
    BOOL InitConfig(HINSTANCE, int, const wchar_t*, const wchar_t*) override { return TRUE; }
    void Start(IUninstallCallback* callback) override
    {
        ++starts;
        this->callback = callback;
    }
    void WriteLog(const wchar_t*) override {}
    BOOL IsGameCenterNeverPlayed() override { return FALSE; }
    void SetRemoveGameCenter(int) override {}
    BOOL IsGameCenterOurs() override { return FALSE; }
    void SetRemoveAppData(int remove) override { removeAppData = remove; }
    void SetInstallDir(const wchar_t*) override {}
    void GetInstallDir(wchar_t*, int) override {}
    void DetachCallback() override { ++detaches; }
    int GetStyleFlag() override { return 1; }
    void Release() override {}

    int starts = 0;
    int detaches = 0;
    // The value -1 lets a test tell that SetRemoveAppData was never called apart from a call with
    // 0.
    int removeAppData = -1;
    IUninstallCallback* callback = nullptr;
};

// A hidden window of this thread that keeps every message in the wizard's range it receives.
class CMessageSink
{
public:
    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    CMessageSink()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"UtMessageSink";
        ::RegisterClassW(&windowClass);
        m_window = ::CreateWindowExW(0, L"UtMessageSink", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CMessageSink() { ::DestroyWindow(m_window); }
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    HWND Handle() const { return m_window; }
    // Dispatches what was posted to this thread, then gives everything received.
    const std::vector<Message>& Received()
    {
        MSG message;
        while (::PeekMessageW(&message, m_window, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        return m_received;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CMessageSink*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message >= WM_USER)
            self->m_received.push_back({message, wParam, lParam});
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    std::vector<Message> m_received;
};
