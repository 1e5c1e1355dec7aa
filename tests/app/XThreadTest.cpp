/*
 * Checks the two worker-thread classes through their public calls. CXThread is expected to run one
 * job at a time, to reject rather than queue a request that comes while it is busy, to keep the
 * first callback it was given, to reuse one worker thread that has its own single-threaded
 * apartment, and to wait for the running job when destroyed, leaving no handles behind.
 * CWorkerThread is expected to wait on up to kMaxHandles handles, to call the matching client's
 * Execute on its own thread with the registered parameter, and to call each client's CloseHandle
 * at Shutdown. The probe jobs record parameters and thread ids under a lock, and a manual-reset
 * gate holds a run open so that requests can be made to overlap it.
 */
#include "app/XThread.h"

#include <objbase.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/Handles.h"
#include "app/WorkerThread.h"

namespace {

// Up to 5000 ms per wait; polling every 5 ms gives at most 1000 checks.
constexpr DWORD kPatience = 5000;

// Events start unsignalled; manualReset decides whether a signal stays set until ResetEvent or is
// consumed by a single wait.
CUniqueHandle NewEvent(bool manualReset)
{
    return CUniqueHandle(::CreateEventW(nullptr, manualReset, FALSE, nullptr));
}

// Returns false if the thread still reports running after kPatience.
bool WaitUntilIdle(const CXThread& thread)
{
    for (DWORD waited = 0; waited < kPatience; waited += 5) {
        if (!thread.IsRunning())
            return true;
        ::Sleep(5);
    }
    return false;
}

// Records every run; holds each run until the gate opens.
class CRecordingJob : public IThreadCallback
{
public:
    // m_entered auto-resets, so each WaitEntered consumes exactly one run's signal; m_gate is
    // manual-reset and starts open, so runs pass straight through unless a test calls CloseGate
    // first.
    CRecordingJob() : m_entered(NewEvent(false)), m_gate(NewEvent(true)) { ::SetEvent(m_gate.get()); }

    // The record is made under the lock before entry is signalled, so a test that has seen the
    // entry also sees that run's parameter and thread.
    void Run(int parameter) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_parameters.push_back(parameter);
            m_threads.push_back(::GetCurrentThreadId());
        }
        ::SetEvent(m_entered.get());
        // On timeout, opened is false.
        bool opened = ::WaitForSingleObject(m_gate.get(), kPatience) == WAIT_OBJECT_0;
        // Set as the job's last act: the run returned through an open gate.
        m_returnedThroughGate.store(opened);
    }

    void CloseGate() { ::ResetEvent(m_gate.get()); }
    void OpenGate() { ::SetEvent(m_gate.get()); }
    bool WaitEntered() { return ::WaitForSingleObject(m_entered.get(), kPatience) == WAIT_OBJECT_0; }

    std::vector<int> Parameters()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_parameters;
    }
    bool ReturnedThroughGate() const { return m_returnedThroughGate.load(); }
    std::vector<DWORD> Threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_parameters;
    std::vector<DWORD> m_threads;
    CUniqueHandle m_entered;
    CUniqueHandle m_gate;
    std::atomic<bool> m_returnedThroughGate{false};
};

TEST(XThread, RequestWhileAJobRunsIsDroppedAndNotQueued)
{
    CRecordingJob job;
    CXThread thread;
    job.CloseGate();
    ASSERT_EQ(thread.Start(1, &job), TRUE);
    ASSERT_TRUE(job.WaitEntered());
    EXPECT_TRUE(thread.IsRunning());
    // Both requests are expected to return FALSE while run 1 is held at the gate.
    EXPECT_EQ(thread.Start(2, &job), FALSE);
    EXPECT_EQ(thread.Start(3, &job), FALSE);
    job.OpenGate();
    ASSERT_TRUE(WaitUntilIdle(thread));
    ::Sleep(100);  // a queued request would run now
    EXPECT_EQ(job.Parameters(), std::vector<int>{1});
    EXPECT_FALSE(thread.IsRunning());
}

TEST(XThread, BackToBackRequestsRunOnce)
{
    // The second request comes before the worker has even picked up the first.
    CRecordingJob job;
    CXThread thread;
    job.CloseGate();
    ASSERT_EQ(thread.Start(10, &job), TRUE);
    // Expected FALSE even when the worker may not yet be inside Run: the busy state has to start
    // at Start itself.
    EXPECT_EQ(thread.Start(11, &job), FALSE);
    ASSERT_TRUE(job.WaitEntered());
    job.OpenGate();
    ASSERT_TRUE(WaitUntilIdle(thread));
    ::Sleep(100);
    EXPECT_EQ(job.Parameters(), std::vector<int>{10});
}

TEST(XThread, LaterRequestsRunTheFirstJobWithTheirParameterOnTheSameWorker)
{
    CRecordingJob job;
    CRecordingJob other;
    CXThread thread;
    const int parameters[] = {0, 42, -1, INT_MAX, INT_MIN};
    for (int parameter : parameters) {
        // The job given to the first request stays the job.
        ASSERT_EQ(thread.Start(parameter, parameter == 0 ? &job : &other), TRUE) << parameter;
        ASSERT_TRUE(job.WaitEntered()) << parameter;
        ASSERT_TRUE(WaitUntilIdle(thread)) << parameter;
    }
    EXPECT_EQ(job.Parameters(), std::vector<int>(std::begin(parameters), std::end(parameters)));
    EXPECT_TRUE(other.Parameters().empty());
    // All five runs must share one thread id, and it must be the worker's, not the test thread's.
    std::vector<DWORD> threads = job.Threads();
    ASSERT_EQ(threads.size(), 5u);
    EXPECT_NE(threads[0], ::GetCurrentThreadId());
    EXPECT_EQ(threads[0], thread.WorkerThreadId());
    for (DWORD id : threads) {
        EXPECT_EQ(id, threads[0]);
    }
}

// Probes the worker's COM state from inside the job.
class CComProbeJob : public IThreadCallback
{
public:
    // On a thread already in a single-threaded apartment, CoInitialize returns S_FALSE and
    // CoInitializeEx with COINIT_MULTITHREADED returns RPC_E_CHANGED_MODE; each successful call is
    // balanced with CoUninitialize so the probe leaves the worker's COM count as it was.
    void Run(int) override
    {
        initialize.push_back(::CoInitialize(nullptr));
        if (SUCCEEDED(initialize.back()))
            ::CoUninitialize();
        multithreaded.push_back(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        if (SUCCEEDED(multithreaded.back()))
            ::CoUninitialize();
    }

    // Unlocked: runs follow one another, and the test reads the vectors only once the thread is
    // idle.
    std::vector<HRESULT> initialize;
    std::vector<HRESULT> multithreaded;
};

TEST(XThread, EveryRunHasItsOwnSingleThreadedApartment)
{
    CComProbeJob job;
    CXThread thread;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(thread.Start(run, &job), TRUE);
        ASSERT_TRUE(WaitUntilIdle(thread));
    }
    ASSERT_EQ(job.initialize.size(), 2u);
    for (size_t run = 0; run < 2; ++run) {
        EXPECT_EQ(job.initialize[run], S_FALSE) << "COM already initialised on the worker, run " << run;
        EXPECT_EQ(job.multithreaded[run], RPC_E_CHANGED_MODE) << "the apartment is single-threaded, run " << run;
    }
}

// Handles this process holds, from the system's handle list (GetProcessHandleCount says 0 under
// Wine).
long OwnHandleCount()
{
    // One entry of the system handle list; only processId is read, to count this process's
    // handles.
    struct Entry
    {
        ULONG processId;
        UCHAR objectType;
        UCHAR flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    using QueryFunction = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    // Looked up at run time; -1 when the function is not found.
    auto query = reinterpret_cast<QueryFunction>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    if (!query)
        return -1;
    // Starts at 1 MiB and doubles while the call reports the buffer too small, for example 1, 2,
    // then 4 MiB.
    std::vector<char> buffer(1 << 20);
    ULONG length = 0;
    LONG status = 0;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    // Any other failure also gives -1, which the ASSERT_GT in the caller rejects.
    if (status != 0)
        return -1;
    // The list starts with its entry count; the entries begin after a ULONG_PTR-sized header,
    // which is 8 bytes on 64-bit.
    ULONG count = *reinterpret_cast<ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    long own = 0;
    for (ULONG i = 0; i < count; ++i) {
        if (entries[i].processId == ::GetCurrentProcessId())
            ++own;
    }
    return own;
}

TEST(XThread, NoThreadUntilTheFirstRequestAndNoneLeftAfterDestruction)
{
    {
        // Whatever the first thread of the process sets up once is not counted.
        CRecordingJob job;
        CXThread warmUp;
        ASSERT_EQ(warmUp.Start(0, &job), TRUE);
        ASSERT_TRUE(WaitUntilIdle(warmUp));
    }
    long handlesBefore = OwnHandleCount();
    ASSERT_GT(handlesBefore, 0);

    CUniqueHandle worker;
    {
        CRecordingJob job;
        CXThread thread;
        // No worker thread exists before the first request.
        EXPECT_EQ(thread.WorkerThreadHandle(), nullptr);
        ASSERT_EQ(thread.Start(7, &job), TRUE);
        ASSERT_TRUE(job.WaitEntered());
        ASSERT_TRUE(WaitUntilIdle(thread));
        // The duplicate has only SYNCHRONIZE access, so the worker can still be waited on after
        // CXThread closes its own handle.
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), thread.WorkerThreadHandle(), ::GetCurrentProcess(),
                                      worker.put(), SYNCHRONIZE, FALSE, 0));
        // Going idle does not end the worker thread.
        EXPECT_EQ(::WaitForSingleObject(worker.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_EQ(::WaitForSingleObject(worker.get(), 0), WAIT_OBJECT_0) << "the worker thread has ended";
    // The duplicate is released before counting, so the count compares like with like.
    worker.reset();
    EXPECT_EQ(OwnHandleCount(), handlesBefore) << "thread, control and request handles are closed";
}

DWORD WINAPI OpenGateLater(void* job)
{
    ::Sleep(200);
    // The 200 ms delay gives the destructor time to start waiting before the gate opens.
    static_cast<CRecordingJob*>(job)->OpenGate();
    return 0;
}

TEST(XThread, DestructionWaitsForTheRunningJob)
{
    CRecordingJob job;
    CUniqueHandle worker;
    CUniqueHandle opener;
    {
        CXThread thread;
        job.CloseGate();
        ASSERT_EQ(thread.Start(1, &job), TRUE);
        ASSERT_TRUE(job.WaitEntered());
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), thread.WorkerThreadHandle(), ::GetCurrentProcess(),
                                      worker.put(), SYNCHRONIZE, FALSE, 0));
        // Opens the gate a little later, while the destructor waits.
        opener.reset(::CreateThread(nullptr, 0, &OpenGateLater, &job, 0, nullptr));
        ASSERT_TRUE(opener);
    }
    // The destructor returned only after the job had waited for the gate and returned.
    EXPECT_TRUE(job.ReturnedThroughGate()) << "the job was cut short";
    // Both the worker and the opener thread must have ended by now.
    EXPECT_EQ(::WaitForSingleObject(worker.get(), kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(::WaitForSingleObject(opener.get(), kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(job.Parameters(), std::vector<int>{1});
}

// A client that records what the worker thread asks of it.
class CClientProbe : public IWorkerThreadClient
{
public:
    // Execute and CloseHandle record under the lock; the tests read the vectors directly only
    // after WaitForCount or Shutdown.
    HRESULT Execute(DWORD_PTR parameter, HANDLE object) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        executed.push_back({parameter, object, ::GetCurrentThreadId()});
        return S_OK;
    }
    HRESULT CloseHandle(HANDLE object) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        closed.push_back(object);
        return S_OK;
    }
    size_t ExecutedCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return executed.size();
    }

    struct Call
    {
        DWORD_PTR parameter;
        HANDLE object;
        DWORD thread;
    };
    std::vector<Call> executed;
    std::vector<HANDLE> closed;

private:
    std::mutex m_lock;
};

bool WaitForCount(CClientProbe& client, size_t count)
{
    for (DWORD waited = 0; waited < kPatience; waited += 5) {
        if (client.ExecutedCount() >= count)
            return true;
        ::Sleep(5);
    }
    return false;
}

TEST(WorkerThread, CallsTheClientOfTheSignalledHandleOnItsThread)
{
    CUniqueHandle first = NewEvent(false);
    CUniqueHandle second = NewEvent(false);
    CClientProbe firstClient;
    CClientProbe secondClient;
    CWorkerThread worker;
    ASSERT_EQ(worker.Initialize(), S_OK);
    // A second Initialize is expected to return S_FALSE.
    EXPECT_EQ(worker.Initialize(), S_FALSE);
    ASSERT_EQ(worker.AddHandle(first.get(), &firstClient, 11), S_OK);
    ASSERT_EQ(worker.AddHandle(second.get(), &secondClient, 22), S_OK);

    ::SetEvent(second.get());
    // The events auto-reset, so each SetEvent should yield one Execute; the second client is
    // signalled twice and expects two calls.
    ASSERT_TRUE(WaitForCount(secondClient, 1));
    ::SetEvent(first.get());
    ASSERT_TRUE(WaitForCount(firstClient, 1));
    ::SetEvent(second.get());
    ASSERT_TRUE(WaitForCount(secondClient, 2));

    ASSERT_EQ(firstClient.executed.size(), 1u);
    EXPECT_EQ(firstClient.executed[0].parameter, 11u);
    EXPECT_EQ(firstClient.executed[0].object, first.get());
    EXPECT_EQ(firstClient.executed[0].thread, worker.GetThreadId());
    EXPECT_NE(worker.GetThreadId(), ::GetCurrentThreadId());
    for (const auto& call : secondClient.executed) {
        EXPECT_EQ(call.parameter, 22u);
        EXPECT_EQ(call.object, second.get());
    }

    // After Shutdown, the thread handle is expected to be null and each client's CloseHandle to
    // have been called once, with its own handle; the probe only records it, so the CUniqueHandles
    // still close the events.
    EXPECT_EQ(worker.Shutdown(), S_OK);
    EXPECT_EQ(worker.GetThreadHandle(), nullptr);
    EXPECT_EQ(firstClient.closed, std::vector<HANDLE>{first.get()});
    EXPECT_EQ(secondClient.closed, std::vector<HANDLE>{second.get()});
}

TEST(WorkerThread, HoldsAtMost63Handles)
{
    std::vector<CUniqueHandle> events;
    CClientProbe client;
    CWorkerThread worker;
    ASSERT_EQ(worker.Initialize(), S_OK);
    for (DWORD i = 0; i < CWorkerThread::kMaxHandles; ++i) {
        events.push_back(NewEvent(false));
        ASSERT_EQ(worker.AddHandle(events.back().get(), &client, i), S_OK) << i;
    }
    CUniqueHandle extra = NewEvent(false);
    // One handle past kMaxHandles must be refused.
    EXPECT_TRUE(FAILED(worker.AddHandle(extra.get(), &client, 99)));
    // The last slot is waited on like the first.
    ::SetEvent(events.back().get());
    ASSERT_TRUE(WaitForCount(client, 1));
    // Parameters were the loop index, so the last slot carries kMaxHandles - 1.
    EXPECT_EQ(client.executed[0].parameter, CWorkerThread::kMaxHandles - 1);
}

}  // namespace
