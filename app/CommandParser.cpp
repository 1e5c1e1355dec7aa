/*
 * Turns a command line into a map from upper-cased switch names to values, using the shell's
 * argument splitter. Has and GetValue upper-case their key too, so every lookup ignores case.
 */
#include "app/CommandParser.h"

#include <windows.h>
#include <shellapi.h>

#include "app/Handles.h"
#include "app/StringUtils.h"

namespace {

// Each end loses one double quote, tested independently.
std::wstring Unquote(std::wstring value)
{
    if (!value.empty() && value.front() == L'"')
        value.erase(0, 1);
    if (!value.empty() && value.back() == L'"')
        value.pop_back();
    return value;
}

}  // namespace

bool CCommandParser::Parse(const std::wstring& commandLine)
{
    m_commandLine = commandLine;
    m_parsed = 1;
    m_switches.clear();

    int count = 0;
    // CommandLineToArgvW returns one LocalAlloc block; CUniqueLocal frees it after the loop has
    // copied every argument, the first one included as a key.
    CUniqueLocal args(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(m_commandLine.c_str(), &count)));
    if (!args)
        return false;

    LPWSTR* argv = static_cast<LPWSTR*>(args.get());
    for (int i = 0; i < count; ++i) {
        std::wstring argument = argv[i];
        std::wstring key;
        std::wstring value;
        // Only the first "=" splits: "/CHK=a=b" gives key /CHK and value a=b. A token without "="
        // maps to an empty value.
        size_t equals = argument.find(L'=');
        if (equals != std::wstring::npos) {
            key = Trim(argument.substr(0, equals));
            value = Unquote(Trim(argument.substr(equals + 1)));
        } else {
            key = Trim(argument);
        }
        // A switch given twice keeps the value of its last occurrence.
        m_switches[ToUpper(key)] = value;
    }
    return true;
}

bool CCommandParser::Has(const std::wstring& key) const
{
    return m_switches.find(ToUpper(key)) != m_switches.end();
}

bool CCommandParser::GetValue(const std::wstring& key, std::wstring& value) const
{
    auto it = m_switches.find(ToUpper(key));
    if (it == m_switches.end())
        return false;
    value = it->second;
    return true;
}

bool CCommandParser::IsSilent() const
{
    return Has(L"/Z") || Has(L"/S");
}
