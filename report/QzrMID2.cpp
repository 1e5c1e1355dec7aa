/*
 * Serves the second machine identifier through a COM-style interface whose AddRef and Release
 * change nothing, so the object lives exactly as long as its owner keeps it. GetMid2 runs the
 * source function on the first call that finds the cache empty, stores the result in the fixed
 * 50-character cache, and later calls only read the flag and copy from the cache.
 * ComputeForProcess is the default source: it gives the hardware sources and HKLM to the
 * calculator and widens the narrow result.
 */
#include "report/QzrMID2.h"

#include "app/AutoLocker.h"
#include "app/SmartLogger.h"
#include "app/StringUtils.h"
#include "report/HardwareSources.h"
#include "report/Mid2Calculator.h"

CQzrMID2::CQzrMID2(Source source) : m_source(source) {}

HRESULT CQzrMID2::Query(CQzrMID2* object, REFIID iid, void** result)
{
    if (!object)
        return E_INVALIDARG;
    if (!result)
        return E_POINTER;
    *result = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_INewMID))
        *result = static_cast<INewMID*>(object);
    else if (IsEqualIID(iid, IID_IExtend))
        *result = static_cast<IExtend*>(object);
    else
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT CQzrMID2::QueryInterface(REFIID iid, void** result)
{
    return Query(this, iid, result);
}

ULONG CQzrMID2::AddRef()
{
    // Reference counts are not kept; the fixed return values carry no meaning.
    return 2;
}

ULONG CQzrMID2::Release()
{
    return 1;
}

HRESULT CQzrMID2::GetMid2(wchar_t* buffer, unsigned count)
{
    if (!buffer || count == 0)
        return E_INVALIDARG;
    // Double-checked start: exchanging 0 for 0 reads the flag without changing it, and the lock is
    // taken only while the flag is 0. The second test under the lock stops two first callers from
    // both computing.
    if (!::InterlockedCompareExchange(&m_computed, 0, 0)) {
        CAutoLocker guard(m_lock);
        if (!m_computed) {
            std::wstring value = m_source();
            // One character is kept for the terminator, so at most 49 characters fit. A failing
            // value is not cached, so the next call computes again.
            if (value.size() >= kCacheChars) {
                Log(L"Machine identifier: a value of %d characters does not fit", static_cast<int>(value.size()));
                return E_FAIL;
            }
            CopyToBuffer(value, m_cache, static_cast<int>(kCacheChars));
            ::InterlockedExchange(&m_computed, 1);
        }
    }
    // lstrcpynW writes at most the given count minus one characters plus a terminator, so a
    // 10-character buffer receives the first 9 characters of the identifier.
    lstrcpynW(buffer, m_cache, count > kCacheChars ? static_cast<int>(kCacheChars) : static_cast<int>(count));
    return S_OK;
}

std::wstring CQzrMID2::ComputeForProcess()
{
    CHardwareSources sources;
    CMid2Calculator calculator(HKEY_LOCAL_MACHINE, sources);
    std::string value = calculator.Compute(CMid2Calculator::IsProcessElevated());
    // Each char becomes one wchar_t of the same value, with no code-page conversion.
    return std::wstring(value.begin(), value.end());
}
