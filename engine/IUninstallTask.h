#pragma once

#include <windows.h>

struct IUninstallCallback;

// The one door from start-up and the wizard to the uninstall engine. The slot order is fixed.
struct IUninstallTask
{
    // 0 all well, 2 the running executable is not validly signed, 3 "7z.dll" beside it does not
    // load. Creates the UI-thread window on the calling thread, which must be the UI thread.
    virtual int PreInitCheck() = 0;                                                     // 0
    virtual BOOL InitConfig(HINSTANCE instance, int resourceId, const wchar_t* resourceType,
                            const wchar_t* projectFileName) = 0;                       // 1
    // Starts the procedure on the worker thread; ignored (callback replaced all the same) while a
    // run is in progress.
    virtual void Start(IUninstallCallback* callback) = 0;                               // 2
    virtual void WriteLog(const wchar_t* text) = 0;                                     // 3
    virtual BOOL IsGameCenterNeverPlayed() = 0;                                         // 4
    virtual void SetRemoveGameCenter(int remove) = 0;                                   // 5
    virtual BOOL IsGameCenterOurs() = 0;                                                // 6
    virtual void SetRemoveAppData(int remove) = 0;                                      // 7
    virtual void SetInstallDir(const wchar_t* folder) = 0;                              // 8
    // Copies the folder when it fits (length below capacity); otherwise leaves buffer untouched.
    virtual void GetInstallDir(wchar_t* buffer, int capacity) = 0;                      // 9
    // No callback is made after this returns.
    virtual void DetachCallback() = 0;                                                  // 10
    virtual int GetStyleFlag() = 0;                                                     // 11
    virtual void Release() = 0;                                                         // 12

protected:
    ~IUninstallTask() = default;
};
