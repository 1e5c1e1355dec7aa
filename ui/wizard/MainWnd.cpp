#include "ui/wizard/MainWnd.h"

#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "app/SmartLogger.h"
#include "engine/IUninstallTask.h"
#include "engine/UninstallTask.h"
#include "ui/wizard/WizardMessages.h"

namespace {

// Control ids of the wizard's buttons.
constexpr int kUninstallButton = 1003;
constexpr int kCloseButton = 1004;
constexpr int kMinimizeButton = 1007;
constexpr int kDoneButton = 1012;

}  // namespace

CMainWnd::CMainWnd(IUninstallTask* task) : m_task(task ? *task : *GetUninstallTask()), m_progressWnd(&m_task)
{
}

CMainWnd::~CMainWnd()
{
    m_progressWnd.Destroy();
    if (IsWindow())
        DestroyWindow();
}

bool CMainWnd::Create(HINSTANCE instance)
{
    if (!RegisterWndClass(instance)) {
        Log(L"main window: register class failed, error[%lu]", ::GetLastError());
        return false;
    }
    if (!CWindowImpl::Create(nullptr, nullptr, L"", 0, 0, instance)) {
        Log(L"main window: create window failed, error[%lu]", ::GetLastError());
        return false;
    }
    return true;
}

BOOL CMainWnd::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return TRUE;
    case WM_CLOSE:
        CloseSequence();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kUninstallButton:
            StartUninstall(false);
            return TRUE;
        case kCloseButton:
        case kDoneButton:
            CloseSequence();
            return TRUE;
        case kMinimizeButton:
            ::ShowWindow(m_hWnd, SW_MINIMIZE);
            return TRUE;
        default:
            break;
        }
        break;
    case UM_WIZARD_STEP:
        if (lParam != 0 && wParam == 3)
            StartSilentRun();
        else
            CloseSequence();
        return TRUE;
    case UM_ACTIVATE_WIZARD:
        BringToFront();
        return TRUE;
    case UM_UNINSTALL_PROGRESS:
        OnProgress(wParam);
        return TRUE;
    case UM_UNINSTALL_END:
        m_endShown = true;
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

void CMainWnd::OnCreate()
{
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    m_progressWnd.SetNotifyWindow(m_hWnd);
    if (CCommandParser::Instance().IsSilent())
        ::PostMessageW(m_hWnd, UM_WIZARD_STEP, 3, 1);
    else
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
}

void CMainWnd::StartUninstall(bool removeAppData)
{
    m_progressWnd.SetRemoveAppData(removeAppData);
    m_progressWnd.Show();
}

void CMainWnd::StartSilentRun()
{
    m_progressWnd.Show();
    m_runState = kSilentRun;
}

void CMainWnd::OnProgress(WPARAM percent)
{
    // Unsigned, so a negative value shows as 99 too.
    m_progress = percent > 99 ? 99 : static_cast<int>(percent);
}

void CMainWnd::BringToFront()
{
    // A silent run has no visible window to bring forward.
    if (m_runState != kInteractive || !m_hWnd)
        return;
    if (::IsIconic(m_hWnd))
        ::ShowWindow(m_hWnd, SW_RESTORE);
    if (!::IsWindowVisible(m_hWnd))
        ::ShowWindow(m_hWnd, SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
}

void CMainWnd::CloseSequence()
{
    // The wait below may let another close request in.
    if (m_closing)
        return;
    m_closing = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    CInstanceMutex::Global().Release();
    Log(L"CMainWnd::OnClose");
    m_progressWnd.WaitForEnd();
    Log(L"CMainWnd::OnClose finish");
    m_task.DetachCallback();
    ::DestroyWindow(m_hWnd);
    ::PostQuitMessage(0);
}
