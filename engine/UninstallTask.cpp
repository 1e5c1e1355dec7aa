#include "engine/UninstallTask.h"

#include <windows.h>

#include <string>

#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/UIThreadWindow.h"
#include "config/SevenZipLibrary.h"
#include "engine/SignatureCheck.h"

CUninstallTask& CUninstallTask::Instance()
{
    static CUninstallTask task;
    return task;
}

IUninstallTask* GetUninstallTask()
{
    return &CUninstallTask::Instance();
}

int CUninstallTask::PreInitCheckFor(const wchar_t* executablePath)
{
    if (!IsSigned(executablePath))
        return 2;
    CUIThreadWindow::CreateGlobal();
    if (!CSevenZipLibrary::Instance().Load(JoinPath(FolderOf(executablePath), L"7z.dll")))
        return 3;
    return 0;
}

int CUninstallTask::PreInitCheck()
{
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return PreInitCheckFor(exe);
}

BOOL CUninstallTask::InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                                const wchar_t* projectFileName)
{
    return m_config.InitConfig(instance, static_cast<UINT>(resourceId), resourceType, projectFileName) ? TRUE : FALSE;
}

void CUninstallTask::Start(IUninstallCallback* callback)
{
    m_uninstaller.Start(callback);
    Log(L"start uninstall thread...");
}

void CUninstallTask::WriteLog(const wchar_t* text)
{
    Log(L"%s", text ? text : L"");
}

// The game-center calls serve a companion component this product does not ship.
BOOL CUninstallTask::IsGameCenterNeverPlayed()
{
    return FALSE;
}

void CUninstallTask::SetRemoveGameCenter(int remove)
{
    if (m_uninstaller.GameCenterIsOurs())
        m_uninstaller.SetRemoveGameCenter(remove);
}

BOOL CUninstallTask::IsGameCenterOurs()
{
    return m_uninstaller.GameCenterIsOurs() ? TRUE : FALSE;
}

void CUninstallTask::SetRemoveAppData(int remove)
{
    m_uninstaller.SetRemoveAppData(remove);
}

void CUninstallTask::SetInstallDir(const wchar_t* folder)
{
    m_uninstaller.SetInstallDir(folder);
}

void CUninstallTask::GetInstallDir(wchar_t* buffer, int capacity)
{
    const std::wstring& folder = m_uninstaller.InstallDir();
    if (folder.empty() || !buffer || static_cast<int>(folder.size()) >= capacity)
        return;
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = L'\0';
}

void CUninstallTask::DetachCallback()
{
    m_uninstaller.DetachCallback();
}

int CUninstallTask::GetStyleFlag()
{
    return 1;
}

void CUninstallTask::Release()
{
}
