/*
 * Runs one HTTP GET or POST through WinHTTP on a worker thread of its own and reports its progress
 * to a callback. The setters fill in the request before Start. Start spawns ThreadMain, which
 * calls Run, which calls Perform: Perform cracks the URL, opens the session, connection and
 * request handles, sends the form body and reads the answer. Deliver raises the connecting,
 * transferring and final events along the way. The caller and the thread each hold a reference, so
 * the task lives until both let go, and the factory and the module stay pinned while the thread
 * runs. Cancel and Silence set m_stop, which Perform polls between blocking steps.
 */
#include "zulnet/ZulnetTask.h"

#include <winhttp.h>

#include <cstring>

#include "app/AutoLocker.h"
#include "app/Handles.h"
#include "zulnet/GzipCodec.h"
#include "zulnet/ZulnetFactory.h"

namespace {

// Lets CUniqueResource close WinHTTP session, connection and request handles, with nullptr marking
// an empty handle.
struct InternetHandleTraits
{
    using type = HINTERNET;
    static type invalid() { return nullptr; }
    static void close(type value) { ::WinHttpCloseHandle(value); }
};
using CInternetHandle = CUniqueResource<InternetHandleTraits>;

// Values of m_stop. Zero means the task is running normally.
constexpr LONG kStopCancelled = 1;
constexpr LONG kStopSilenced = 2;
// Read buffer size. It sits on the worker thread's stack in Perform.
constexpr DWORD kReadChunk = 16384;

// Returns an empty string both for empty input and when the conversion fails, so a field that
// cannot be converted becomes empty rather than failing the request.
std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures the UTF-8 length. The second call fills a buffer of exactly
    // that size.
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    if (size <= 0)
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

// application/x-www-form-urlencoded: unreserved characters kept, space as "+", the rest escaped.
std::string FormEscape(const std::wstring& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Escapes UTF-8 bytes, not wide characters. For example, "a b/é" becomes "a+b%2F%C3%A9".
    for (unsigned char c : Utf8(text)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// True only when the whole header value equals token, ignoring case. So "gzip, br" or a value
// longer than the 255-character buffer (for which the query fails) yields false.
bool HeaderHas(HINTERNET request, DWORD query, const wchar_t* token)
{
    wchar_t value[256] = {};
    // The size is in bytes. It leaves one wchar_t free so the zeroed last element keeps the value
    // terminated.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    return _wcsicmp(value, token) == 0;
}

}  // namespace

CZulnetTask::CZulnetTask(CZulnetFactory& factory) : m_factory(factory)
{
    // The task holds the factory until its destructor, so the factory outlives every task.
    m_factory.AddRef();
}

CZulnetTask::~CZulnetTask()
{
    m_factory.DropRef();
}

void CZulnetTask::AddRef()
{
    ::InterlockedIncrement(&m_references);
}

void CZulnetTask::DropRef()
{
    // The last reference deletes the task. Its destructor then drops the factory reference.
    if (::InterlockedDecrement(&m_references) == 0)
        delete this;
}

void CZulnetTask::SetCallback(IHttpTaskCallback* callback)
{
    CAutoLocker guard(m_lock);
    m_callback = callback;
}

int CZulnetTask::Start(int method, const wchar_t* url)
{
    // Only the first call gets past this. Later calls, even after the request has finished, return
    // FALSE.
    if (::InterlockedCompareExchange(&m_started, 1, 0) != 0)
        return FALSE;
    // Any method other than kHttpPost is treated as GET.
    m_method = method == kHttpPost ? kHttpPost : kHttpGet;
    m_url = url ? url : L"";
    m_startTick = ::GetTickCount();
    if (!m_factory.EnterRequest(this))
        return FALSE;

    // The thread holds the task and the module until it ends.
    HMODULE module = nullptr;
    // Without the unchanged-refcount flag this adds a reference to the module containing
    // ThreadMain. The module therefore cannot be unloaded while the thread's code still runs.
    // ThreadMain gives the reference back.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&CZulnetTask::ThreadMain), &module)) {
        m_factory.LeaveRequest(this);
        return FALSE;
    }
    // The thread's own reference. The caller's Release alone therefore cannot free the task
    // mid-request.
    AddRef();
    HANDLE thread = ::CreateThread(nullptr, 0, &CZulnetTask::ThreadMain, this, 0, nullptr);
    if (!thread) {
        // The failure path undoes each earlier step: the thread's reference, the factory
        // registration and the module reference.
        DropRef();
        m_factory.LeaveRequest(this);
        ::FreeLibrary(module);
        return FALSE;
    }
    ::CloseHandle(thread);
    return TRUE;
}

DWORD WINAPI CZulnetTask::ThreadMain(void* parameter)
{
    auto* task = static_cast<CZulnetTask*>(parameter);
    task->Run();
    // A local reference is taken before DropRef, because DropRef may delete the task. The
    // destructor then drops the task's factory reference, which without this extra one could free
    // the factory before LeaveRequest and the final DropRef here have finished with it.
    CZulnetFactory& factory = task->m_factory;
    factory.AddRef();
    factory.LeaveRequest(task);
    task->DropRef();
    factory.DropRef();

    HMODULE module = nullptr;
    // Looks the module up without adding a reference. FreeLibraryAndExitThread then releases the
    // one taken in Start and ends the thread without returning into code that may have just been
    // unloaded.
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&CZulnetTask::ThreadMain), &module))
        ::FreeLibraryAndExitThread(module, 0);
    return 0;
}

void CZulnetTask::Run()
{
    Deliver(kHttpStateConnecting, nullptr);
    Answer answer;
    bool ok = Perform(answer);
    // A silenced task sends no final event and leaves the status and length at zero.
    if (m_stop == kStopSilenced)
        return;
    // A cancel turns any outcome, even a finished download, into a failure with the cancelled
    // error and an empty body.
    if (m_stop == kStopCancelled) {
        ok = false;
        answer.error = ERROR_WINHTTP_OPERATION_CANCELLED;
        answer.body.clear();
    }
    // Stored before the final event, so a callback can read GetStatusCode and GetResponseLength
    // from it.
    m_statusCode = answer.status;
    m_responseLength = static_cast<LONG>(answer.body.size());
    Deliver(ok ? kHttpStateSucceeded : kHttpStateFailed, &answer);
}

bool CZulnetTask::Stopped() const
{
    return m_stop != 0;
}

bool CZulnetTask::PastDeadline() const
{
    // Unsigned subtraction stays correct across the GetTickCount wrap. For example, a start of
    // 0xFFFFFF00 and a now of 0x100 give 0x200, which is 512 ms.
    return ::GetTickCount() - m_startTick > m_requestLimit;
}

bool CZulnetTask::Perform(Answer& answer)
{
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // Non-zero lengths with null pointers make WinHttpCrackUrl return pointers into m_url rather
    // than copies. m_url must therefore stay unchanged while these parts are used.
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (m_url.empty() || !::WinHttpCrackUrl(m_url.c_str(), static_cast<DWORD>(m_url.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
        answer.error = ERROR_WINHTTP_INVALID_URL;
        return false;
    }
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The request target is the path followed by the query. If both are empty it becomes "/".
    std::wstring object(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    object.append(parts.lpszExtraInfo ? parts.lpszExtraInfo : L"", parts.dwExtraInfoLength);
    if (object.empty())
        object = L"/";

    CInternetHandle session(::WinHttpOpen(m_userAgent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        answer.error = ::GetLastError();
        return false;
    }
    ::WinHttpSetTimeouts(session.get(), static_cast<int>(m_connectTimeout), static_cast<int>(m_connectTimeout),
                         static_cast<int>(m_sendTimeout), static_cast<int>(m_receiveTimeout));
    CInternetHandle connection(::WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection || Stopped()) {
        answer.error = ::GetLastError();
        return false;
    }
    const wchar_t* verb = m_method == kHttpPost ? L"POST" : L"GET";
    CInternetHandle request(::WinHttpOpenRequest(connection.get(), verb, object.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        answer.error = ::GetLastError();
        return false;
    }
    // Redirects are not followed. A 3xx answer therefore arrives as a non-2xx status and Perform
    // returns false.
    DWORD feature = WINHTTP_DISABLE_REDIRECTS;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature));
    // The wait for the answer's headers has a time-out of its own, not set by WinHttpSetTimeouts.
    DWORD responseTimeout = m_receiveTimeout;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                       sizeof(responseTimeout));

    std::string body;
    if (m_method == kHttpPost) {
        // Only POST sends a body. The fields are form-encoded and, with the "gzip" option,
        // compressed, matching the Content-Encoding header that ExtraHeaders adds.
        body = FormBody();
        if (m_gzip) {
            std::string packed;
            if (!GzipCompress(body, packed)) {
                answer.error = ERROR_INVALID_DATA;
                return false;
            }
            body.swap(packed);
        }
    }
    std::wstring headers = ExtraHeaders();
    // Passing -1 as the header length tells WinHTTP the header string is NUL-terminated. Stopped
    // is checked between send and receive so a cancel takes effect before the wait for the answer.
    if (!::WinHttpSendRequest(request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              headers.empty() ? 0 : static_cast<DWORD>(-1L),
                              body.empty() ? WINHTTP_NO_REQUEST_DATA : &body[0], static_cast<DWORD>(body.size()),
                              static_cast<DWORD>(body.size()), 0) ||
        Stopped() || !::WinHttpReceiveResponse(request.get(), nullptr) || Stopped()) {
        answer.error = ::GetLastError();
        return false;
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        answer.error = ::GetLastError();
        return false;
    }
    answer.status = static_cast<int>(status);
    Deliver(kHttpStateTransferring, nullptr);

    char chunk[kReadChunk];
    for (;;) {
        // Checked before each chunk. The deadline counts from Start, so it covers connecting and
        // sending as well as the download.
        if (Stopped() || PastDeadline()) {
            answer.error = Stopped() ? ERROR_WINHTTP_OPERATION_CANCELLED : ERROR_WINHTTP_TIMEOUT;
            answer.body.clear();
            return false;
        }
        DWORD read = 0;
        if (!::WinHttpReadData(request.get(), chunk, sizeof(chunk), &read)) {
            answer.error = ::GetLastError();
            answer.body.clear();
            return false;
        }
        if (read == 0)
            break;
        // Caps the raw body at 1 MiB. For example, 1,040,000 bytes already held plus a 16,384-byte
        // chunk is 1,056,384, which exceeds 1,048,576 and fails the request.
        if (answer.body.size() + read > kMaxBodyBytes) {
            answer.error = ERROR_NOT_ENOUGH_MEMORY;
            answer.body.clear();
            return false;
        }
        answer.body.append(chunk, read);
    }
    if (m_ungzip && HeaderHas(request.get(), WINHTTP_QUERY_CONTENT_ENCODING, L"gzip")) {
        std::string plain;
        // The inflated size has the same cap as the raw body.
        if (!GzipInflate(answer.body, kMaxBodyBytes, plain)) {
            answer.error = ERROR_INVALID_DATA;
            answer.body.clear();
            return false;
        }
        answer.body.swap(plain);
    }
    // The body ends at its first zero byte for a reader of the NUL-terminated text.
    if (std::memchr(answer.body.data(), 0, answer.body.size()))
        answer.body.resize(std::strlen(answer.body.c_str()));
    // A non-2xx answer still keeps its status and body, but Run reports it as a failure.
    return status >= 200 && status < 300;
}

// Joins the fields as name=value pairs separated by "&", in the order they were added. Duplicate
// names are all sent.
std::string CZulnetTask::FormBody() const
{
    std::string body;
    for (const auto& field : m_fields) {
        if (!body.empty())
            body += '&';
        body += FormEscape(field.first);
        body += '=';
        body += FormEscape(field.second);
    }
    return body;
}

// Each header line ends in CRLF, as WinHttpSendRequest expects. Headers from SetHeader come last,
// after the built-in ones.
std::wstring CZulnetTask::ExtraHeaders() const
{
    std::wstring headers;
    if (m_method == kHttpPost)
        headers += L"Content-Type: application/x-www-form-urlencoded\r\n";
    if (m_method == kHttpPost && m_gzip)
        headers += L"Content-Encoding: gzip\r\n";
    if (m_ungzip)
        headers += L"Accept-Encoding: gzip\r\n";
    if (!m_referer.empty())
        headers += L"Referer: " + m_referer + L"\r\n";
    for (const auto& header : m_headers)
        headers += header.first + L": " + header.second + L"\r\n";
    return headers;
}

void CZulnetTask::Deliver(int state, const Answer* answer)
{
    // event.body points into the answer's string, so it is valid only during the callback.
    HttpTaskEvent event{};
    event.size = sizeof(event);
    event.state = state;
    event.statusCode = answer ? answer->status : 0;
    event.bodyLength = answer ? static_cast<int32_t>(answer->body.size()) : 0;
    event.body = answer ? answer->body.c_str() : "";
    event.errorCode = answer ? static_cast<int32_t>(answer->error) : 0;

    // The lock is held for the whole callback. Silence therefore waits for a running callback to
    // finish, and no callback starts after Silence returns.
    CAutoLocker guard(m_lock);
    if (m_callback && m_stop != kStopSilenced)
        m_callback->OnHttpTaskEvent(this, &event);
}

void CZulnetTask::Cancel()
{
    ::InterlockedCompareExchange(&m_stop, kStopCancelled, 0);
}

void CZulnetTask::Silence()
{
    CAutoLocker guard(m_lock);
    ::InterlockedExchange(&m_stop, kStopSilenced);
    m_callback = nullptr;
}

void CZulnetTask::Release()
{
    // Drops only the caller's reference. The worker thread keeps the task alive until Run returns.
    Silence();
    DropRef();
}

void CZulnetTask::SetHeader(const wchar_t* name, const wchar_t* value)
{
    // A line break in either would start another header.
    if (!name || !value || !*name || wcspbrk(name, L"\r\n:") || wcspbrk(value, L"\r\n"))
        return;
    m_headers.emplace_back(name, value);
}

void CZulnetTask::SetTimeout(int milliseconds)
{
    // Values below 100 ms, including negatives, become 100. Each limit is only ever lowered. For
    // example, SetTimeout(2000) makes every limit 2000, and a later SetTimeout(8000) changes
    // nothing.
    DWORD value = milliseconds < static_cast<int>(kMinimumTimeoutMs) ? kMinimumTimeoutMs
                                                                      : static_cast<DWORD>(milliseconds);
    if (value < m_connectTimeout)
        m_connectTimeout = value;
    if (value < m_sendTimeout)
        m_sendTimeout = value;
    if (value < m_receiveTimeout)
        m_receiveTimeout = value;
    if (value < m_requestLimit)
        m_requestLimit = value;
}

int CZulnetTask::GetStatusCode()
{
    return m_statusCode;
}

void CZulnetTask::AddPostField(const wchar_t* name, const wchar_t* value)
{
    if (!name)
        return;
    m_fields.emplace_back(name, value ? value : L"");
}

void CZulnetTask::AddPostFile(const wchar_t*, const wchar_t*)
{
}

void CZulnetTask::SetUserAgent(const wchar_t* agent)
{
    if (agent && *agent)
        m_userAgent = agent;
}

int CZulnetTask::GetResponseLength()
{
    return m_responseLength;
}

void CZulnetTask::SetReferer(const wchar_t* referer)
{
    // A referer containing CR or LF is ignored, leaving any earlier one in place.
    if (referer && !wcspbrk(referer, L"\r\n"))
        m_referer = referer;
}

void CZulnetTask::SetOption(const char* name, int value)
{
    if (!name)
        return;
    // Unknown option names are ignored.
    if (std::strcmp(name, "gzip") == 0)
        m_gzip = value != 0;
    else if (std::strcmp(name, "ungzip") == 0)
        m_ungzip = value != 0;
}
