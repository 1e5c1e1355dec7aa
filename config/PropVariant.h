#pragma once

#include <windows.h>
#include <propidl.h>

// Owner of a PROPVARIANT filled by a callee: cleared (its string freed) when the owner goes.
class CPropVariant
{
public:
    CPropVariant() { ::PropVariantInit(&m_value); }
    ~CPropVariant() { ::PropVariantClear(&m_value); }
    CPropVariant(const CPropVariant&) = delete;
    CPropVariant& operator=(const CPropVariant&) = delete;

    const PROPVARIANT& get() const { return m_value; }
    VARTYPE type() const { return m_value.vt; }

    // Out-parameter access: clears what is held first.
    PROPVARIANT* put()
    {
        ::PropVariantClear(&m_value);
        return &m_value;
    }

private:
    PROPVARIANT m_value;
};
