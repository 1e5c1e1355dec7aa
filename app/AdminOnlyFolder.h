#pragma once

#include <string>

// The security descriptor of a folder that only administrators and SYSTEM may use: owned by
// Administrators, a protected DACL (nothing inherited) granting full access to Administrators and
// SYSTEM, inherited by what is created in it.
constexpr const wchar_t* kAdminOnlySddl = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// Creates the folder with that descriptor. When the process may not name Administrators as owner
// (not elevated) the folder is created with the DACL alone. False (with a log line) when it cannot
// be created; an existing folder is a failure too, since its descriptor is someone else's.
bool CreateAdminOnlyFolder(const std::wstring& folder);
