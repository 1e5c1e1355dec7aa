#pragma once

#include <windows.h>
#include <unknwn.h>

// {B27FC2B2-3DF2-44A2-A014-DA5364185395}
constexpr IID IID_INewMID = {0xb27fc2b2, 0x3df2, 0x44a2, {0xa0, 0x14, 0xda, 0x53, 0x64, 0x18, 0x53, 0x95}};

// The second machine identifier.
struct INewMID : public IUnknown
{
    // Copies the identifier (at most count - 1 characters and a terminator).
    virtual HRESULT STDMETHODCALLTYPE GetMid2(wchar_t* buffer, unsigned count) = 0;
};
