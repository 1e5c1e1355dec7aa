#include <windows.h>

#include "app/StartUp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPWSTR commandLine, int /*show*/)
{
    // Before anything is loaded: libraries are looked up in System32 only, never beside the
    // program (whose folder a user may write). The few loaded by full path say so themselves.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return RunUninstaller(instance, commandLine);
}
