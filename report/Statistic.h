#pragma once

#include <windows.h>

#include <string>

#include "app/Handles.h"
#include "app/SingletonT.h"
#include "config/OemOverrides.h"

// The reporter of usage events: each event is one HTTP GET of the statistics address, sent on a
// detached thread and forgotten. Nothing waits for a request and nothing is reported back.
class CStatistic : public CSingletonT<CStatistic>
{
public:
    // The statistics path and query before the fields are filled in; the address is "http://",
    // the statistics host and this.
    static constexpr const wchar_t* kPathTemplate =
        L"/dot?ptype=veluwp&pid={pid}&type={type}&action={action}&appver={ver}&mid={mid}&mid2={mid2}";
    // The OEM override category of the statistics host.
    static constexpr const wchar_t* kOverrideCategory = L"statis";
    static constexpr size_t kMaxAddress = 2048;
    static constexpr size_t kMaxTargetFile = 520;
    static constexpr int kFieldChars = 260;

    // oemRoot and channelRoot stand for HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
    explicit CStatistic(HKEY oemRoot = HKEY_LOCAL_MACHINE, HKEY channelRoot = HKEY_CURRENT_USER);
    // A reporter made for a while (the process's one never goes) outlives its requests.
    virtual ~CStatistic();
    CStatistic(const CStatistic&) = delete;
    CStatistic& operator=(const CStatistic&) = delete;

    // The address through the OEM override, then fetched (asynchronously unless sync).
    virtual BOOL Report(const wchar_t* url, BOOL sync);
    // The file's fixed version as "a.b.c.d" in at most count - 1 characters.
    virtual BOOL GetFileVersion(const wchar_t* file, wchar_t* out, int count);
    virtual BOOL IsOnline();
    // True when some network adapter has a default gateway.
    virtual BOOL HasGatewayAdapter();
    // Asynchronous: starts a detached thread (which skips the request when offline) and returns
    // TRUE. Synchronous: the download's result.
    virtual BOOL Fetch(const wchar_t* url, const wchar_t* file, BOOL asynchronous);
    virtual BOOL GetMachineId(wchar_t* out, int count);
    // Fails for a count below 50.
    virtual BOOL GetMachineId2(wchar_t* out, int count);

    // Fills what is still missing, builds the address and reports it; extra is appended as it
    // stands. FALSE without an action or a type.
    BOOL Send(const wchar_t* action, const wchar_t* extra, BOOL sync);
    void SetType(const wchar_t* text);
    void SetAppExe(const wchar_t* path);

    // The address Send reports, with the fields as they are now.
    std::wstring BuildAddress(const wchar_t* action, const wchar_t* extra) const;

    // The download itself: into file, or into the URL cache (removed again) when file is empty.
    static BOOL Download(const wchar_t* url, const wchar_t* file);

    // Waits until no asynchronous request is in flight, at most timeoutMs; true when none is.
    bool WaitForRequests(DWORD timeoutMs) const;
    // Kept by the request threads.
    void RequestStarted();
    void RequestEnded();

private:
    void FillFields();

    std::wstring m_ver;
    std::wstring m_mid;
    std::wstring m_type;
    std::wstring m_pid;
    std::wstring m_modver;
    std::wstring m_mid2;
    COemOverrides m_overrides;
    HKEY m_channelRoot;
    CCriticalSection m_inFlightLock;
    int m_inFlight = 0;
    CUniqueHandle m_idle;  // manual reset, set while no request is in flight
};
