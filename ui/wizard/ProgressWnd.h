#pragma once

#include <windows.h>

#include <string>

#include "app/Handles.h"
#include "app/WinTraits.h"
#include "engine/IUninstallCallback.h"
#include "ui/layer/IBaseWnd.h"
#include "ui/layer/LayerWindowBase.h"

struct IUninstallTask;

// The wizard's receiver of the engine's callbacks: starts the task, forwards progress and the end
// to the notify window, records the uninstall date and owns the end signal the main window waits
// for when it closes. Its own window (interactive runs only) is created hidden and never shown.
using CProgressWndTraits = CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, WS_EX_LAYERED>;

class CProgressWnd : public CLayerWindowBase<CProgressWnd, CProgressWndTraits>, public IBaseWnd, public IUninstallCallback
{
public:
    static constexpr const wchar_t* kClassName = L"VeluWallPaperSetupProgressWnd";
    static const wchar_t* GetWndClassName() { return kClassName; }
    static constexpr int kWidth = 542;
    static constexpr int kHeight = 302;
    static constexpr const wchar_t* kDateKey = L"Software\\VeluWallPaperEver";
    static constexpr const wchar_t* kDateValue = L"unistdate";
    static constexpr DWORD kEndWaitMs = 1200000;

    // task null: the process's task.
    explicit CProgressWnd(IUninstallTask* task = nullptr);
    ~CProgressWnd() override;
    CProgressWnd(const CProgressWnd&) = delete;
    CProgressWnd& operator=(const CProgressWnd&) = delete;

    // Starts the uninstall with this object as the callback.
    void Show() override;
    void Hide() override;
    void SetNotifyWindow(HWND window) override { m_notifyWindow = window; }
    void SetPositionWindow(HWND window) override { m_positionWindow = window; }
    void Destroy() override;

    // The hidden window, null in a silent run and before Show.
    HWND Handle() const { return m_hWnd; }
    void SetRemoveAppData(bool remove);
    // True when the end signal exists and was set within kEndWaitMs (or waitMs).
    bool WaitForEnd(DWORD waitMs = kEndWaitMs);
    bool EndReported() const { return static_cast<bool>(m_endSignal); }
    const std::wstring& InstallDate() const { return m_installDate; }

    void OnUninstallStart() override;
    void OnUninstallProgress(int percent) override;
    void OnUninstallEnd() override;
    void OnRealUninstallEnd() override;

    // The local time as "%04d-%02d-%02d %02d:%02d:%02d".
    static std::wstring FormatDateTime(const SYSTEMTIME& time);

protected:
    void OnCreate() override;
    void DrawBackground(HDC, const RECT&) override {}

private:
    void CreateHiddenWindow();

    IUninstallTask& m_task;
    HWND m_positionWindow = nullptr;
    HWND m_notifyWindow = nullptr;
    CUniqueHandle m_endSignal;
    std::wstring m_installDate;
};
