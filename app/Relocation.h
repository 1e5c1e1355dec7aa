#pragma once

#include <functional>

#include "app/Handles.h"
#include <string>

// The first stage: the uninstaller never runs the uninstall from the folder it removes. It copies
// itself and the libraries it needs into a fresh temporary folder and starts the copy with
// "/READYUNINSTALL".

// What goes into the copy's folder, in order: source in the install folder, destination in the
// copy's folder, and whether the relocation fails without it.
struct RelocationEntry
{
    const wchar_t* source;
    const wchar_t* fallback;  // taken when source is missing; may be null
    const wchar_t* destination;
    bool required;
    bool onlyIfPresent;  // required only when the source exists
};

// Told the parent process's file name without extension and the Windows version "major.minor"
// once "7z.dll" is in place (the "uninstall_from" event).
using RelocationReport = std::function<void(const std::wstring& ex1, const std::wstring& ex2)>;

// The install folder for the first stage: "path" in its canonical form; when "path" cannot be
// read and "zazado.exe" lies beside the running executable, that folder (and "path" is rewritten).
// False when there is none or it lacks "zazado.exe".
bool RelocationInstallFolder(const std::wstring& exeFolder, std::wstring& installFolder);

// A fresh "{GUID}.tmp" folder in tempRoot (10 names tried). When this process is elevated the
// folder is made for administrators and SYSTEM only, before anything is put in it.
bool MakeRelocationFolder(const std::wstring& tempRoot, bool elevated, std::wstring& folder);

// Copies the layout from installFolder into copyFolder; report runs after "7z.dll". False when a
// required entry could not be copied.
bool CopyRelocationLayout(const std::wstring& installFolder, const std::wstring& copyFolder,
                          const RelocationReport& report);

// The copy's command line: the given one, two spaces and "/READYUNINSTALL"; when silent also two
// spaces and "/CHK=" with the token.
std::wstring RelocationCommandLine(const std::wstring& commandLine, bool silent, const std::wstring& token);

// The parent's file name without its extension: empty when the path has no "\" or the name no ".".
std::wstring ParentNameForReport(const std::wstring& parentPath);

// The whole first stage: folder, copy, start of the copy (signed, not awaited; with a caller token
// when silent). True when started; the copy's process then goes to copyProcess when given.
bool Relocate(const std::wstring& commandLine, bool silent, const RelocationReport& report,
              CUniqueHandle* copyProcess = nullptr);

// True when this process runs with an elevated token.
bool IsProcessElevated();
