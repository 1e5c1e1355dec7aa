#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "app/Handles.h"

// The batch file run once at the next logon: an ANSI file "qzr*.bat", created with its first line
// in a fresh "{GUID}" folder that only administrators and SYSTEM may write (the RunOnce value
// runs it with an administrator's rights, so nobody else may change it first). The parent is the
// Windows temporary folder, where users cannot rename or replace another's folder; the user's
// own temporary folder would let its owner swap the folder away.
class CRunOnceBatch
{
public:
    // Longest line written, in bytes; longer lines are cut.
    static constexpr int kMaxLine = 519;
    static constexpr const char* kDeleteFile = "del /q \"%s\" \r\n";
    static constexpr const char* kDeleteTree = "rd /s /q \"%s\" \r\n";
    static constexpr const char* kDeleteFolder = "rd /q \"%s\" \r\n";
    static constexpr const wchar_t* kRunOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

    // The batch's folder is made in parent; the Windows temporary folder when it is empty.
    explicit CRunOnceBatch(std::wstring parent = std::wstring()) : m_parent(std::move(parent)) {}
    CRunOnceBatch(const CRunOnceBatch&) = delete;
    CRunOnceBatch& operator=(const CRunOnceBatch&) = delete;

    // Writes the template (one %s) with the path in the thread's ANSI code page, "%" doubled so
    // cmd reads the path as written. A path the code page cannot hold is written in its short
    // form, or (with a log line) not at all: a "?" in its place would make cmd's wildcard of it.
    // False when nothing was written.
    bool WriteLine(const char* lineTemplate, const std::wstring& path);
    // The line bytes for one path, as WriteLine writes them.
    static std::string FormatLine(const char* lineTemplate, const std::wstring& path);

    bool Created() const { return static_cast<bool>(m_file); }
    const std::wstring& Path() const { return m_path; }
    const std::wstring& Folder() const { return m_folder; }
    // Writes the removal of its own folder (with the batch in it) as the last line and registers
    // the quoted batch path under root's RunOnce key.
    bool Finish(HKEY root);
    void Close() { m_file.reset(); }

private:
    static std::string FormatAnsiLine(const char* lineTemplate, const std::string& path);
    bool WriteAnsiLine(const char* lineTemplate, const std::string& path);
    bool Create();

    bool m_tried = false;
    std::wstring m_parent;
    std::wstring m_folder;
    std::wstring m_path;
    CUniqueFile m_file;
};

// Cuts every leftover into its temporary folder and schedules it for restart; what Windows
// refuses goes into the batch file. Empties the leftovers and removes the install folder if it is
// empty by then. The RunOnce value is written under root. 0 for a null folder, else 1.
int WriteRunOnceBatch(std::vector<std::wstring>& leftovers, const wchar_t* folder, HKEY root = HKEY_LOCAL_MACHINE,
                      const std::wstring& batchParent = std::wstring());

// The path in the thread's ANSI code page, exactly; when the code page cannot hold it, its short
// form if that fits. False when neither does.
bool AnsiPathOf(const std::wstring& path, std::string& ansi);
