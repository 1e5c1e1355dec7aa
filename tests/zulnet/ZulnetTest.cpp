// Zulnet.dll as the program loads it, against the loopback server.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "app/AutoLocker.h"
#include "app/CriticalSection.h"
#include "app/Handles.h"
#include "report/HttpTask.h"

namespace {

// Records every event; signals when the final one arrives.
class CEventLog : public IHttpTaskCallback
{
public:
    // The event is manual-reset and starts clear. Once the final event arrives every later
    // WaitFinal returns at once, so WaitFinal(0) checks whether a final event ever came.
    CEventLog() : m_final(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    int OnHttpTaskEvent(IHttpTask* task, const HttpTaskEvent* event) override
    {
        // Events come on the library's request thread while the test thread reads, so every access
        // to the vector and the body happens under the lock.
        CAutoLocker guard(m_lock);
        m_task = task;
        m_states.push_back(event->state);
        // Both success and failure count as final here; only the final event fills in the status,
        // error and body.
        if (event->state >= kHttpStateSucceeded) {
            m_status = event->statusCode;
            m_error = event->errorCode;
            // A null body is kept as the text (null), so a test can tell it apart from an empty
            // one.
            m_body = event->body ? std::string(event->body) : std::string("(null)");
            m_bodyLength = event->bodyLength;
            ::SetEvent(m_final.get());
        }
        return 0;
    }

    bool WaitFinal(DWORD ms) const { return ::WaitForSingleObject(m_final.get(), ms) == WAIT_OBJECT_0; }
    std::vector<int> States() const
    {
        CAutoLocker guard(m_lock);
        return m_states;
    }
    int FinalState() const
    {
        CAutoLocker guard(m_lock);
        return m_states.empty() ? -1 : m_states.back();
    }
    std::string Body() const
    {
        CAutoLocker guard(m_lock);
        return m_body;
    }
    // These are read without the lock. They are written before the event is set, so read them only
    // after WaitFinal has returned true.
    int Status() const { return m_status; }
    int Error() const { return m_error; }
    int BodyLength() const { return m_bodyLength; }
    IHttpTask* Task() const { return m_task; }

private:
    mutable CCriticalSection m_lock;
    CUniqueHandle m_final;
    std::vector<int> m_states;
    std::string m_body;
    int m_status = -1;
    int m_error = 0;
    int m_bodyLength = -1;
    IHttpTask* m_task = nullptr;
};

class ZulnetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running()) << "the loopback server did not start";
        // The DLL is loaded afresh for each test. m_module is declared after m_server, so it is
        // freed before the server stops.
        m_module.reset(::LoadLibraryW(BuildPath(L"bin\\Zulnet.dll").c_str()));
        ASSERT_TRUE(m_module);
        m_init = Export<HttpInitFunction>("HttpInit");
        m_uninit = Export<HttpUninitFunction>("HttpUninit");
        ASSERT_TRUE(m_init && m_uninit);
        m_factory = m_init();
        ASSERT_NE(m_factory, nullptr);
    }
    void TearDown() override
    {
        // A test that has already called HttpUninit sets m_factory to null, so the factory is not
        // uninitialised twice.
        if (m_factory)
            m_uninit(m_factory);
    }

    template <class F>
    F Export(const char* name)
    {
        // GetProcAddress gives a generic function pointer; the cast through void* turns it into
        // the typed export.
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m_module.get(), name)));
    }

    IHttpTask* NewTask(CEventLog& log)
    {
        IHttpTask* task = m_factory->CreateTask();
        EXPECT_NE(task, nullptr);
        if (task) {
            // Both compression options are turned off so every test sees plain bodies unless it
            // sets them itself.
            task->SetOption("ungzip", 0);
            task->SetOption("gzip", 0);
            task->SetCallback(&log);
        }
        return task;
    }

    CLoopbackServer m_server;
    CUniqueModule m_module;
    HttpInitFunction m_init = nullptr;
    HttpUninitFunction m_uninit = nullptr;
    IHttpTaskFactory* m_factory = nullptr;
};

TEST_F(ZulnetTest, GetReportsProgressThenSuccessWithTheBody)
{
    CEventLog log;
    IHttpTask* task = NewTask(log);
    ASSERT_TRUE(task->Start(kHttpGet, m_server.Url(L"/conf/feedback?v=1").c_str()));
    ASSERT_TRUE(log.WaitFinal(10000));
    // There are three events and the last is the success; that final one carries the body and the
    // status.
    EXPECT_EQ(log.States(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.Body(), "{\"errno\": 0, \"data\": \"3,1\"}");
    EXPECT_EQ(log.BodyLength(), static_cast<int>(log.Body().size()));
    EXPECT_EQ(log.Status(), 200);
    EXPECT_EQ(log.Task(), task);
    EXPECT_EQ(task->GetStatusCode(), 200);
    EXPECT_FALSE(task->Start(kHttpGet, m_server.Url(L"/dot").c_str())) << "a task runs once";
    task->Release();
}

TEST_F(ZulnetTest, FormPostSendsItsFieldsEncoded)
{
    CEventLog log;
    IHttpTask* task = NewTask(log);
    // The fields are sent as UTF-8, percent-encoded with spaces as plus: + becomes %2B, / becomes
    // %2F, = becomes %3D, the space becomes +, & becomes %26 and é becomes %C3%A9. The fields are
    // joined by &.
    task->AddPostField(L"data", L"a+b/c= d&\u00e9");
    task->AddPostField(L"n", L"2");
    ASSERT_TRUE(task->Start(kHttpPost, m_server.Url(L"/form").c_str()));
    ASSERT_TRUE(log.WaitFinal(10000));
    // The server records the form even though it answers 404, which the task reports as a failure
    // with that status.
    EXPECT_EQ(log.FinalState(), kHttpStateFailed) << "404 is a failure";
    EXPECT_EQ(log.Status(), 404);
    task->Release();
    std::vector<LoopbackRecord> records = m_server.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_EQ(records[0].body, "data=a%2Bb%2Fc%3D+d%26%C3%A9&n=2");
}

TEST_F(ZulnetTest, CompressionOptionsPackThePostAndUnpackTheAnswer)
{
    CEventLog post;
    IHttpTask* task = NewTask(post);
    // With gzip set, the task packs the post body. The record holds it unpacked, so matching the
    // plain text shows the round trip worked.
    task->SetOption("gzip", 1);
    task->AddPostField(L"data", L"packed");
    ASSERT_TRUE(task->Start(kHttpPost, m_server.Url(L"/form").c_str()));
    ASSERT_TRUE(post.WaitFinal(10000));
    task->Release();
    std::vector<LoopbackRecord> records = m_server.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].body, "data=packed") << "the server unpacked what was sent";

    CEventLog get;
    task = NewTask(get);
    // With ungzip set, the packed answer reaches the callback unpacked; the expected body is the b
    // parameter, decoded.
    task->SetOption("ungzip", 1);
    ASSERT_TRUE(task->Start(kHttpGet, m_server.Url(L"/gzip?b=hello%20packed").c_str()));
    ASSERT_TRUE(get.WaitFinal(10000));
    EXPECT_EQ(get.FinalState(), kHttpStateSucceeded);
    EXPECT_EQ(get.Body(), "hello packed");
    task->Release();
}

// Every way a request can go wrong ends with one failure event, within the time-outs.
TEST_F(ZulnetTest, EveryFailureEndsWithOneFailureEvent)
{
    // A status of 0 means no HTTP answer arrived, and such cases must then carry a non-zero error
    // code. limitMs bounds both the wait and the measured time.
    const struct
    {
        std::wstring url;
        int timeoutMs;  // 0: the library's own
        int status;     // of the failure event
        DWORD limitMs;  // for the whole request
    } cases[] = {
        {L"", 0, 0, 1000},
        {L"not an address", 0, 0, 1000},
        {L"ftp://localhost/file", 0, 0, 1000},
        {L"http:///dot", 0, 0, 1000},
        {L"http://localhost:1/dot", 0, 0, 6000},
        {m_server.Url(L"/status500"), 0, 500, 5000},
        {m_server.Url(L"/redirect"), 0, 302, 5000},
        {m_server.Url(L"/close"), 0, 0, 5000},
        {m_server.Url(L"/big"), 0, 200, 10000},
        {m_server.Url(L"/hang"), 1000, 0, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        CEventLog log;
        IHttpTask* task = NewTask(log);
        // A zero timeout leaves the library's default in place.
        if (c.timeoutMs)
            task->SetTimeout(c.timeoutMs);
        DWORD started = ::GetTickCount();
        ASSERT_TRUE(task->Start(kHttpGet, c.url.c_str()));
        ASSERT_TRUE(log.WaitFinal(c.limitMs));
        EXPECT_LE(::GetTickCount() - started, c.limitMs);
        EXPECT_EQ(log.FinalState(), kHttpStateFailed);
        EXPECT_EQ(log.Status(), c.status);
        EXPECT_NE(log.Body(), "(null)") << "the body is never null";
        // This fails exactly when both the error code and the status are zero.
        EXPECT_NE(log.Error() == 0 && c.status == 0, true) << "a failure without an answer says why";
        std::vector<int> states = log.States();
        // A request must not report its failure twice.
        EXPECT_EQ(std::count(states.begin(), states.end(), kHttpStateFailed), 1);
        task->Release();
    }
}

TEST_F(ZulnetTest, ReleaseDuringARequestEndsItsCallbacks)
{
    CEventLog log;
    IHttpTask* task = NewTask(log);
    task->SetTimeout(1000);
    ASSERT_TRUE(task->Start(kHttpGet, m_server.Url(L"/hang").c_str()));
    // Releasing only after the server has seen the request makes the release hit a request that is
    // still in flight.
    ASSERT_EQ(m_server.WaitForRecords("/hang", 1, 5000).size(), 1u);
    task->Release();
    size_t seen = log.States().size();
    // HttpUninit returns once the request's thread has left it: any late event would be in now.
    m_uninit(m_factory);
    m_factory = nullptr;
    // The count taken right after Release must not grow once HttpUninit has waited out the
    // request's thread.
    EXPECT_EQ(log.States().size(), seen);
    EXPECT_FALSE(log.WaitFinal(0));
}

TEST_F(ZulnetTest, UninitSilencesRequestsInFlightWaitsForThemAndRefusesNewTasks)
{
    CEventLog log;
    IHttpTask* task = NewTask(log);
    task->SetTimeout(1500);
    ASSERT_TRUE(task->Start(kHttpGet, m_server.Url(L"/hang").c_str()));
    ASSERT_EQ(m_server.WaitForRecords("/hang", 1, 5000).size(), 1u);
    DWORD started = ::GetTickCount();
    m_uninit(m_factory);
    EXPECT_LE(::GetTickCount() - started, 5000u);
    EXPECT_FALSE(log.WaitFinal(0)) << "no final event after HttpUninit";
    // The factory pointer is still used after HttpUninit, to check that it now refuses new tasks.
    EXPECT_EQ(m_factory->CreateTask(), nullptr);
    m_factory = nullptr;
    task->Release();  // a task still held may go later

    // Nothing of the library runs any more: it can be unloaded.
    std::wstring path = BuildPath(L"bin\\Zulnet.dll");
    m_module.reset();
    // This polls up to 100 times at 50 ms each, about five seconds in all, until the DLL is gone
    // from the process.
    for (int i = 0; i < 100 && ::GetModuleHandleW(path.c_str()); ++i)
        ::Sleep(50);
    EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(ZulnetTest, ZlibExportsRoundTrip)
{
    auto bound = Export<ZlibCompressBoundFunction>("zlib_compressBound");
    auto compress = Export<ZlibCompressFunction>("zlib_compress");
    auto uncompress = Export<ZlibUncompressFunction>("zlib_uncompress");
    ASSERT_TRUE(bound && compress && uncompress);
    std::string text(5000, 'a');
    text += "the end";
    // zlib_compressBound gives the largest size the packed text can take, so compress cannot run
    // out of room.
    std::vector<unsigned char> packed(bound(static_cast<unsigned long>(text.size())));
    unsigned long packedLength = static_cast<unsigned long>(packed.size());
    // As in zlib, 0 means success, and the length is updated to the number of bytes actually
    // written.
    ASSERT_EQ(compress(packed.data(), &packedLength, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<unsigned long>(text.size())),
              0);
    // 5000 repeated letters plus a short tail pack well below their 5007 bytes.
    EXPECT_LT(packedLength, text.size());
    std::vector<unsigned char> plain(text.size());
    unsigned long plainLength = static_cast<unsigned long>(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &plainLength, packed.data(), packedLength), 0);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + plainLength), text);
    // Ten bytes cannot hold the 5007 unpacked bytes, so uncompress must fail.
    plainLength = 10;
    EXPECT_NE(uncompress(plain.data(), &plainLength, packed.data(), packedLength), 0) << "too small a buffer";
    EXPECT_NE(uncompress(plain.data(), &plainLength, reinterpret_cast<const unsigned char*>("junk"), 4), 0);
}

}  // namespace
