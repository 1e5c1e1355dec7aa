/*
 * Checks that CUIThreadWindow runs a bound call on the thread that created its window, while the
 * calling thread waits. A call arrives as UM_RUN_BOUND_CALL with an IBoundCall pointer in wParam.
 * StartThread runs workers, and PumpUntil lets the waiting UI thread keep dispatching so a
 * worker's call can be served. CProgressSink records each event with its thread id under one lock,
 * so a test can check both the order of events and the thread each ran on. CUIThread provides a UI
 * thread with its own message loop. The window must be created on the thread that pumps, and that
 * thread must pump, or a sender never returns.
 */
#include "app/UIThreadWindow.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Handles.h"
#include "app/XThread.h"
#include "app/mf_bind_t.h"
#include "app/mf_bind_t_1.h"

namespace {

// Upper bound in milliseconds for every wait, so a deadlock fails the test instead of hanging it.
constexpr DWORD kPatience = 10000;

DWORD WINAPI RunFunction(void* context)
{
    auto* function = static_cast<std::function<void()>*>(context);
    (*function)();
    delete function;
    return 0;
}

// Runs a function on a thread of its own; the handle tells when it has ended.
CUniqueHandle StartThread(std::function<void()> function, DWORD* threadId = nullptr)
{
    // The function goes on the heap because the new thread outlives this frame; RunFunction
    // deletes it, or it is freed here if the thread was never created.
    auto* context = new std::function<void()>(std::move(function));
    CUniqueHandle thread(::CreateThread(nullptr, 0, &RunFunction, context, 0, threadId));
    if (!thread)
        delete context;
    return thread;
}

bool Ended(HANDLE thread, DWORD wait = kPatience)
{
    return ::WaitForSingleObject(thread, wait) == WAIT_OBJECT_0;
}

// The UI thread's side of a wait: keeps dispatching messages until the handle is signalled.
bool PumpUntil(HANDLE handle, DWORD wait = kPatience)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        // Unsigned subtraction still gives the right elapsed time when the tick count wraps.
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= wait)
            return false;
        // Returns WAIT_OBJECT_0 + 1 when input arrives; PeekMessage below also delivers messages
        // sent from other threads, which is how a worker's call gets run while this thread waits.
        DWORD result = ::MsgWaitForMultipleObjects(1, &handle, FALSE, wait - elapsed, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        // A timeout or a failed wait ends the pump with false.
        if (result != WAIT_OBJECT_0 + 1)
            return false;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// What the bound calls do: note the thread and the order of events.
class CProgressSink
{
public:
    int Report(int percent)
    {
        Record("call " + std::to_string(percent));
        ::Sleep(30);  // a sender that did not wait would get ahead here
        Record("returned " + std::to_string(percent));
        // Doubling lets a test check that the value came back to the sender: 37 gives 74.
        return percent * 2;
    }
    void Name(const std::wstring& name)
    {
        Record("name " + std::string(name.begin(), name.end()));
    }
    bool Poke()
    {
        Record("poke");
        return true;
    }

    // Event and thread id are added under one lock, so index i of both vectors describes the same
    // event.
    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(event);
        m_threads.push_back(::GetCurrentThreadId());
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    std::vector<DWORD> Threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
    std::vector<DWORD> m_threads;
};

TEST(UIThreadWindow, IsAHiddenUntitledPopupOfTheCreatingThread)
{
    CUIThreadWindow window;
    ASSERT_TRUE(window.Create()) << "needs a display";
    HWND handle = window.Handle();
    ASSERT_TRUE(::IsWindow(handle));
    EXPECT_TRUE(window.Create());
    EXPECT_EQ(window.Handle(), handle) << "a second Create keeps the window";

    EXPECT_EQ(::GetWindowThreadProcessId(handle, nullptr), ::GetCurrentThreadId());
    EXPECT_FALSE(::IsWindowVisible(handle));
    LONG style = ::GetWindowLongW(handle, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CHILD | WS_CAPTION));
    EXPECT_EQ(::GetWindowTextLengthW(handle), 0);
    EXPECT_EQ(::GetParent(handle), nullptr);
    EXPECT_EQ(::GetWindow(handle, GW_OWNER), nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(handle, className, 64);
    EXPECT_STREQ(className, CUIThreadWindow::kClassName);
}

TEST(UIThreadWindow, MessageResults)
{
    CUIThreadWindow window;
    ASSERT_TRUE(window.Create());
    CProgressSink sink;
    mf_bind_t<CProgressSink, bool> poke(&sink, &CProgressSink::Poke);
    // Each case gives a message, its wParam, the result SendMessageW must return, and how many
    // sink events it adds.
    const struct
    {
        UINT message;
        WPARAM wParam;
        LRESULT result;
        size_t calls;
    } kCases[] = {
        {UM_RUN_BOUND_CALL, 0, 0, 0},
        {UM_RUN_BOUND_CALL, reinterpret_cast<WPARAM>(static_cast<IBoundCall*>(&poke)), 1, 1},
        {UM_RUN_BOUND_CALL + 1, reinterpret_cast<WPARAM>(static_cast<IBoundCall*>(&poke)), 0, 0},
        {WM_USER, reinterpret_cast<WPARAM>(static_cast<IBoundCall*>(&poke)), 0, 0},
    };
    size_t expectedCalls = 0;
    for (const auto& c : kCases) {
        // Sent from the window's own thread, so the window procedure runs directly; only
        // UM_RUN_BOUND_CALL with a non-null call returns 1 and runs Poke.
        EXPECT_EQ(::SendMessageW(window.Handle(), c.message, c.wParam, 0), c.result) << c.message << " " << c.wParam;
        expectedCalls += c.calls;
        EXPECT_EQ(sink.Events().size(), expectedCalls) << c.message << " " << c.wParam;
    }
    EXPECT_TRUE(poke.Result());
}

TEST(UIThreadWindow, WorkerCallRunsOnTheUIThreadWhileTheSenderWaits)
{
    CUIThreadWindow window;
    ASSERT_TRUE(window.Create());
    CProgressSink sink;
    std::wstring name = L"setup.log";
    int result = 0;
    bool sent[2] = {};
    DWORD workerId = 0;
    CUniqueHandle worker = StartThread(
        [&] {
            sink.Record("before");
            mf_bind_t_1<CProgressSink, int, int> report(&sink, &CProgressSink::Report, 37);
            sent[0] = window.RunCall(report);
            sink.Record("after report");
            result = report.Result();
            mf_bind_t_1<CProgressSink, const std::wstring&> rename(&sink, &CProgressSink::Name, name);
            sent[1] = window.RunCall(rename);
            sink.Record("after name");
        },
        &workerId);
    ASSERT_TRUE(worker);
    // This thread is the UI thread here; without pumping, the worker's RunCall could never be
    // served.
    ASSERT_TRUE(PumpUntil(worker.get()));

    EXPECT_TRUE(sent[0]);
    EXPECT_TRUE(sent[1]);
    EXPECT_EQ(result, 74);
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{"before", "call 37", "returned 37", "after report",
                                                       "name setup.log", "after name"}));
    std::vector<DWORD> threads = sink.Threads();
    ASSERT_EQ(threads.size(), 6u);
    const DWORD ui = ::GetCurrentThreadId();
    // The worker records before, after report and after name; the three bound calls run on this
    // test thread.
    EXPECT_EQ(threads, (std::vector<DWORD>{workerId, ui, ui, workerId, ui, workerId}));
}

// A UI thread of its own: creates the window, then runs a GetMessage loop until WM_QUIT.
class CUIThread
{
public:
    explicit CUIThread(CUIThreadWindow& window)
    {
        // Manual-reset event, set once the new thread has created the window.
        CUniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        HANDLE readyEvent = ready.get();
        m_thread = StartThread(
            [&window, readyEvent] {
                MSG message;
                ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before ready
                // Created on the new thread, so the window's messages reach the loop below.
                window.Create();
                ::SetEvent(readyEvent);
                while (::GetMessageW(&message, nullptr, 0, 0) > 0)
                    ::DispatchMessageW(&message);
            },
            &m_threadId);
        if (m_thread)
            ::WaitForSingleObject(ready.get(), kPatience);
    }
    ~CUIThread() { Quit(); }

    bool Quit()
    {
        if (!m_thread)
            return false;
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        bool ended = Ended(m_thread.get());
        m_thread.reset();
        return ended;
    }
    DWORD Id() const { return m_threadId; }

private:
    CUniqueHandle m_thread;
    DWORD m_threadId = 0;
};

TEST(UIThreadWindow, CallsFromTwoWorkersAreMadeOneAtATimeOnTheUIThread)
{
    CUIThreadWindow window;
    CUIThread ui(window);
    ASSERT_NE(window.Handle(), nullptr);

    // Plain counters: only the UI thread touches them.
    struct CCounter
    {
        // calls counts runs, inside counts calls in progress, and overlaps counts entries made
        // while another call was still in progress.
        int calls = 0;
        int inside = 0;
        int overlaps = 0;
        std::vector<DWORD> threads;
        void Count()
        {
            if (inside++)
                ++overlaps;
            ++calls;
            // An id is appended only when it differs from the last one, so threads equal to {ui}
            // means every call ran on the UI thread.
            if (threads.empty() || threads.back() != ::GetCurrentThreadId())
                threads.push_back(::GetCurrentThreadId());
            ::SwitchToThread();
            --inside;
        }
    } counter;
    constexpr int kPerWorker = 200;
    int refused = 0;
    auto send = [&] {
        for (int i = 0; i < kPerWorker; ++i) {
            mf_bind_t<CCounter> call(&counter, &CCounter::Count);
            if (!window.RunCall(call))
                ::InterlockedIncrement(reinterpret_cast<volatile LONG*>(&refused));
        }
    };
    CUniqueHandle first = StartThread(send);
    CUniqueHandle second = StartThread(send);
    ASSERT_TRUE(Ended(first.get())) << "deadlock";
    ASSERT_TRUE(Ended(second.get())) << "deadlock";
    EXPECT_EQ(refused, 0);
    // Two workers times 200 calls each gives 400 runs.
    EXPECT_EQ(counter.calls, 2 * kPerWorker);
    EXPECT_EQ(counter.overlaps, 0);
    EXPECT_EQ(counter.threads, std::vector<DWORD>{ui.Id()});
    EXPECT_TRUE(ui.Quit());
}

// The uninstall's shape: a CXThread job reports progress to the UI thread, which waits for the
// job with its message loop running.
class CProgressJob : public IThreadCallback
{
public:
    CProgressJob(CUIThreadWindow& window, CProgressSink& sink) : m_window(window), m_sink(sink) {}
    // Each step sends a report and expects step * 2 back; a refused call or a wrong result adds a
    // failure.
    void Run(int steps) override
    {
        for (int step = 1; step <= steps; ++step) {
            mf_bind_t_1<CProgressSink, int, int> report(&m_sink, &CProgressSink::Report, step);
            if (!m_window.RunCall(report) || report.Result() != step * 2)
                ++failures;
        }
        ::SetEvent(done.get());
    }

    // Manual-reset event, set after all steps have been sent.
    CUniqueHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    int failures = 0;

private:
    CUIThreadWindow& m_window;
    CProgressSink& m_sink;
};

TEST(UIThreadWindow, JobOnAnXThreadReportsToTheWaitingUIThread)
{
    CUIThreadWindow window;
    ASSERT_TRUE(window.Create());
    CProgressSink sink;
    CProgressJob job(window, sink);
    CXThread thread;
    // The expected events for steps 1 to 3 show that the 3 reaches Run as its step count.
    ASSERT_EQ(thread.Start(3, &job), TRUE);
    // The test thread is the UI thread, and it must pump while waiting, or the job's RunCall would
    // block forever.
    ASSERT_TRUE(PumpUntil(job.done.get())) << "deadlock";
    EXPECT_EQ(job.failures, 0);
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{"call 1", "returned 1", "call 2", "returned 2", "call 3",
                                                       "returned 3"}));
    for (DWORD id : sink.Threads()) {
        EXPECT_EQ(id, ::GetCurrentThreadId());
    }
}

TEST(UIThreadWindow, CallToAWindowWhoseThreadHasEndedIsSkippedAtOnce)
{
    CUIThreadWindow window;
    HWND handle = nullptr;
    {
        // Leaving this scope runs ~CUIThread, which ends the thread and so destroys the window.
        CUIThread ui(window);
        handle = window.Handle();
        ASSERT_NE(handle, nullptr);
    }
    EXPECT_FALSE(::IsWindow(handle)) << "a thread's windows go with it";

    CProgressSink sink;
    mf_bind_t<CProgressSink, bool> poke(&sink, &CProgressSink::Poke);
    DWORD start = ::GetTickCount();
    EXPECT_FALSE(window.RunCall(poke));
    // The call must fail within a second rather than wait out any timeout.
    EXPECT_LT(::GetTickCount() - start, 1000u);
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_FALSE(poke.Result());
}

TEST(UIThreadWindow, SenderIsReleasedWhenTheUIThreadEndsWithoutAnswering)
{
    CUIThreadWindow window;
    CUniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CUniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE readyEvent = ready.get();
    HANDLE releaseEvent = release.get();
    // Never pumps: ends once released.
    CUniqueHandle ui = StartThread([&window, readyEvent, releaseEvent] {
        window.Create();
        ::SetEvent(readyEvent);
        ::WaitForSingleObject(releaseEvent, kPatience);
    });
    ASSERT_TRUE(ui);
    ASSERT_EQ(::WaitForSingleObject(ready.get(), kPatience), WAIT_OBJECT_0);

    CProgressSink sink;
    bool sent = true;
    CUniqueHandle sender = StartThread([&] {
        mf_bind_t<CProgressSink, bool> poke(&sink, &CProgressSink::Poke);
        sent = window.RunCall(poke);
    });
    // After 200 ms the sender must still be blocked.
    EXPECT_FALSE(Ended(sender.get(), 200)) << "the sender waits while the UI thread does not answer";
    ::SetEvent(release.get());
    ASSERT_TRUE(Ended(ui.get()));
    ASSERT_TRUE(Ended(sender.get())) << "the sender hangs after the UI thread has ended";
    // The sender comes back false, and the call was never run.
    EXPECT_FALSE(sent);
    EXPECT_TRUE(sink.Events().empty());
}

// Nothing else in this test program makes the process's window.
TEST(UIThreadWindow, ProcessWindowLifecycle)
{
    CProgressSink sink;
    mf_bind_t<CProgressSink, bool> poke(&sink, &CProgressSink::Poke);
    // The process's window object lasts for the whole process, so a repeated run of the tests
    // finds it and skips.
    if (CUIThreadWindow::Global())
        GTEST_SKIP() << "the process's window was made by an earlier repetition";
    EXPECT_FALSE(CUIThreadWindow::RunOnUIThread(poke)) << "no window: the call is skipped";
    EXPECT_TRUE(sink.Events().empty());

    CUniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE readyEvent = ready.get();
    CUIThreadWindow* made[2] = {};
    DWORD uiId = 0;
    CUniqueHandle ui = StartThread(
        [readyEvent, &made] {
            MSG message;
            ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            CUIThreadWindow::CreateGlobal();
            made[0] = CUIThreadWindow::Global();
            CUIThreadWindow::CreateGlobal();
            made[1] = CUIThreadWindow::Global();
            ::SetEvent(readyEvent);
            while (::GetMessageW(&message, nullptr, 0, 0) > 0)
                ::DispatchMessageW(&message);
        },
        &uiId);
    ASSERT_TRUE(ui);
    ASSERT_EQ(::WaitForSingleObject(ready.get(), kPatience), WAIT_OBJECT_0);
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[1], made[0]) << "the second call finds the window";
    HWND handle = made[0]->Handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(::GetWindowThreadProcessId(handle, nullptr), uiId);

    EXPECT_TRUE(CUIThreadWindow::RunOnUIThread(poke));
    // The call ran once, and on the thread that created the global window.
    ASSERT_EQ(sink.Threads(), std::vector<DWORD>{uiId});

    ::PostThreadMessageW(uiId, WM_QUIT, 0, 0);
    ASSERT_TRUE(Ended(ui.get()));
    // After its thread has ended the call is refused, and the sink still holds only the one
    // earlier event.
    EXPECT_FALSE(CUIThreadWindow::RunOnUIThread(poke)) << "the window went with its thread";
    EXPECT_EQ(sink.Events().size(), 1u);
    CUIThreadWindow::CreateGlobal();
    EXPECT_EQ(CUIThreadWindow::Global(), made[0]) << "the process keeps its one window object";
}

}  // namespace
