#pragma once

#include <windows.h>

#include "app/WinTraits.h"
#include "app/WindowImpl.h"
#include "ui/wizard/ProgressWnd.h"

struct IUninstallTask;

// The wizard's main window. In a silent run it stays hidden and starts the uninstall as soon as
// the message loop runs; the progress window's end report closes it, and the close waits for the
// engine's final signal before it detaches from the task and quits the loop.
using CMainWndTraits = CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, WS_EX_LAYERED>;

class CMainWnd : public CWindowImpl<CMainWnd, CWindow, CMainWndTraits>
{
public:
    static constexpr const wchar_t* kClassName = L"VeluWallPaperSetupMainWnd";
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 491;
    static constexpr DWORD kStyle = CMainWndTraits::kStyle;
    static constexpr DWORD kExStyle = CMainWndTraits::kExStyle;
    static const wchar_t* GetWndClassName() { return kClassName; }
    static UINT GetWndClassStyle() { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
    // Run states.
    static constexpr int kInteractive = 1;
    static constexpr int kSilentRun = 4;

    // task null: the process's task.
    explicit CMainWnd(IUninstallTask* task = nullptr);
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Registers the class and creates the window (hidden in a silent run). False when either fails.
    bool Create(HINSTANCE instance);
    HWND Handle() const { return m_hWnd; }
    int RunState() const { return m_runState; }
    // The last percentage shown, 0 to 99.
    int Progress() const { return m_progress; }
    bool EndShown() const { return m_endShown; }
    CProgressWnd& ProgressWindow() { return m_progressWnd; }

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnCreate();
    void StartUninstall(bool removeAppData);
    void StartSilentRun();
    void OnProgress(WPARAM percent);
    void BringToFront();
    void CloseSequence();

    IUninstallTask& m_task;
    CProgressWnd m_progressWnd;
    int m_runState = kInteractive;
    int m_progress = 0;
    bool m_endShown = false;
    bool m_closing = false;
};
