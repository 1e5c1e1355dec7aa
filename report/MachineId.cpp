/*
 * Exports the two machine identifiers. The first comes from a function-local static computed once
 * from the local-machine registry cache or the hardware. The second comes from a single CQzrMID2
 * built on first use. QueryMid and QueryMidW copy the cached text into caller buffers; QueryMid2
 * checks the buffer and forwards to GetMid2.
 */
#include "report/MachineId.h"

#include <cstring>
#include <new>
#include <string>

#include "report/HardwareSources.h"
#include "report/MidCalculator.h"
#include "report/QzrMID2.h"

namespace {

constexpr int kMidChars = 32;
constexpr int kNarrowMidBuffer = 260;
constexpr unsigned kMinMid2Chars = 50;

const std::string& ProcessMid()
{
    // The lambda runs once per process under C++11 static initialisation; later calls return the
    // same string.
    static const std::string mid = [] {
        CHardwareSources sources;
        return CMidCalculator(HKEY_LOCAL_MACHINE, sources).Compute();
    }();
    return mid;
}

// The static object, built by the first caller while the others wait for it.
CQzrMID2& ProcessMid2Object()
{
    static volatile LONG state = 0;  // 0 none, 1 being built, 2 ready
    // The object lives in placement storage that nothing destroys, so it stays usable until the
    // process ends.
    alignas(CQzrMID2) static unsigned char storage[sizeof(CQzrMID2)];
    static CQzrMID2* object = nullptr;
    if (::InterlockedCompareExchange(&state, 1, 0) == 0) {
        object = new (storage) CQzrMID2();
        ::InterlockedExchange(&state, 2);
    } else {
        // A compare-exchange of 2 with 2 only reads the state atomically; waiters poll every
        // millisecond until the builder stores 2.
        while (::InterlockedCompareExchange(&state, 2, 2) != 2)
            ::Sleep(1);
    }
    return *object;
}

}  // namespace

BOOL QueryMid(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return FALSE;
    std::memset(buffer, 0, static_cast<size_t>(size));
    // Below 32 the cleared buffer stays empty and TRUE is still returned. For example, size 32
    // copies the first 31 characters and a terminator.
    if (size >= kMidChars)
        lstrcpynA(buffer, ProcessMid().c_str(), size);
    return TRUE;
}

BOOL QueryMidW(wchar_t* buffer, int count)
{
    if (!buffer || count <= 0)
        return FALSE;
    char narrow[kNarrowMidBuffer] = {};
    lstrcpynA(narrow, ProcessMid().c_str(), kNarrowMidBuffer);
    wchar_t wide[kNarrowMidBuffer] = {};
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, wide, kNarrowMidBuffer);
    lstrcpynW(buffer, wide, count);  // at most count - 1 characters and a terminator
    return TRUE;
}

HRESULT QueryMid2(wchar_t* buffer, unsigned count)
{
    // 50 leaves room above the 44 characters and the terminator.
    if (!buffer || count < kMinMid2Chars)
        return E_INVALIDARG;
    return ProcessMid2Object().GetMid2(buffer, count);
}
