#pragma once

// The loopback stand-in for the maker's servers (tools/loopback-server.py), started on the host
// by a test: a Python process on a free port of localhost, stopped when the object goes.
#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"

struct LoopbackRecord
{
    std::string method;
    std::string path;    // path and query as requested
    std::string body;
    std::string record;  // the deciphered uninstall record of a POST, as JSON; empty otherwise
};

class CLoopbackServer
{
public:
    CLoopbackServer();
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    bool Running() const { return m_port != 0; }
    int Port() const { return m_port; }
    // "localhost:<port>"
    std::wstring Host() const;
    // "http://localhost:<port>" followed by path.
    std::wstring Url(const std::wstring& path) const;

    // Every request the server has recorded, in order of arrival.
    std::vector<LoopbackRecord> Records() const;
    // The records whose path starts with prefix, waiting up to timeoutMs until there are count.
    std::vector<LoopbackRecord> WaitForRecords(const std::string& prefix, size_t count, DWORD timeoutMs) const;
    void Reset() const;

private:
    std::string Control(const wchar_t* path) const;

    CTempFolder m_folder;
    int m_port = 0;
};

// A Unix path of this Wine process's file system; empty when there is none.
std::string UnixPathOf(const std::wstring& path);
// A synchronous WinHTTP GET of a loopback address: the status (0 without an answer) and body.
int LoopbackGet(const std::wstring& url, std::string& body);
