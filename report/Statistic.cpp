/*
 * Sends usage events as HTTP GETs. Send fills the fields that are still empty, substitutes them
 * into the path template behind the statistics host, and Report passes the address through the OEM
 * override to Fetch. A synchronous fetch downloads on the caller's thread. An asynchronous one
 * hands a heap FetchJob to a new thread, which checks connectivity, downloads and then calls
 * RequestEnded. RequestStarted and RequestEnded keep an in-flight count under a lock and reset or
 * set the manual-reset event m_idle, which WaitForRequests and the destructor wait on.
 */
#include "report/Statistic.h"

#include <wininet.h>
#include <iphlpapi.h>
#include <process.h>

#include <memory>
#include <vector>

#include "app/AutoLocker.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/FileVersion.h"
#include "config/ProductIdentity.h"
#include "report/AdapterProbe.h"
#include "report/MachineId.h"
#include "report/MakerHosts.h"
#include "report/TextCodec.h"

namespace {

constexpr DWORD kOnlineFlags = INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY;
constexpr unsigned long kMaxVersionInfo = 0x3FFF;
constexpr int kMinMid2Chars = 50;

// One asynchronous request, owned by the thread that runs it.
struct FetchJob
{
    CStatistic* reporter = nullptr;
    std::wstring url;
    std::wstring file;
    // Nonzero: FetchThread deletes the job when it is done. Zero: the thread releases the pointer
    // and the job stays alive.
    int owned = 1;
    void (*completion)(BOOL) = nullptr;
};

// The system's network libraries are loaded from the system folder only: the uninstaller runs
// from a temporary folder, where nothing else may be picked up in their place.
FARPROC SystemExport(const wchar_t* library, const char* name)
{
    // The library is looked up in the system folder only. A null module or a missing export gives
    // null, and every caller tests for it.
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? ::GetProcAddress(module, name) : nullptr;
}

template <class F>
F SystemFunction(const wchar_t* library, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(SystemExport(library, name)));
}

unsigned __stdcall FetchThread(void* parameter)
{
    std::unique_ptr<FetchJob> job(static_cast<FetchJob*>(parameter));
    CStatistic* reporter = job->reporter;
    // The download is skipped for an empty address or when offline. The completion runs only after
    // a download has been tried.
    if (reporter && !job->url.empty() && reporter->IsOnline()) {
        BOOL result = CStatistic::Download(job->url.c_str(), job->file.c_str());
        if (job->completion)
            job->completion(result);
    }
    if (!job->owned)
        job.release();
    // RequestEnded comes after the last use of the job's reporter, because once the count reaches
    // zero a waiting destructor may return.
    if (reporter)
        reporter->RequestEnded();
    return 0;
}

// Replaces every occurrence of placeholder found after the address's first character.
void ReplaceAll(std::wstring& text, const wchar_t* placeholder, const std::wstring& value)
{
    const size_t length = wcslen(placeholder);
    size_t at = text.find(placeholder, 1);
    while (at != std::wstring::npos) {
        text.replace(at, length, value);
        // Searching again from after the inserted value stops a value that contains the
        // placeholder from being expanded again. For example, "{mid}" replaced by "a{mid}" resumes
        // past the new text.
        at = text.find(placeholder, at + value.size());
    }
}

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of 0 (failure) or of MAX_PATH (possibly truncated) gives an empty path.
    return length && length < MAX_PATH ? std::wstring(path) : std::wstring();
}

}  // namespace

// The event starts signalled because nothing is in flight yet. If it cannot be created, the
// counters skip the event and WaitForRequests returns false.
CStatistic::CStatistic(HKEY oemRoot, HKEY channelRoot)
    : m_overrides(oemRoot), m_channelRoot(channelRoot), m_idle(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    m_overrides.SetProductName(product::kShortName);
}

CStatistic::~CStatistic()
{
    // Waits without a limit, so the destructor returns only after every asynchronous request has
    // ended.
    WaitForRequests(INFINITE);
}

BOOL CStatistic::Report(const wchar_t* url, BOOL sync)
{
    if (!url)
        return FALSE;
    std::wstring address = m_overrides.RewriteUrl(url, kOverrideCategory);
    // Report's sync flag is inverted into Fetch's asynchronous flag.
    return Fetch(address.c_str(), nullptr, !sync);
}

BOOL CStatistic::GetFileVersion(const wchar_t* file, wchar_t* out, int count)
{
    if (!file || !out || count <= 0)
        return FALSE;
    std::wstring text;
    if (!FixedFileVersionText(file, kMaxVersionInfo, text))
        return FALSE;
    out[0] = L'\0';
    // A truncating _snwprintf may leave no terminator, so one is written at count - 1. For
    // example, count 8 with "10.0.19041.1" gives "10.0.19".
    _snwprintf(out, static_cast<size_t>(count - 1), L"%s", text.c_str());
    out[count - 1] = L'\0';
    return TRUE;
}

BOOL CStatistic::IsOnline()
{
    using ConnectedStateFunction = BOOL(WINAPI*)(DWORD*, DWORD);
    auto connectedState = SystemFunction<ConnectedStateFunction>(L"wininet.dll", "InternetGetConnectedState");
    DWORD flags = 0;
    // Online when wininet reports a modem, LAN or proxy connection. Otherwise, or when the
    // function cannot be loaded, a default gateway on any adapter is enough.
    if (connectedState && connectedState(&flags, 0) && (flags & kOnlineFlags))
        return TRUE;
    return HasGatewayAdapter();
}

BOOL CStatistic::HasGatewayAdapter()
{
    std::vector<unsigned char> buffer;
    if (!ReadAdapterList(buffer))
        return FALSE;
    // The buffer holds a chain of IP_ADAPTER_INFO linked by Next, and a non-empty first gateway
    // string counts as a gateway.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->GatewayList.IpAddress.String[0])
            return TRUE;
    }
    return FALSE;
}

BOOL CStatistic::Fetch(const wchar_t* url, const wchar_t* file, BOOL asynchronous)
{
    if (!url)
        return FALSE;
    if (!asynchronous)
        return Download(url, file ? file : L"");

    auto job = std::make_unique<FetchJob>();
    job->reporter = this;
    // The address is cut to kMaxAddress (2048) characters and the file to kMaxTargetFile (520)
    // characters.
    job->url.assign(url, std::min(wcslen(url), kMaxAddress));
    if (file)
        job->file.assign(file, std::min(wcslen(file), kMaxTargetFile));
    // The count is raised before the thread exists so that the thread's RequestEnded can never run
    // first. If the thread fails to start, the increment is undone.
    RequestStarted();
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &FetchThread, job.get(), 0, nullptr));
    if (!thread) {
        RequestEnded();
        return FALSE;
    }
    job.release();  // the thread's now
    ::CloseHandle(thread);
    return TRUE;
}

void CStatistic::RequestStarted()
{
    CAutoLocker guard(m_inFlightLock);
    // Only the changes from 0 to 1 and from 1 to 0 touch the event.
    if (++m_inFlight == 1 && m_idle)
        ::ResetEvent(m_idle.get());
}

void CStatistic::RequestEnded()
{
    CAutoLocker guard(m_inFlightLock);
    if (--m_inFlight == 0 && m_idle)
        ::SetEvent(m_idle.get());
}

bool CStatistic::WaitForRequests(DWORD timeoutMs) const
{
    return m_idle && ::WaitForSingleObject(m_idle.get(), timeoutMs) == WAIT_OBJECT_0;
}

BOOL CStatistic::Download(const wchar_t* url, const wchar_t* file)
{
    // The HRESULT is read as success when it is not negative.
    if (file && *file) {
        using ToFileFunction = HRESULT(WINAPI*)(IUnknown*, const wchar_t*, const wchar_t*, DWORD, void*);
        auto toFile = SystemFunction<ToFileFunction>(L"urlmon.dll", "URLDownloadToFileW");
        return toFile && toFile(nullptr, url, file, 0, nullptr) >= 0;
    }
    using ToCacheFunction = HRESULT(WINAPI*)(IUnknown*, const wchar_t*, wchar_t*, DWORD, DWORD, void*);
    auto toCache = SystemFunction<ToCacheFunction>(L"urlmon.dll", "URLDownloadToCacheFileW");
    wchar_t cached[MAX_PATH] = {};
    // Without a target file the response goes into the URL cache, and the cached copy is deleted
    // at once, so only the request itself matters.
    if (!toCache || toCache(nullptr, url, cached, MAX_PATH, 0, nullptr) < 0)
        return FALSE;
    ::DeleteFileW(cached);
    return TRUE;
}

BOOL CStatistic::GetMachineId(wchar_t* out, int count)
{
    if (!out || count <= 0)
        return FALSE;
    // QueryMid returns narrow text, which WideFromAnsi converts before it is copied out as in
    // GetFileVersion.
    char mid[kFieldChars] = {};
    if (!QueryMid(mid, kFieldChars))
        return FALSE;
    std::wstring text = WideFromAnsi(mid);
    out[0] = L'\0';
    _snwprintf(out, static_cast<size_t>(count - 1), L"%s", text.c_str());
    out[count - 1] = L'\0';
    return TRUE;
}

BOOL CStatistic::GetMachineId2(wchar_t* out, int count)
{
    // A buffer shorter than 50 characters is refused before QueryMid2 is called.
    if (!out || count < kMinMid2Chars)
        return FALSE;
    return SUCCEEDED(QueryMid2(out, static_cast<unsigned>(count)));
}

// Each field is looked up only while it is empty, so a found value is kept and a failed lookup is
// tried again on the next Send.
void CStatistic::FillFields()
{
    wchar_t buffer[kFieldChars] = {};
    if (m_mid.empty() && GetMachineId(buffer, kFieldChars))
        m_mid = buffer;
    buffer[0] = L'\0';
    if (m_mid2.empty() && GetMachineId2(buffer, kFieldChars))
        m_mid2 = buffer;
    buffer[0] = L'\0';
    if (m_ver.empty()) {
        // When SetAppExe left m_ver empty, the main executable in this module's folder is tried
        // instead.
        std::wstring exe = JoinPath(FolderOf(ModulePath()), product::kMainExe);
        if (GetFileVersion(exe.c_str(), buffer, kFieldChars))
            m_ver = buffer;
    }
    if (m_pid.empty()) {
        std::wstring pid;
        if (ReadChannelId(m_channelRoot, pid))
            m_pid = pid;
    }
    buffer[0] = L'\0';
    if (m_modver.empty() && GetFileVersion(ModulePath().c_str(), buffer, kFieldChars))
        m_modver = buffer;
}

std::wstring CStatistic::BuildAddress(const wchar_t* action, const wchar_t* extra) const
{
    // Placeholders are replaced in this order with the fields as they stand and without escaping.
    // An empty field leaves, for example, "mid=&".
    std::wstring address = std::wstring(L"http://") + maker::kStatisticsHost + kPathTemplate;
    ReplaceAll(address, L"{type}", m_type);
    ReplaceAll(address, L"{action}", action ? action : L"");
    ReplaceAll(address, L"{ver}", m_ver);
    ReplaceAll(address, L"{modver}", m_modver);
    ReplaceAll(address, L"{mid}", m_mid);
    ReplaceAll(address, L"{mid2}", m_mid2);
    ReplaceAll(address, L"{pid}", m_pid);
    if (extra)
        address += extra;
    return address;
}

BOOL CStatistic::Send(const wchar_t* action, const wchar_t* extra, BOOL sync)
{
    // The check comes before FillFields so that a refused event costs no lookups.
    if (!action || !*action || m_type.empty())
        return FALSE;
    FillFields();
    std::wstring address = BuildAddress(action, extra);
    return Report(address.c_str(), sync);
}

void CStatistic::SetType(const wchar_t* text)
{
    m_type = text ? text : L"";
}

void CStatistic::SetAppExe(const wchar_t* path)
{
    wchar_t buffer[kFieldChars] = {};
    // A null path or an unreadable version empties m_ver, which lets FillFields fall back to the
    // executable beside this module.
    m_ver = path && GetFileVersion(path, buffer, kFieldChars) ? buffer : L"";
}
