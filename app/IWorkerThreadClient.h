#pragma once

#include <windows.h>

// What CWorkerThread calls for a registered handle, in this slot order.
class IWorkerThreadClient
{
public:
    // Called on the worker thread each time the handle is signalled.
    virtual HRESULT Execute(DWORD_PTR parameter, HANDLE object) = 0;
    // Called once the worker no longer waits on the handle.
    virtual HRESULT CloseHandle(HANDLE object) = 0;

protected:
    ~IWorkerThreadClient() = default;
};
