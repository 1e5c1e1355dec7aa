#pragma once

// The process's log sent to a scratch file for the length of a test.
#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/SmartLogger.h"

// Sends the process's log to a scratch file and reads back the messages without time stamps.
class CLogCapture
{
public:
    // Lines logged without a log path wait in memory; they are dropped on both ends.
    CLogCapture() : m_path(m_folder.File(L"uninstall.log"))
    {
        CSmartLogger::Global().SetPath(m_path);
        CSmartLogger::Global().Clear();
    }
    ~CLogCapture()
    {
        CSmartLogger::Global().SetPath(L"");
        CSmartLogger::Global().Clear();
    }

    std::vector<std::string> Lines(bool withKillDiagnostics = false) const
    {
        std::vector<std::string> lines;
        std::string text = ReadFileBytes(m_path);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 2;
            if (line.empty() || line.compare(0, 4, "====") == 0 || line.size() < 20)
                continue;
            line = line.substr(20);  // "YYYY-MM-DD hh:mm:ss "
            if (!withKillDiagnostics && line.compare(0, 6, "[kill]") == 0)
                continue;
            lines.push_back(line);
        }
        return lines;
    }

    bool Has(const std::string& line) const
    {
        std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

private:
    CTempFolder m_folder;
    std::wstring m_path;
};
