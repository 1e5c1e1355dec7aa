#pragma once

#include <windows.h>

#include <string>

// ID of the process that started this one, or (DWORD)-1 when it cannot be read.
DWORD GetParentProcessId();

// Full path of the process that started this one (at most 259 characters), or an empty string.
std::wstring GetParentProcessPath();
