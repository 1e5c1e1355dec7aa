#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Queries on running processes, shared by the termination steps.

// Enables SeDebugPrivilege in the own process token. Non-zero when AdjustTokenPrivileges succeeded.
int EnableDebugPrivilege();

// Writes the full path of the process's main module (short names expanded) into buffer, at most
// size characters with the terminator. The path length, or 0 when the buffer is null, smaller
// than 100 characters, or the process cannot be opened or read (logged with "[kill]").
int GetProcessPath(DWORD processId, wchar_t* buffer, int size);

// Enables the debug privilege, lists the processes with EnumProcesses and calls visit with each
// process ID and main-module path, in the order returned, skipping processes whose path cannot
// be read. visit returns false to stop. False when EnumProcesses failed.
bool ForEachProcessPath(const std::function<bool(DWORD processId, const std::wstring& path)>& visit);
