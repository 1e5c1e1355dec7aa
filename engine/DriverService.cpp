#include "engine/DriverService.h"

#include <windows.h>

#include "app/Handles.h"
#include "app/SmartLogger.h"

namespace {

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

void RemoveDriverService(const wchar_t* name)
{
    StopService(name);
    DWORD error = DeleteServiceNamed(name);
    if (error != 0)
        Log(L"Delete driver service %s failed, error = %lu", name, error);
}
