/*
 * Declares a base class that answers all eight IExtend methods with E_NOTIMPL. Because its
 * constructor is protected, it exists only as part of a derived class.
 */
#pragma once

#include "report/IExtend.h"

// IExtend with nothing behind it: every operation is E_NOTIMPL.
class CEmptyExtendImpl : public IExtend
{
public:
    HRESULT STDMETHODCALLTYPE Extend1(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend2(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend3(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend4(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend5(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend6(ULONG code, void* data) override;
    HRESULT STDMETHODCALLTYPE Extend7(ULONG code, void* data) override;
    // Only Extend8 takes a third, flags argument.
    HRESULT STDMETHODCALLTYPE Extend8(ULONG code, void* data, ULONG flags) override;

protected:
    CEmptyExtendImpl() = default;
    // The virtual destructor lets deleting through a CEmptyExtendImpl pointer run the derived
    // class's destructor.
    virtual ~CEmptyExtendImpl() = default;
};
