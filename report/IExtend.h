/*
 * Declares a COM interface with its IID: eight generic operations, each taking a code and an
 * untyped data pointer. What the code and the data mean is agreed between implementer and caller,
 * not fixed here.
 */
#pragma once

#include <windows.h>
#include <unknwn.h>

// {95B030FB-3130-4BEB-8A08-408650007D5F}
constexpr IID IID_IExtend = {0x95b030fb, 0x3130, 0x4beb, {0x8a, 0x08, 0x40, 0x86, 0x50, 0x00, 0x7d, 0x5f}};

// An extension point of the reporting objects: eight generic operations.
struct IExtend : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Extend1(ULONG code, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend2(ULONG code, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend3(ULONG code, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend4(ULONG code, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend5(ULONG code, void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extend6(ULONG code, void* data) = 0;
    // The short form of Extend8.
    virtual HRESULT STDMETHODCALLTYPE Extend7(ULONG code, void* data) = 0;
    // The only slot with an extra flags argument.
    virtual HRESULT STDMETHODCALLTYPE Extend8(ULONG code, void* data, ULONG flags) = 0;
};
