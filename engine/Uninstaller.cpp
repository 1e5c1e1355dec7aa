/*
 * Carries out the uninstall on a worker thread. Start stores the callback and launches the thread;
 * Run reads the reporting values, and RunProcedure then walks a fixed list of steps. The install
 * folder is canonicalised and checked first. When it is refused, every step that touches the
 * folder's processes or files is skipped. Shortcuts, data folders, registry keys, autorun, the
 * uninstall entry and the driver service are still removed. Progress and the start and end go to
 * the callback through the UI-thread window. m_callbackLock serialises the final signal with
 * DetachCallback.
 */
#include "engine/Uninstaller.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>

#include "app/AutoLocker.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "app/StringUtils.h"
#include "app/UIThreadWindow.h"
#include "app/mf_bind_t.h"
#include "app/mf_bind_t_1.h"
#include "config/FileVersion.h"
#include "config/ProductIdentity.h"
#include "config/SetupConfig.h"
#include "engine/Autorun.h"
#include "engine/DangerousFolder.h"
#include "engine/DriverService.h"
#include "engine/FileRemoval.h"
#include "engine/InstallFolder.h"
#include "engine/IUninstallCallback.h"
#include "engine/PluginCalls.h"
#include "engine/ProcessTermination.h"
#include "engine/RunOnceBatch.h"
#include "engine/RunRecord.h"
#include "engine/ShellCleanup.h"

namespace {

// CSIDL_FLAG_CREATE asks the shell to create the folder when it is missing. On failure the
// function returns an empty string, which callers treat as nothing to remove.
std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

// Removes special folder\relative when it exists.
void RemoveDataFolder(int csidl, const wchar_t* relative)
{
    std::wstring root = SpecialFolder(csidl);
    if (root.empty())
        return;
    std::wstring folder = JoinPath(root, relative);
    if (FolderExists(folder))
        RemoveDirectoryTree(folder.c_str());
}

}  // namespace

CUninstaller::CUninstaller(CSetupConfig& config) : m_config(config)
{
}

bool CUninstaller::Start(IUninstallCallback* callback)
{
    // The callback is stored before the thread starts, so the worker's first delivery already sees
    // it.
    m_callback.store(callback);
    return m_thread.Start(0, this) != FALSE;
}

void CUninstaller::DetachCallback()
{
    // Because this takes the lock, DetachCallback waits for a DeliverRealEnd that is already
    // running. After it returns, DeliverRealEnd finds null.
    CAutoLocker lock(m_callbackLock);
    m_callback.store(nullptr);
}

int CUninstaller::TickProgress(int counter, int total)
{
    // A total of zero or less gives 98 and avoids the division. Example: counter 5 of total 20
    // gives 5/20*88+10 = 32.
    if (total <= 0)
        return 98;
    float value = static_cast<float>(counter) / static_cast<float>(total) * 88.0f + 10.0f;
    return static_cast<int>(value);
}

void CUninstaller::Run(int)
{
    // This must run before RunProcedure, because the run record and PostRecord use the version and
    // channel id read here. It reads the raw m_installDir, not the canonical form.
    ReadReportValues();
    RunProcedure();
}

void CUninstaller::ReadReportValues()
{
    m_productVersion.clear();
    wchar_t exe[MAX_PATH] = {};
    if (::PathCombineW(exe, m_installDir.c_str(), product::kMainExe))
        FileVersionText(exe, m_productVersion);

    std::wstring pid;
    // The channel id is trimmed, and is empty when it cannot be read.
    m_channelId = ReadChannelId(HKEY_CURRENT_USER, pid) ? Trim(pid) : std::wstring();
}

bool CUninstaller::TrustInstallFolder(std::wstring& canonical) const
{
    std::wstring why;
    if (!CanonicalInstallFolder(m_installDir, canonical, why)) {
        Log(L"install folder [%s] refused: %s; its processes and files are left alone", m_installDir.c_str(),
            why.c_str());
        return false;
    }
    if (IsDangerousInstallFolder(canonical)) {
        Log(L"install folder [%s] is a system or user folder: its processes and files are left alone",
            canonical.c_str());
        return false;
    }
    return true;
}

void CUninstaller::RunProcedure()
{
    // Nothing in a folder that is not the product's own is stopped, started, loaded or removed:
    // such a run leaves the folder steps out and cleans up only the product's registrations.
    std::wstring canonical;
    const bool folderSafe = TrustInstallFolder(canonical);
    const std::wstring installDir = folderSafe ? canonical : std::wstring();
    // folder is the text that is logged and recorded: the canonical path when the folder is
    // trusted, and the raw setting otherwise.
    const wchar_t* folder = folderSafe ? installDir.c_str() : m_installDir.c_str();
    m_folderRefused = !folderSafe;
    CRunRecord& record = CRunRecord::Global();
    record.SetProcedureRan();
    record.SetInstallFolder(folder);
    record.SetProductVersion(m_productVersion);
    // The data is recorded as kept whenever m_removeAppData is 0, which includes the case where
    // SetRemoveAppData was never called.
    record.SetDataKept(m_removeAppData == 0);
    if (!folderSafe)
        record.Note(CRunRecord::Kind::Refused, m_installDir, L"not the product's own folder: its files stay");

    DeliverStart();
    // Stages 1 to 9 mark the fixed steps; the file-deletion ticks later report 10 to 98 through
    // TickProgress.
    ReportProgress(1);
    if (folderSafe)
        KillModuleUsers(installDir);

    Log(L"start call program");
    if (folderSafe)
        CallUninstallPrograms(installDir);
    ReportProgress(4);

    Log(L"start close all processes");
    if (folderSafe)
        KillProcessesInInstallPath(installDir);
    ReportProgress(5);

    if (folderSafe)
        CallWallpaperHelper(installDir);

    Log(L"remove desktop shortcuts");
    RemoveDesktopShortcuts();
    ReportProgress(6);

    Log(L"remove start menu shortcuts");
    RemoveStartMenuFolder();

    RemoveCachesAndData();
    ReportProgress(7);

    Log(L"remove file by registry");
    if (folderSafe) {
        RemoveFilesByRegistry(HKEY_LOCAL_MACHINE, installDir.c_str(), kFileListKey, m_leftovers);
        RemoveFilesByRegistry(HKEY_LOCAL_MACHINE, installDir.c_str(), kFilePeKey, m_leftovers);
    }

    Log(L"remove registry");
    RemoveRegistryKeys();
    ReportProgress(8);

    Log(L"remove autorun");
    // When the folder is refused, installDir is empty, so RemoveAutorun and later
    // WriteRunOnceBatch receive an empty folder.
    RemoveAutorun(installDir);
    ReportProgress(9);

    DeleteUninstallEntry();
    RemoveDriverService(kDriverService);

    Log(L"start delete all files in %s", folder);
    if (folderSafe) {
        IUninstallRootDirList* list = m_config.GetRootDirList();
        if (list)
            DeleteAllFiles(installDir.c_str(), *list, m_leftovers, &m_fileTotal, [this] { OnFileTick(); });
    }
    Log(L"end delete all files in %s", folder);

    RemoveOldEditionUninstaller();
    ReportProgress(97);

    if (folderSafe)
        DeleteFilesByExtension(installDir.c_str(), L".tmp");
    ReportProgress(98);

    Log(L"start create runonce bat");
    // m_leftovers has been passed to each removal step above, and what it now holds goes to the
    // run-once batch writer.
    WriteRunOnceBatch(m_leftovers, installDir.c_str());
    ReportProgress(100);

    // The order is the end notice on the UI thread, then the posted record, then the real-end
    // signal on the worker.
    DeliverEnd();
    PostRecord();
    DeliverRealEnd();
}

void CUninstaller::PostRecord()
{
    if (!m_recordSender) {
        Log(L"no uninstall record sender, record not posted");
        return;
    }
    // "set" is the record type. The result is only logged.
    BOOL result = m_recordSender("set", m_channelId.c_str(), m_productVersion.c_str());
    Log(L"re unistinfo ret=%lu", static_cast<unsigned long>(result));
}

void CUninstaller::CallUninstallPrograms(const std::wstring& installDir)
{
    const wchar_t* folder = installDir.c_str();
    CallProgramsOnUninst(GetUninstPrograms(m_config), folder, static_cast<int>(installDir.size()));
    CallRundllUnregister(m_config.UnregisterRecords(), folder);
    CallRunListForProduct(folder);
    CallFilePeList(HKEY_LOCAL_MACHINE, folder);
}

void CUninstaller::RemoveCachesAndData()
{
    RemoveDataFolder(CSIDL_LOCAL_APPDATA, L"zazado\\cef_cache");
    RemoveDataFolder(CSIDL_APPDATA, L"zazado");
    Log(L"remove cef cache");
    // The cache subfolder and the roaming folder are always removed; the local application-data
    // folder is removed only when requested.
    if (m_removeAppData) {
        Log(L"remove appdata");
        RemoveDataFolder(CSIDL_LOCAL_APPDATA, L"zazado");
    }
}

void CUninstaller::RemoveRegistryKeys()
{
    wchar_t subKey[1024] = {};
    m_config.GetRegSubKey(subKey, 1024);
    // An empty subkey from the config stops all four deletions, including the fixed HKCU and HKCR
    // keys.
    if (!subKey[0])
        return;
    ::SHDeleteKeyW(m_config.GetRegRoot(), subKey);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, product::kChannelKey);
    ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZazaDO");
    ::SHDeleteKeyW(HKEY_CLASSES_ROOT, L"VeluWallpaper");
}

void CUninstaller::DeliverStart()
{
    mf_bind_t<CUninstaller> call(this, &CUninstaller::NotifyStart);
    CUIThreadWindow::RunOnUIThread(call);
}

void CUninstaller::DeliverEnd()
{
    mf_bind_t<CUninstaller> call(this, &CUninstaller::NotifyEnd);
    CUIThreadWindow::RunOnUIThread(call);
}

void CUninstaller::ReportProgress(int stage)
{
    wchar_t line[32] = {};
    // A count of 31 leaves the last, zero-initialised character in place, so the line stays
    // terminated.
    _snwprintf(line, 31, L"nProgress=%d\n", stage);
    ::OutputDebugStringW(line);
    // The callback never sees 100: ReportProgress(100) delivers 99.
    mf_bind_t_1<CUninstaller, int> call(this, &CUninstaller::NotifyProgress, std::min(stage, 99));
    CUIThreadWindow::RunOnUIThread(call);
}

void CUninstaller::OnFileTick()
{
    // Clamping keeps extra ticks from pushing past the total. With a total of 0, m_deletedFiles
    // stays 0 and TickProgress gives 98.
    m_deletedFiles = std::min(m_deletedFiles + 1, m_fileTotal);
    ReportProgress(TickProgress(m_deletedFiles, m_fileTotal));
}

void CUninstaller::DeliverRealEnd()
{
    // This runs on the worker and holds the lock for the whole call, so the callback cannot be
    // detached in the middle of it.
    CAutoLocker lock(m_callbackLock);
    if (IUninstallCallback* callback = m_callback.load())
        callback->OnRealUninstallEnd();
}

void CUninstaller::NotifyStart()
{
    // The callback is loaded when the call runs on the UI thread, so a detach between posting and
    // running suppresses the notice.
    if (IUninstallCallback* callback = m_callback.load())
        callback->OnUninstallStart();
}

void CUninstaller::NotifyProgress(int percent)
{
    if (IUninstallCallback* callback = m_callback.load())
        callback->OnUninstallProgress(percent);
}

void CUninstaller::NotifyEnd()
{
    if (IUninstallCallback* callback = m_callback.load())
        callback->OnUninstallEnd();
}
