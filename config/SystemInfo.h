#pragma once

#include <windows.h>

// True on 64-bit Windows (x64, IA-64 or ARM64, also when this 32-bit process runs under WoW64).
// Computed once per process.
bool IsWindows64Bit();

// True on Windows 10 or later (by RtlGetNtVersionNumbers, which no manifest shims). Computed once
// per process.
bool IsWindows10OrLater();

// The kernel's major and minor version (RtlGetNtVersionNumbers); false when ntdll lacks it.
bool NtVersionNumbers(DWORD& major, DWORD& minor);
