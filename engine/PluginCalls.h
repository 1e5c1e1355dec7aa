#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Handles.h"
#include "config/SetupRecords.h"

struct ISetupConfig;

// Calls the uninstall work the product and its components registered: programs and library
// entries of the setup project, library entries run through the product's library host, and the
// "run_list" and "file_pe" registry lists. Every file must exist and, unless waived, be signed.

// Longest time a setup-project program (and a "file_pe" program) is awaited, in milliseconds.
constexpr DWORD kProgramWaitCapMs = 50000;
// How long a "run_list" program is awaited, in milliseconds.
constexpr DWORD kRunListWaitMs = 60000;
// Largest answer a text-in/text-out entry may ask for, in characters; larger requests are refused.
constexpr int kMaxAnswerChars = 1 << 20;

constexpr const wchar_t* kRunListKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\run_list";
constexpr const wchar_t* kFilePeKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe\\file_pe";
// The wallpaper helper, relative to the install folder, and its entry.
constexpr const wchar_t* kWallpaperHelper = L"wallpaperhelper\\Korvel12.dll";

// Starts path (quoted) through the shell with parameters and show command. When checkSign is set
// the file must be validly signed. Waits up to waitMs for it when wait is set; the exit code goes
// to exitCode when given (0 is returned when the start failed). 1 when the program was started;
// 0 for a null, empty or over-long (more than 260 characters) path or a missing file.
int RunProgram(const wchar_t* path, const wchar_t* parameters, int show, bool checkSign, bool wait,
               DWORD* exitCode, DWORD waitMs);
// The start of RunProgram, with the started process's handle in process. 1 when started.
int StartProgram(const wchar_t* path, const wchar_t* parameters, int show, bool checkSign, CUniqueHandle& process);

// Stops running copies of path, then starts it (shown normally) and logs before and after.
// Nothing happens for a missing file.
void CallExe(const wchar_t* path, const wchar_t* commandLine, bool checkSign, bool wait, DWORD waitMs);

// Calls the one-argument entry (stdcall, wide parameter text) of a library. A failed signature
// check is logged; a library that does not load or lacks the entry is skipped silently.
void CallDllEntry(const wchar_t* path, const char* entry, const wchar_t* parameter, bool checkSign);

// Calls the text-in/text-out entry int (stdcall)(parameter, buffer, capacity) with 260
// characters, and once more with n + 1 characters when it answers n > 0. Returns the answer up to
// its first terminator; empty when nothing was called.
std::wstring CallDllInterfaceEx(const wchar_t* path, const char* entry, const wchar_t* parameter, bool checkSign);

// True on 64-bit Windows; computed once per process.
bool Is64BitSystem();

// The wait for a setup-project program: waitTime, or cap when it is 0 or (as unsigned) above cap.
DWORD ProgramWaitTime(int32_t waitTime, DWORD cap = kProgramWaitCapMs);

// The setup project's uninstall programs, in order.
std::vector<PluginRecord> GetUninstPrograms(ISetupConfig& config);

// Calls the setup project's programs and library entries from the first length characters of
// folder. 1; 0 for a null folder.
int CallProgramsOnUninst(const std::vector<PluginRecord>& programs, const wchar_t* folder, int length,
                         DWORD waitCap = kProgramWaitCapMs);

// Runs each item's entry through folder\Utils\rundll64.exe (64-bit Windows) or rundll.exe. 1; 0
// for a null folder or a host that is not validly signed (then no item runs).
int CallRundllUnregister(const std::vector<UnregisterRecord>& items, const wchar_t* folder);
// The same with the host chosen by the caller.
int CallRundllUnregisterWith(const std::vector<UnregisterRecord>& items, const wchar_t* folder, const wchar_t* host);

// The "run_list" key under root: libraries through their text-in/text-out "Uninst", programs with
// the product's short name and channel id.
void CallRunList(HKEY root, const wchar_t* folder, const std::wstring& shortName, const std::wstring& pid,
                 DWORD waitMs = kRunListWaitMs);
// The same under HKEY_LOCAL_MACHINE with the detected product's short name and channel id.
void CallRunListForProduct(const wchar_t* folder);

// The "file_pe" key under root: libraries through their one-argument "Uninst", programs with the
// uninstall switch.
void CallFilePeList(HKEY root, const wchar_t* folder, DWORD waitMs = kProgramWaitCapMs);

// The wallpaper helper's "Uninst" with an empty parameter, signature checked.
void CallWallpaperHelper(const std::wstring& installFolder);
