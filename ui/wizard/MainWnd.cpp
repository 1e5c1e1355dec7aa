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

bool RegisterMainClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (::GetClassInfoExW(instance, CMainWnd::kClassName, &existing))
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = CMainWnd::kClassName;
    return ::RegisterClassExW(&windowClass) != 0;
}

}  // namespace

CMainWnd::CMainWnd(IUninstallTask* task) : m_task(task ? *task : *GetUninstallTask()), m_progressWnd(&m_task)
{
}

CMainWnd::~CMainWnd()
{
    m_progressWnd.Destroy();
    if (m_window && ::IsWindow(m_window))
        ::DestroyWindow(m_window);
}

bool CMainWnd::Create(HINSTANCE instance)
{
    if (!RegisterMainClass(instance, &CMainWnd::WindowProc)) {
        Log(L"main window: register class failed, error[%lu]", ::GetLastError());
        return false;
    }
    HWND window = ::CreateWindowExW(kExStyle, kClassName, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                    CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (!window) {
        Log(L"main window: create window failed, error[%lu]", ::GetLastError());
        return false;
    }
    return true;
}

LRESULT CALLBACK CMainWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<CMainWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    auto* self = reinterpret_cast<CMainWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT CMainWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_CLOSE:
        CloseSequence();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kUninstallButton:
            StartUninstall(false);
            return 0;
        case kCloseButton:
        case kDoneButton:
            CloseSequence();
            return 0;
        case kMinimizeButton:
            ::ShowWindow(m_window, SW_MINIMIZE);
            return 0;
        default:
            break;
        }
        break;
    case UM_WIZARD_STEP:
        if (lParam != 0 && wParam == 3)
            StartSilentRun();
        else
            CloseSequence();
        return 0;
    case UM_ACTIVATE_WIZARD:
        BringToFront();
        return 0;
    case UM_UNINSTALL_PROGRESS:
        OnProgress(wParam);
        return 0;
    case UM_UNINSTALL_END:
        m_endShown = true;
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void CMainWnd::OnCreate()
{
    ::SetWindowPos(m_window, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    m_progressWnd.SetNotifyWindow(m_window);
    if (CCommandParser::Instance().IsSilent())
        ::PostMessageW(m_window, UM_WIZARD_STEP, 3, 1);
    else
        ::ShowWindow(m_window, SW_SHOWNORMAL);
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
    if (m_runState != kInteractive || !m_window)
        return;
    if (::IsIconic(m_window))
        ::ShowWindow(m_window, SW_RESTORE);
    if (!::IsWindowVisible(m_window))
        ::ShowWindow(m_window, SW_SHOW);
    ::SetForegroundWindow(m_window);
}

void CMainWnd::CloseSequence()
{
    // The wait below may let another close request in.
    if (m_closing)
        return;
    m_closing = true;
    ::ShowWindow(m_window, SW_HIDE);
    CInstanceMutex::Global().Release();
    Log(L"CMainWnd::OnClose");
    m_progressWnd.WaitForEnd();
    Log(L"CMainWnd::OnClose finish");
    m_task.DetachCallback();
    ::DestroyWindow(m_window);
    ::PostQuitMessage(0);
}
