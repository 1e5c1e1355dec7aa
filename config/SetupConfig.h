#pragma once

#include <string>
#include <vector>

#include "config/ISetupConfig.h"
#include "config/UninstallRootDirList.h"

// The setup project unpacked from the program's resources, with its root-directory list. Deletes
// its unpack folder when destroyed.
class CSetupConfig : public ISetupConfig
{
public:
    CSetupConfig() = default;
    virtual ~CSetupConfig();
    CSetupConfig(const CSetupConfig&) = delete;
    CSetupConfig& operator=(const CSetupConfig&) = delete;
    // For heap instances only.
    virtual void Release();

    int InitConfig(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType,
                   const wchar_t* projectFileName) override;
    int GetMinimizeSpace() override;
    IUninstallRootDirList* GetRootDirList() override;
    int GetVersion(wchar_t* buffer, int capacity) override;
    int GetMainApp(wchar_t* buffer, int capacity) override;
    HKEY GetRegRoot() override;
    int GetRegSubKey(wchar_t* buffer, int capacity) override;
    int GetRegValue(wchar_t* buffer, int capacity) override;
    int GetCloseProgramCount() override;
    int GetCloseProgram(int index, CloseProgramRecord* record) override;
    int GetCheckFile(int index, wchar_t* buffer, int capacity) override;
    int GetCheckFileCount() override;
    int GetInstProgram(int index, PluginRecord* record) override;
    int GetInstProgramCount() override;
    int GetUninstProgram(int index, PluginRecord* record) override;
    int GetUninstProgramCount() override;
    int GetFileCount() override;

    // Reads a project file and the root-directory list it names.
    bool LoadProject(const std::wstring& path);

    const std::vector<UnregisterRecord>& UnregisterRecords() const { return m_unregister; }
    const std::wstring& UnpackFolder() const { return m_unpackFolder; }
    const std::wstring& RootDirListPath() const { return m_rootDirListPath; }
    const std::wstring& FileListPath() const { return m_fileListPath; }

private:
    std::vector<CloseProgramRecord> m_closePrograms;
    std::vector<std::wstring> m_checkFiles;
    std::vector<PluginRecord> m_instPrograms;
    std::vector<PluginRecord> m_uninstPrograms;
    std::vector<UnregisterRecord> m_unregister;
    int m_minimizeSpace = 100;
    HKEY m_regRoot = HKEY_LOCAL_MACHINE;
    std::wstring m_regSubKey;
    std::wstring m_regValue;
    std::wstring m_version;
    std::wstring m_mainApp;
    std::wstring m_rootDirListPath;
    std::wstring m_unpackFolder;
    std::wstring m_fileListPath;
    int m_fileCount = 200;
    CUninstallRootDirList m_rootDirList;
};

// Deletes a folder with everything in it, clearing read-only attributes; links are removed
// without entering them. Paths shorter than 4 characters are left alone.
void DeleteUnpackFolder(const std::wstring& folder);
