#pragma once

#include <windows.h>

#include <string>

// The whole life of the process: preparation, the run the command line asks for (first stage,
// second stage or restore run) and the teardown. Returns the exit code, 0 on every path.
int RunUninstaller(HINSTANCE instance, const wchar_t* commandLine);

// Where the log goes: the user's temporary folder joined with the log's file name.
std::wstring LogFilePath();

// Folder of the running executable, without a trailing backslash.
std::wstring ExecutableFolder();
