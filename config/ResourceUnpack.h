#pragma once

#include <windows.h>

#include <string>

#include "config/SevenZipLibrary.h"

// One resource of a module: a 7z archive unpacked into a new temporary folder, or the bytes
// written to a file. Holds only a view of the module's resource, so the module must stay loaded.
class CResourceUnpack
{
public:
    // Block size of every write.
    static constexpr DWORD kWriteBlock = 4096;

    CResourceUnpack() = default;
    virtual ~CResourceUnpack() = default;
    CResourceUnpack(const CResourceUnpack&) = delete;
    CResourceUnpack& operator=(const CResourceUnpack&) = delete;

    // Finds the resource; false (and nothing held) when the module has none or it cannot be read.
    bool Init(HMODULE instance, UINT resourceId, const wchar_t* resourceType);
    // Copies the archive to a temporary file and extracts it into a new temporary folder with the
    // process's 7-Zip library. On success output is the folder and the copy is deleted; on failure
    // the copy stays.
    bool Unpack(std::wstring& output);
    bool Unpack(std::wstring& output, CSevenZipLibrary& library);
    // Writes the bytes to a new file at path; false when it exists or not every byte was written.
    bool WriteToFile(const std::wstring& path);
    void Reset();

    const BYTE* Data() const { return m_data; }
    DWORD Size() const { return m_size; }

private:
    // True when every byte was written to file, in blocks.
    bool WriteBlocks(HANDLE file, const std::wstring& path) const;

    const BYTE* m_data = nullptr;
    DWORD m_size = 0;
};
