/*
 * Holds the process-wide silent flag in one interlocked LONG that any thread can read.
 */
#include "app/SilentMode.h"

#include <windows.h>

namespace {
volatile LONG g_silent = 0;
}

void SetSilentMode(bool silent)
{
    ::InterlockedExchange(&g_silent, silent ? 1 : 0);
}

bool IsSilentMode()
{
    return ::InterlockedCompareExchange(&g_silent, 0, 0) != 0;
}
