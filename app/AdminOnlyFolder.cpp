/*
 * Creates a folder whose descriptor lets only administrators and SYSTEM in. When the process may
 * not make Administrators the owner, it retries with the same protected DACL and no owner part.
 * Any other failure, including a folder that already exists, is logged and returned as false.
 */
#include "app/AdminOnlyFolder.h"

#include <windows.h>
#include <sddl.h>

#include "app/Handles.h"
#include "app/SmartLogger.h"

namespace {

// Without the owner part: the DACL alone.
constexpr const wchar_t* kAdminOnlyDaclSddl = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

DWORD CreateWithDescriptor(const std::wstring& folder, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The descriptor is allocated with LocalAlloc; CUniqueLocal below frees it on every return
    // path after conversion succeeds.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return ::GetLastError();
    CUniqueLocal owner(descriptor);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = descriptor;
    return ::CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : ::GetLastError();
}

}  // namespace

bool CreateAdminOnlyFolder(const std::wstring& folder)
{
    DWORD error = CreateWithDescriptor(folder, kAdminOnlySddl);
    // Only an owner refusal leads to the retry; every other error goes straight to the log.
    if (error == ERROR_INVALID_OWNER)
        error = CreateWithDescriptor(folder, kAdminOnlyDaclSddl);
    if (error != ERROR_SUCCESS) {
        Log(L"create folder %s for administrators only failed, error=%lu", folder.c_str(), error);
        return false;
    }
    return true;
}
