/*
 * Scope owners for COM data. CComPtrT holds one interface reference: a copy adds a reference, a
 * move takes it over and assignment swaps with a by-value copy. CComBstr owns one BSTR and
 * CVariant one VARIANT. Each put method frees the current content before handing its address to an
 * out-parameter call.
 */
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

// Owner of one reference to a COM interface.
template <class T>
class CComPtrT
{
public:
    CComPtrT() = default;
    ~CComPtrT() { reset(); }
    CComPtrT(const CComPtrT& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtrT(CComPtrT&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    // Taking the argument by value lets one operator serve both copy and move assignment. The old
    // pointer is released when other is destroyed, so self-assignment is harmless.
    CComPtrT& operator=(CComPtrT other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Out-parameter access: releases what is held first.
    T** put()
    {
        reset();
        return &m_p;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }

    template <class U>
    HRESULT As(REFIID iid, CComPtrT<U>& out) const
    {
        if (!m_p)
            return E_POINTER;
        // put_void empties out first, so a failed query leaves out null.
        return m_p->QueryInterface(iid, out.put_void());
    }

private:
    T* m_p = nullptr;
};

// Owner of a COM string.
class CComBstr
{
public:
    CComBstr() = default;
    explicit CComBstr(const wchar_t* text) : m_b(::SysAllocString(text)) {}
    ~CComBstr() { ::SysFreeString(m_b); }
    CComBstr(const CComBstr&) = delete;
    CComBstr& operator=(const CComBstr&) = delete;

    BSTR get() const { return m_b; }
    BSTR* put()
    {
        ::SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }

private:
    BSTR m_b = nullptr;
};

// A VARIANT cleared at the end of its scope.
class CVariant
{
public:
    // VariantInit marks the variant empty, so the destructor's VariantClear is valid even if
    // nothing was ever stored.
    CVariant() { ::VariantInit(&m_v); }
    ~CVariant() { ::VariantClear(&m_v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    VARIANT& get() { return m_v; }
    VARIANT* put()
    {
        ::VariantClear(&m_v);
        return &m_v;
    }

private:
    VARIANT m_v;
};
