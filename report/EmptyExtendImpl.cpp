/*
 * Gives every IExtend entry point a body that declines with E_NOTIMPL.
 */
#include "report/EmptyExtendImpl.h"

HRESULT CEmptyExtendImpl::Extend1(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend2(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend3(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend4(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend5(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend6(ULONG, void*)
{
    return E_NOTIMPL;
}

HRESULT CEmptyExtendImpl::Extend7(ULONG code, void* data)
{
    // Forwarding with flags 0 means a subclass that overrides Extend8 also answers Extend7 calls.
    return Extend8(code, data, 0);
}

HRESULT CEmptyExtendImpl::Extend8(ULONG, void*, ULONG)
{
    return E_NOTIMPL;
}
