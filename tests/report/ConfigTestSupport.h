#pragma once

// The HTTP library and answer addresses for the reporting tests.
#include <string>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "report/HttpLibrary.h"

// The built Zulnet.dll (or a stand-in of the build) in a fresh folder, bound as the program binds
// it.
class CBoundLibrary
{
public:
    explicit CBoundLibrary(const wchar_t* source = L"bin\\Zulnet.dll")
    {
        std::wstring path = HttpLibraryPathBeside(m_folder.Path());
        if (CopyInto(BuildPath(source), path))
            m_library.Load(path);
    }
    const CHttpLibrary& Library() const { return m_library; }
    bool Loaded() const { return m_library.Factory() != nullptr; }

private:
    CTempFolder m_folder;
    CHttpLibrary m_library;
};

// The text percent-encoded for a query.
inline std::wstring QueryEscape(const std::string& text)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A configuration-address template (three string arguments) of an answer path of the server.
inline std::wstring AnswerTemplate(const CLoopbackServer& server, const std::wstring& pathAndQuery)
{
    std::wstring url = server.Url(pathAndQuery);
    std::wstring doubled;
    for (wchar_t c : url) {
        doubled += c;
        if (c == L'%')
            doubled += L'%';
    }
    return doubled + (pathAndQuery.find(L'?') == std::wstring::npos ? L"?" : L"&") + L"v=%s&m=%s&p=%s";
}

// The template of a server answer with this body.
inline std::wstring BodyTemplate(const CLoopbackServer& server, const std::string& body)
{
    return AnswerTemplate(server, L"/answer?b=" + QueryEscape(body));
}
