#pragma once

// True on 64-bit Windows (x64, IA-64 or ARM64, also when this 32-bit process runs under WoW64).
// Computed once per process.
bool IsWindows64Bit();
