#pragma once

#include <windows.h>

#include "ui/wizard/ProgressWnd.h"

struct IUninstallTask;

// The wizard's main window. In a silent run it stays hidden and starts the uninstall as soon as
// the message loop runs; the progress window's end report closes it, and the close waits for the
// engine's final signal before it detaches from the task and quits the loop.
class CMainWnd
{
public:
    static constexpr const wchar_t* kClassName = L"VeluWallPaperSetupMainWnd";
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 491;
    static constexpr DWORD kStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX;
    static constexpr DWORD kExStyle = WS_EX_LAYERED;
    // Run states.
    static constexpr int kInteractive = 1;
    static constexpr int kSilentRun = 4;

    // task null: the process's task.
    explicit CMainWnd(IUninstallTask* task = nullptr);
    ~CMainWnd();
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Registers the class and creates the window (hidden in a silent run). False when either fails.
    bool Create(HINSTANCE instance);
    HWND Handle() const { return m_window; }
    int RunState() const { return m_runState; }
    // The last percentage shown, 0 to 99.
    int Progress() const { return m_progress; }
    bool EndShown() const { return m_endShown; }
    CProgressWnd& ProgressWindow() { return m_progressWnd; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void StartUninstall(bool removeAppData);
    void StartSilentRun();
    void OnProgress(WPARAM percent);
    void BringToFront();
    void CloseSequence();

    IUninstallTask& m_task;
    HWND m_window = nullptr;
    CProgressWnd m_progressWnd;
    int m_runState = kInteractive;
    int m_progress = 0;
    bool m_endShown = false;
    bool m_closing = false;
};
