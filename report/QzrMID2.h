#pragma once

#include <windows.h>

#include <string>

#include "app/CriticalSection.h"
#include "report/EmptyExtendImpl.h"
#include "report/INewMID.h"

// The second machine identifier as a COM object that is never freed: computed once, under its
// lock, and then copied out of its cache.
class CQzrMID2 : public CEmptyExtendImpl, public INewMID
{
public:
    static constexpr size_t kCacheChars = 50;
    // Where the identifier comes from; the real computation unless a test passes another.
    using Source = std::wstring (*)();

    explicit CQzrMID2(Source source = &ComputeForProcess);
    ~CQzrMID2() override = default;
    CQzrMID2(const CQzrMID2&) = delete;
    CQzrMID2& operator=(const CQzrMID2&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** result) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetMid2(wchar_t* buffer, unsigned count) override;

    // QueryInterface of a possibly null object.
    static HRESULT Query(CQzrMID2* object, REFIID iid, void** result);
    // The identifier of this machine from the hardware and the registry cache under HKLM.
    static std::wstring ComputeForProcess();

private:
    CCriticalSection m_lock;
    volatile LONG m_computed = 0;
    wchar_t m_cache[kCacheChars] = {};
    Source m_source;
};
