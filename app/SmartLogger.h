#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "app/CriticalSection.h"

// The diagnostic log: time-stamped lines appended to one file, opened and closed per line so
// other programs can read it while the uninstaller runs. Lines logged before the path is set
// wait in memory.
class CSmartLogger
{
public:
    // Logs larger than this are deleted when the path is set.
    static constexpr unsigned long long kMaxLogSize = 1073741824ULL;
    // Longest message the log call accepts, in characters.
    static constexpr int kMaxMessage = 511;

    CSmartLogger() = default;
    virtual ~CSmartLogger();
    CSmartLogger(const CSmartLogger&) = delete;
    CSmartLogger& operator=(const CSmartLogger&) = delete;

    // The process's log, used by the log call.
    static CSmartLogger& Global();

    void SetPath(const std::wstring& path);
    // Returns the number of pending lines.
    int AddLine(const std::wstring& text);
    // 1 when the file was opened; the pending lines are dropped either way.
    int Flush();
    void Clear();

    // Formats and writes one line at once; over-long or unformattable messages are dropped.
    void LogV(const wchar_t* format, va_list args);

private:
    CCriticalSection m_lock;
    std::vector<std::wstring> m_pending;
    int m_headerPending = 1;
    std::wstring m_path;
};

// The log call: printf-style with a wide format (%s takes a wide string).
void Log(const wchar_t* format, ...);
