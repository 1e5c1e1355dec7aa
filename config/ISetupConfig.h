#pragma once

#include <windows.h>

#include "config/IUninstallRootDirList.h"
#include "config/SetupRecords.h"

// The setup project as typed values. String getters copy into the caller's buffer (capacity in
// characters) and give 0 with an empty buffer when it is null or too small; record getters clear
// the record and give 0 for an index outside the list.
struct ISetupConfig
{
    virtual int InitConfig(HINSTANCE instance, UINT resourceId, const wchar_t* resourceType,
                           const wchar_t* projectFileName) = 0;                          // 0
    virtual int GetMinimizeSpace() = 0;                                                  // 1
    virtual IUninstallRootDirList* GetRootDirList() = 0;                                 // 2
    virtual int GetVersion(wchar_t* buffer, int capacity) = 0;                           // 3
    virtual int GetMainApp(wchar_t* buffer, int capacity) = 0;                           // 4
    virtual HKEY GetRegRoot() = 0;                                                       // 5
    virtual int GetRegSubKey(wchar_t* buffer, int capacity) = 0;                         // 6
    virtual int GetRegValue(wchar_t* buffer, int capacity) = 0;                          // 7
    virtual int GetCloseProgramCount() = 0;                                              // 8
    virtual int GetCloseProgram(int index, CloseProgramRecord* record) = 0;              // 9
    virtual int GetCheckFile(int index, wchar_t* buffer, int capacity) = 0;              // 10
    virtual int GetCheckFileCount() = 0;                                                 // 11
    virtual int GetInstProgram(int index, PluginRecord* record) = 0;                     // 12
    virtual int GetInstProgramCount() = 0;                                               // 13
    virtual int GetUninstProgram(int index, PluginRecord* record) = 0;                   // 14
    virtual int GetUninstProgramCount() = 0;                                             // 15
    virtual int GetFileCount() = 0;                                                      // 16

protected:
    ~ISetupConfig() = default;
};
