/*
 * Exposes the process-wide uninstall task behind the IUninstallTask interface, and forwards most
 * calls to the CUninstaller and CSetupConfig it owns. PreInitCheckFor gates start-up in two steps:
 * the running executable must first pass IsSigned, and then the 7z.dll beside it must match the
 * installed copy byte for byte and load through CSevenZipLibrary. Several interface calls return
 * fixed answers and touch no state.
 */
#include "engine/UninstallTask.h"

#include <windows.h>

#include <string>

#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/UIThreadWindow.h"
#include "config/SevenZipLibrary.h"
#include "engine/SignatureCheck.h"

// A function-local static, built on the first call; GetUninstallTask hands out this same object
// each time.
CUninstallTask& CUninstallTask::Instance()
{
    static CUninstallTask task;
    return task;
}

IUninstallTask* GetUninstallTask()
{
    return &CUninstallTask::Instance();
}

namespace {

constexpr const wchar_t* kSevenZipName = L"7z.dll";
constexpr const wchar_t* kInstalledSevenZip = L"Utils\\7z.dll";
// Return codes of PreInitCheckFor; 0 means both the signature check and the library load
// succeeded.
constexpr int kNotSigned = 2;
constexpr int kNoSevenZip = 3;

}  // namespace

// An empty installDir gives false without any comparison, so a task with no install folder never
// accepts the library.
bool IsInstalledSevenZip(void* library, const std::wstring& installDir)
{
    return !installDir.empty() && SameFileContent(library, JoinPath(installDir, kInstalledSevenZip));
}

int CUninstallTask::PreInitCheckFor(const wchar_t* executablePath, const std::wstring& installDir)
{
    // The signature check comes first, so the global UI-thread window is created only for a signed
    // executable.
    if (!IsSigned(executablePath))
        return kNotSigned;
    CUIThreadWindow::CreateGlobal();
    // 7-Zip's library carries no signature: the copy beside this program is loaded only when it is
    // byte for byte the one installed with the product, and is held against writers from the
    // comparison until it is loaded.
    std::wstring library = JoinPath(FolderOf(executablePath), kSevenZipName);
    // Sharing is FILE_SHARE_READ only, so no other handle can open the file for writing while held
    // is open. A failed open leaves held empty.
    CUniqueFile held(::CreateFileW(library.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // The library opened, but its content differs from the installed copy: the refusal is logged.
    if (held && !IsInstalledSevenZip(held.get(), installDir)) {
        Log(L"7z.dll [%s] is not the one in the install folder [%s], not loaded", library.c_str(),
            installDir.c_str());
        return kNoSevenZip;
    }
    // A missing library (held empty) also gives kNoSevenZip, without a log line. held stays open
    // until the function returns, which covers the Load call.
    if (!held || !CSevenZipLibrary::Instance().Load(library))
        return kNoSevenZip;
    return 0;
}

int CUninstallTask::PreInitCheck()
{
    // With a null module handle, GetModuleFileNameW returns the path of the process's own
    // executable.
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return PreInitCheckFor(exe, m_uninstaller.InstallDir());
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
    // The request is dropped unless the uninstaller reports the component as its own.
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
    // Nothing is written when the folder is empty, the buffer is null, or the folder plus its
    // terminator does not fit. For example, a capacity of 10 accepts at most 9 characters. In
    // these cases the caller's buffer is left unchanged.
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
