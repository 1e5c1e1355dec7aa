/*
 * Receives the uninstall engine's callbacks for the wizard. Show creates a hidden window in
 * interactive runs, then starts the task with this object as its callback. OnUninstallStart reads
 * the install date, progress is forwarded synchronously to the notify window, and OnUninstallEnd
 * writes the uninstall date, reports the end and creates the manual-reset end event.
 * OnRealUninstallEnd then sets that event for WaitForEnd. It is set only if OnUninstallEnd ran
 * first, because the event exists only after that call.
 */
#include "ui/wizard/ProgressWnd.h"

#include <cstdio>

#include "app/CommandParser.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "engine/IUninstallTask.h"
#include "engine/UninstallTask.h"
#include "report/StatisticEvents.h"
#include "report/UninstallConfig.h"
#include "ui/wizard/WizardMessages.h"

// m_task is a reference and is not owned, so the task, whether passed in or the process's own,
// must outlive this object.
CProgressWnd::CProgressWnd(IUninstallTask* task) : m_task(task ? *task : *GetUninstallTask())
{
}

CProgressWnd::~CProgressWnd()
{
    Destroy();
}

void CProgressWnd::Show()
{
    if (!CCommandParser::Instance().IsSilent() && !m_hWnd)
        CreateHiddenWindow();
    // The task starts even when the window could not be made or the run is silent. Callbacks only
    // test m_hWnd and m_notifyWindow.
    m_task.Start(static_cast<IUninstallCallback*>(this));
}

void CProgressWnd::CreateHiddenWindow()
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // On failure m_hWnd stays null, so Hide and Destroy do nothing later.
    if (!RegisterWndClass(instance) || !CWindowImpl::Create(nullptr, nullptr, L"", 0, 0, instance)) {
        Log(L"progress window: create window failed, error[%lu]", ::GetLastError());
        return;
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
}

void CProgressWnd::OnCreate()
{
    POINT origin{0, 0};
    RECT position{};
    // The window's top-left follows the position window when one is set and readable; otherwise it
    // is the screen origin.
    if (m_positionWindow && ::GetWindowRect(m_positionWindow, &position))
        origin = POINT{position.left, position.top};
    ::SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CProgressWnd::Hide()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::ShowWindow(m_hWnd, SW_HIDE);
}

void CProgressWnd::Destroy()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

void CProgressWnd::SetRemoveAppData(bool remove)
{
    m_task.SetRemoveAppData(remove ? 1 : 0);
}

bool CProgressWnd::WaitForEnd(DWORD waitMs)
{
    if (!m_endSignal)
        return false;
    return ::WaitForSingleObject(m_endSignal.get(), waitMs) == WAIT_OBJECT_0;
}

std::wstring CProgressWnd::FormatDateTime(const SYSTEMTIME& time)
{
    wchar_t text[64] = {};
    // The count of 63 keeps the last element of the zeroed buffer as a terminator. Fields are
    // zero-padded, so 9:05:03 becomes "09:05:03".
    _snwprintf(text, 63, L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
               time.wMinute, time.wSecond);
    return text;
}

void CProgressWnd::OnUninstallStart()
{
    Log(L"OnUninstallStart callback...");
    wchar_t date[MAX_PATH] = {};
    // The size is in bytes and one character short of the buffer, so the value always ends in a
    // zero.
    DWORD size = sizeof(date) - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"InstallDate", RRF_RT_REG_SZ, nullptr, date,
                       &size) == ERROR_SUCCESS)
        m_installDate = date;
    else
        m_installDate.clear();
}

void CProgressWnd::OnUninstallProgress(int percent)
{
    if (m_notifyWindow)
        ::SendMessageW(m_notifyWindow, UM_UNINSTALL_PROGRESS, static_cast<WPARAM>(percent), 0);
    Log(L"Progress: %d", percent);
}

void CProgressWnd::OnUninstallEnd()
{
    if (!m_endSignal) {
        // Manual reset and initially unset. It is created only once, so a repeated end callback
        // reuses it. EndReported turns true from here.
        m_endSignal.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!m_endSignal)
            Log(L"create uninstall end event failed, error[%lu]", ::GetLastError());
    }

    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    std::wstring date = FormatDateTime(now);
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kDateKey, kDateValue, REG_SZ, date.c_str(),
                      static_cast<DWORD>((date.size() + 1) * sizeof(wchar_t)));
    SendUninstallEnd(m_installDate);

    // A silent run hides the window, posts the step asynchronously and returns. It skips the
    // questionnaire event and UM_UNINSTALL_END.
    if (CCommandParser::Instance().IsSilent()) {
        Hide();
        if (m_notifyWindow)
            ::PostMessageW(m_notifyWindow, UM_WIZARD_STEP, 4, 0);
        return;
    }
    if (!CUninstallConfig::Instance().GetQuestionnaireUrl().empty())
        SendQuestionShow();
    if (m_notifyWindow)
        ::SendMessageW(m_notifyWindow, UM_UNINSTALL_END, 0, 0);
    Log(L"uninstall end callback");
}

void CProgressWnd::OnRealUninstallEnd()
{
    if (m_endSignal)
        ::SetEvent(m_endSignal.get());
    Log(L"CInstallingModel::OnRealInstallEnd");
}
