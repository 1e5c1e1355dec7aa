#pragma once

#include "config/SetupConfig.h"
#include "engine/IUninstallTask.h"
#include "engine/Uninstaller.h"

// The process's uninstall task: owns the setup configuration and the procedure, and starts the
// procedure on its worker thread.
class CUninstallTask : public IUninstallTask
{
public:
    CUninstallTask() = default;
    CUninstallTask(const CUninstallTask&) = delete;
    CUninstallTask& operator=(const CUninstallTask&) = delete;

    // The process's task, made on first use and kept until the process ends.
    static CUninstallTask& Instance();

    int PreInitCheck() override;
    BOOL InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                    const wchar_t* projectFileName) override;
    void Start(IUninstallCallback* callback) override;
    void WriteLog(const wchar_t* text) override;
    BOOL IsGameCenterNeverPlayed() override;
    void SetRemoveGameCenter(int remove) override;
    BOOL IsGameCenterOurs() override;
    void SetRemoveAppData(int remove) override;
    void SetInstallDir(const wchar_t* folder) override;
    void GetInstallDir(wchar_t* buffer, int capacity) override;
    void DetachCallback() override;
    int GetStyleFlag() override;
    void Release() override;

    CSetupConfig& Config() { return m_config; }
    CUninstaller& Uninstaller() { return m_uninstaller; }

    // The check behind PreInitCheck for a given executable path and the install folder whose
    // "Utils\7z.dll" the library beside it must equal.
    static int PreInitCheckFor(const wchar_t* executablePath, const std::wstring& installDir);

private:
    CSetupConfig m_config;
    CUninstaller m_uninstaller{m_config};
};

// True when the open library has the same bytes as installDir's "Utils\7z.dll".
bool IsInstalledSevenZip(void* library, const std::wstring& installDir);

// The process's task as start-up and the wizard see it.
IUninstallTask* GetUninstallTask();
