#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Stopping the product's processes before its files are removed. Processes are found by the
// full path of their main module; the own process and the one that started it are never stopped.

// Named event the product's processes wait on; setting it asks them to exit.
constexpr const wchar_t* kProductQuitEvent = L"zazado_0961EB1E-4441-4BEB-BC69-7F2F0124241B";
// The product's helper library, relative to the install folder.
constexpr const wchar_t* kHelperLibrary = L".\\Utils\\VeluHp.dll";
// How long the product gets to exit after the quit event, in milliseconds.
constexpr DWORD kQuitWaitMs = 30000;
// The pause between two looks at whether they have exited.
constexpr DWORD kQuitPollMs = 50;

// 1 when a process's main module matches path (at most 260 characters), compared without regard
// to case: the whole path when wholePath is set, else only the file-name parts. Logs
// "process: %s is running" for the first match. 0 for a null path or no match.
int IsProcessRunning(const wchar_t* path, bool wholePath);

// Terminates (exit code 0) every process whose main module is path (at most 260 characters).
// Returns 0.
int KillProcessByPath(const wchar_t* path);

// Terminates (exit code 0) every process whose main-module path begins with folder (4 to 260
// characters), except the own process, its parent, and the paths folder\name for a name in
// spared. The number of terminated processes goes to count when given. Returns 0.
int KillMultiProcesses(const wchar_t* folder, int* count, const std::vector<std::wstring>& spared = {L""});

// Terminates (exit code 0xFFFFFFFF) every process, other than the own process and its parent,
// that has installFolder\relativeModule loaded under its long or short path name.
void KillModuleUsers(const std::wstring& installFolder, const wchar_t* relativeModule = kHelperLibrary);

// Sets the quit event, waits up to waitMs for installFolder's zazado.exe and web_helper.exe to
// exit, terminates what still runs in the folder and restores the static wallpaper. Folders of
// 4 characters or fewer are left alone.
void KillProcessesInInstallPath(const std::wstring& installFolder, const wchar_t* quitEvent = kProductQuitEvent,
                                DWORD waitMs = kQuitWaitMs);
