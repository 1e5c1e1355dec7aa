#pragma once

#include <map>
#include <string>

#include "app/SingletonT.h"

// The parsed command line: switches, upper-cased, with optional values after "=".
class CCommandParser : public CSingletonT<CCommandParser>
{
public:
    CCommandParser() = default;

    // Splits the text with the shell's splitter; false (and an empty table) when it cannot.
    bool Parse(const std::wstring& commandLine);
    bool Has(const std::wstring& key) const;
    // Leaves value untouched when the switch is absent.
    bool GetValue(const std::wstring& key, std::wstring& value) const;
    // "/S" or "/Z" present.
    bool IsSilent() const;

    const std::map<std::wstring, std::wstring>& Switches() const { return m_switches; }

private:
    std::wstring m_commandLine;
    int m_parsed = 0;
    std::map<std::wstring, std::wstring> m_switches;
};
