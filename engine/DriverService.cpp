/*
 * Removes a kernel-driver service in three ordered steps: unlock through its device, stop, delete.
 * Each step opens its own service control manager and service handle, which CUniqueService closes
 * on return. Unlock comes first because the stop request is refused otherwise, and deletion is
 * issued without waiting for the stop to finish.
 */
#include "engine/DriverService.h"

#include <windows.h>

#include <string>

#include "app/Handles.h"
#include "app/SmartLogger.h"

namespace {

// Lets CUniqueResource close SC_HANDLE values; null is the invalid value because OpenSCManagerW
// and OpenServiceW return null on failure.
struct ServiceHandleTraits
{
    using type = SC_HANDLE;
    static type invalid() { return nullptr; }
    static void close(type value) { ::CloseServiceHandle(value); }
};

using CUniqueService = CUniqueResource<ServiceHandleTraits>;

void StopService(const wchar_t* name)
{
    CUniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return;
    CUniqueService service(::OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
    if (!service)
        return;
    SERVICE_STATUS status{};
    ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
}

// 0 on success, else the error.
DWORD DeleteServiceNamed(const wchar_t* name)
{
    CUniqueService manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return ::GetLastError();
    CUniqueService service(::OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
    if (!service)
        return ::GetLastError();
    if (!::DeleteService(service.get()))
        return ::GetLastError();
    return 0;
}

}  // namespace

bool SendDriverUnlock(const wchar_t* devicePath)
{
    CUniqueFile device(::CreateFileW(devicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device)
        return false;
    // Request layout: its own byte size (8), then the current process id.
    DWORD request[2] = {sizeof(request), ::GetCurrentProcessId()};
    DWORD returned = 0;
    if (!::DeviceIoControl(device.get(), kDriverUnlockControl, request, sizeof(request), nullptr, 0, &returned,
                           nullptr)) {
        Log(L"driver unlock through %s failed, error = %lu", devicePath, ::GetLastError());
        return false;
    }
    return true;
}

void RemoveDriverService(const wchar_t* name)
{
    // The device name is the service name after "\\.\": "abc" gives "\\.\abc".
    SendDriverUnlock((std::wstring(L"\\\\.\\") + name).c_str());
    StopService(name);
    DWORD error = DeleteServiceNamed(name);
    if (error != 0)
        Log(L"Delete driver service %s failed, error = %lu", name, error);
}
