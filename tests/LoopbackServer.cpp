/*
 * Runs a Python loopback HTTP server for tests under Wine and talks to it with WinHTTP. The
 * constructor maps paths between the Windows and Unix views through Wine's kernel32 exports. It
 * then starts the script with a port file in a scratch folder and polls until the port appears.
 * Control requests such as /__records and /__reset are plain GETs through LoopbackGet.
 * WaitForRecords repolls the parsed record list until enough matching requests have arrived.
 */
#include "LoopbackServer.h"

#include <winhttp.h>

#include <cJSON.h>

#include <memory>

#include "app/Handles.h"

namespace {

constexpr DWORD kStartWaitMs = 20000;
constexpr DWORD kPollMs = 50;
// Longer than any test program may run; a server whose test crashed stops after it.
constexpr int kLifetimeSeconds = 600;

// Traits that let CUniqueResource close WinHTTP handles, with null marking an empty one.
struct InternetHandleTraits
{
    using type = HINTERNET;
    static type invalid() { return nullptr; }
    static void close(type value) { ::WinHttpCloseHandle(value); }
};
using CInternetHandle = CUniqueResource<InternetHandleTraits>;

// The export is resolved at run time, so without Wine it is missing and the path comes back empty.
// The string Wine returns is on the process heap and is freed after copying.
std::wstring DosPathOf(const char* unixPath)
{
    using ToDos = wchar_t*(CDECL*)(const char*);
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos)
        return std::wstring();
    wchar_t* dos = toDos(unixPath);
    if (!dos)
        return std::wstring();
    std::wstring path = dos;
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return path;
}

// A string member gives its text and an object member gives compact JSON. Anything else, including
// a missing member, gives an empty string.
std::string Member(const cJSON* item, const char* name)
{
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(item, name);
    if (cJSON_IsString(member) && member->valuestring)
        return member->valuestring;
    if (cJSON_IsObject(member)) {
        char* printed = cJSON_PrintUnformatted(member);
        std::string text = printed ? printed : "";
        cJSON_free(printed);
        return text;
    }
    return std::string();
}

}  // namespace

std::string UnixPathOf(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Same lookup as DosPathOf in the other direction; an empty result makes the constructor give
    // up.
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    char* unix = toUnix(path.c_str());
    if (!unix)
        return std::string();
    std::string text = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return text;
}

int LoopbackGet(const std::wstring& url, std::string& body)
{
    body.clear();
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 asks WinHttpCrackUrl to point each part into url itself instead of copying
    // it.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return 0;
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The object is the path followed by its query, so control requests keep their arguments.
    std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    CInternetHandle session(::WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                          WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return 0;
    ::WinHttpSetTimeouts(session.get(), 5000, 5000, 5000, 10000);
    CInternetHandle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    // Handles are declared as session, connection, request so that they close in reverse, request
    // first.
    CInternetHandle request(connection ? ::WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr,
                                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                       : nullptr);
    if (!request || !::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                          0, 0, 0) ||
        !::WinHttpReceiveResponse(request.get(), nullptr))
        return 0;
    // If the status query fails, status stays 0, the same value as no answer at all.
    DWORD status = 0;
    DWORD size = sizeof(status);
    ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    char chunk[16384];
    DWORD read = 0;
    // Reading stops at a zero-byte read (end of body) or a failed read; body keeps what arrived.
    while (::WinHttpReadData(request.get(), chunk, sizeof(chunk), &read) && read > 0)
        body.append(chunk, read);
    return static_cast<int>(status);
}

CLoopbackServer::CLoopbackServer()
{
    std::wstring python = DosPathOf("/usr/bin/python3");
    std::string script = UnixPathOf(BuildPath(L"tools\\loopback-server.py"));
    std::wstring portFile = m_folder.File(L"port");
    std::string portFileUnix = UnixPathOf(portFile);
    // Any missing path leaves m_port at 0, so Running reports false and the destructor sends
    // nothing.
    if (python.empty() || script.empty() || portFileUnix.empty())
        return;
    std::wstring commandLine = L"python3 \"" + std::wstring(script.begin(), script.end()) + L"\" --port-file \"" +
                               std::wstring(portFileUnix.begin(), portFileUnix.end()) +
                               L"\" --lifetime " + std::to_wstring(kLifetimeSeconds);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(python.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return;
    // Both handles close when the constructor returns. The server keeps running until it gets
    // /__quit or its lifetime ends.
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);

    // The server writes its port once it listens (renamed into place whole).
    for (DWORD waited = 0; waited < kStartWaitMs; waited += kPollMs) {
        // Up to kStartWaitMs / kPollMs = 400 reads; the first non-empty file is taken as the whole
        // port number.
        std::string port = ReadFileBytes(portFile);
        if (!port.empty()) {
            m_port = atoi(port.c_str());
            break;
        }
        ::Sleep(kPollMs);
    }
}

CLoopbackServer::~CLoopbackServer()
{
    // Only a server that reported a port is asked to quit.
    if (m_port)
        Control(L"/__quit");
}

std::wstring CLoopbackServer::Host() const
{
    return L"localhost:" + std::to_wstring(m_port);
}

std::wstring CLoopbackServer::Url(const std::wstring& path) const
{
    return L"http://" + Host() + path;
}

std::string CLoopbackServer::Control(const wchar_t* path) const
{
    std::string body;
    LoopbackGet(Url(path), body);
    return body;
}

void CLoopbackServer::Reset() const
{
    Control(L"/__reset");
}

std::vector<LoopbackRecord> CLoopbackServer::Records() const
{
    std::vector<LoopbackRecord> records;
    cJSON* list = cJSON_Parse(Control(L"/__records").c_str());
    const cJSON* item = nullptr;
    // A failed parse leaves list null, and the loop then adds nothing.
    cJSON_ArrayForEach(item, list)
    {
        records.push_back({Member(item, "method"), Member(item, "path"), Member(item, "body"), Member(item, "record")});
    }
    cJSON_Delete(list);
    return records;
}

std::vector<LoopbackRecord> CLoopbackServer::WaitForRecords(const std::string& prefix, size_t count,
                                                            DWORD timeoutMs) const
{
    std::vector<LoopbackRecord> matching;
    DWORD started = ::GetTickCount();
    for (;;) {
        matching.clear();
        for (const LoopbackRecord& record : Records()) {
            // Comparing prefix.size() characters from 0 is a starts-with test, so an empty prefix
            // matches every record.
            if (record.path.compare(0, prefix.size(), prefix) == 0)
                matching.push_back(record);
        }
        // The unsigned tick difference stays correct across the counter's wrap. On timeout the
        // last poll's matches are returned even when fewer than count.
        if (matching.size() >= count || ::GetTickCount() - started > timeoutMs)
            return matching;
        ::Sleep(kPollMs);
    }
}
