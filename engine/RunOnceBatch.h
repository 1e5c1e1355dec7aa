#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/Handles.h"

// The batch file run once at the next logon: an ANSI file "qzr*.bat" in the user's temporary
// folder, created with its first line.
class CRunOnceBatch
{
public:
    // Longest line written, in bytes; longer lines are cut.
    static constexpr int kMaxLine = 519;
    static constexpr const char* kDeleteFile = "del /q \"%s\" \r\n";
    static constexpr const char* kDeleteTree = "rd /s /q \"%s\" \r\n";
    static constexpr const char* kDeleteFolder = "rd /q \"%s\" \r\n";
    static constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

    CRunOnceBatch() = default;
    CRunOnceBatch(const CRunOnceBatch&) = delete;
    CRunOnceBatch& operator=(const CRunOnceBatch&) = delete;

    // Writes the template (one %s) with the path in the thread's ANSI code page, "%" doubled so
    // cmd reads the path as written. False when the file could not be created.
    bool WriteLine(const char* lineTemplate, const std::wstring& path);
    // The line bytes for one path, as WriteLine writes them.
    static std::string FormatLine(const char* lineTemplate, const std::wstring& path);

    bool Created() const { return static_cast<bool>(m_file); }
    const std::string& Path() const { return m_path; }
    // Writes its own deletion as the last line and registers the file under root's RunOnce key.
    bool Finish(HKEY root);
    void Close() { m_file.reset(); }

private:
    static std::string FormatAnsiLine(const char* lineTemplate, const std::string& path);
    bool WriteAnsiLine(const char* lineTemplate, const std::string& path);
    bool Create();

    bool m_tried = false;
    std::string m_path;
    CUniqueFile m_file;
};

// Cuts every leftover into its temporary folder and schedules it for restart; what Windows
// refuses goes into the batch file. Empties the leftovers and removes the install folder if it is
// empty by then. The RunOnce value is written under root. 0 for a null folder, else 1.
int WriteRunOnceBatch(std::vector<std::wstring>& leftovers, const wchar_t* folder, HKEY root = HKEY_LOCAL_MACHINE);
