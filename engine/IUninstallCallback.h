#pragma once

// What the uninstall engine reports to the wizard. The first three calls are made on the UI
// thread (the engine waits until each has returned); OnRealUninstallEnd is made on the worker
// thread with the task's callback lock held.
struct IUninstallCallback
{
    virtual void OnUninstallStart() = 0;             // 0
    virtual void OnUninstallProgress(int percent) = 0;  // 1: 99 at most
    virtual void OnUninstallEnd() = 0;               // 2
    virtual void OnRealUninstallEnd() = 0;           // 3

protected:
    ~IUninstallCallback() = default;
};
