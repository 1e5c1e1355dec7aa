#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/CriticalSection.h"
#include "app/IThreadCallback.h"
#include "app/XThread.h"

class CSetupConfig;
struct IUninstallCallback;

// The uninstall itself: one fixed, ordered list of steps run on the worker thread. No step stops
// the procedure; each logs what failed and the next one runs. Progress and the start and end are
// reported to the callback on the UI thread (through the process's UI-thread window), the final
// signal on the worker under the callback lock.
class CUninstaller : public IThreadCallback
{
public:
    // The procedure's driver service.
    static constexpr const wchar_t* kDriverService = L"vodivuv";
    // The registry lists of files the product added to its folder.
    static constexpr const wchar_t* kFileListKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\file_list";

    explicit CUninstaller(CSetupConfig& config);
    CUninstaller(const CUninstaller&) = delete;
    CUninstaller& operator=(const CUninstaller&) = delete;

    // Stores the callback and has the worker run the procedure once. False when a run is still
    // in progress (the callback is replaced all the same) or the worker cannot be set up.
    bool Start(IUninstallCallback* callback);
    // Worker side: reads the product version and channel id, then runs the procedure.
    void Run(int parameter) override;

    void SetInstallDir(const wchar_t* folder) { m_installDir = folder ? folder : L""; }
    const std::wstring& InstallDir() const { return m_installDir; }
    void SetRemoveAppData(int remove) { m_removeAppData = remove; }
    void SetRemoveGameCenter(int remove) { m_removeGameCenter = remove; }
    int GameCenterIsOurs() const { return m_gameCenterIsOurs; }
    // Takes the callback lock and clears the callback: nothing is called back after this.
    void DetachCallback();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // True once a run found the install folder not to be the product's own.
    bool FolderRefused() const { return m_folderRefused; }

    const std::wstring& ProductVersion() const { return m_productVersion; }
    const std::wstring& ChannelId() const { return m_channelId; }

    // Posts the end-of-uninstall record (type, channel id, product version); set by start-up,
    // which knows the reporting side. Without one the record is not posted.
    using RecordSender = BOOL (*)(const char* type, const wchar_t* pid, const wchar_t* appver);
    void SetRecordSender(RecordSender sender) { m_recordSender = sender; }

    // The progress of a file tick: trunc(counter / total * 88 + 10) in single precision; 98 when
    // nothing was counted.
    static int TickProgress(int counter, int total);

private:
    void ReadReportValues();
    void PostRecord();
    void RunProcedure();
    // The install folder in its canonical form when it is the product's own; false (with a log
    // line) when it cannot be trusted.
    bool TrustInstallFolder(std::wstring& canonical) const;
    void CallUninstallPrograms(const std::wstring& installDir);
    void RemoveCachesAndData();
    void RemoveRegistryKeys();

    // Sent to the UI thread; the worker waits until the call has been made there.
    void DeliverStart();
    void DeliverEnd();
    void ReportProgress(int stage);
    void OnFileTick();
    // On the worker, under the callback lock.
    void DeliverRealEnd();

    // Made on the UI thread with the callback as it is at that moment.
    void NotifyStart();
    void NotifyProgress(int percent);
    void NotifyEnd();

    CSetupConfig& m_config;
    int m_deletedFiles = 0;
    std::wstring m_installDir;
    std::vector<std::wstring> m_leftovers;
    std::atomic<IUninstallCallback*> m_callback{nullptr};
    CXThread m_thread;
    int m_removeGameCenter = 0;
    int m_gameCenterIsOurs = 0;
    int m_removeAppData = 0;
    std::atomic<bool> m_folderRefused{false};
    CCriticalSection m_callbackLock;
    int m_fileTotal = 0;
    std::wstring m_productVersion;
    std::wstring m_channelId;
    RecordSender m_recordSender = nullptr;
};
