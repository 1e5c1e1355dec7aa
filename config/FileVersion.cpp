/*
 * Reads a file's version resource through version.dll, which is loaded from the system folder,
 * with its three functions found by GetProcAddress from the stored names. FileVersionText reads
 * the whole block and, on 32-bit Windows 10 or later, first tries the string table's FileVersion
 * before falling back to the fixed version numbers. FixedFileVersionText reads only the fixed
 * numbers and can refuse oversized blocks. Each call builds its own VersionLibrary, so no state is
 * shared between calls.
 */
#include "config/FileVersion.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/SystemInfo.h"

namespace {

// The version functions' names, each character shifted up by one.
constexpr const char kSizeName[] = "HfuGjmfWfstjpoJogpTj{fX";
constexpr const char kInfoName[] = "HfuGjmfWfstjpoJogpX";
constexpr const char kQueryName[] = "WfsRvfszWbmvfX";

// Subtracts one from each character up to the terminator, undoing the shift of the stored names.
std::string Unshift(const char* shifted)
{
    std::string name;
    for (const char* c = shifted; *c; ++c)
        name += static_cast<char>(*c - 1);
    return name;
}

using SizeFunction = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using InfoFunction = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// version.dll from the system folder with its three functions.
struct VersionLibrary
{
    CUniqueModule module;
    SizeFunction size = nullptr;
    InfoFunction info = nullptr;
    QueryFunction query = nullptr;

    bool Load()
    {
        wchar_t system[MAX_PATH] = {};
        // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too
        // small, so both are refused.
        UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return false;
        module.reset(::LoadLibraryW(JoinPath(system, L"version.dll").c_str()));
        if (!module)
            return false;
        size = reinterpret_cast<SizeFunction>(Resolve(kSizeName));
        info = reinterpret_cast<InfoFunction>(Resolve(kInfoName));
        query = reinterpret_cast<QueryFunction>(Resolve(kQueryName));
        // Load fails unless all three functions resolve, so callers use each pointer unchecked.
        return size && info && query;
    }

    void* Resolve(const char* shiftedName) const
    {
        return reinterpret_cast<void*>(::GetProcAddress(module.get(), Unshift(shiftedName).c_str()));
    }
};

// FileVersion of the first translation whose string table has one, "," as "." and without spaces.
std::wstring StringTableVersion(const VersionLibrary& library, const void* block)
{
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    void* pointer = nullptr;
    UINT bytes = 0;
    // The translation list is an array of language and code-page word pairs; bytes / 4 pairs are
    // tried in order.
    if (!library.query(block, L"\\VarFileInfo\\Translation", &pointer, &bytes) || !pointer)
        return std::wstring();
    const auto* translations = static_cast<const Translation*>(pointer);
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
        wchar_t query[64] = {};
        // E.g. language 0x0409 and code page 0x04b0 give "\StringFileInfo\040904b0\FileVersion".
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion",
                 static_cast<unsigned>(translations[i].language), static_cast<unsigned>(translations[i].codePage));
        void* value = nullptr;
        UINT chars = 0;
        if (!library.query(block, query, &value, &chars) || !value)
            continue;
        std::wstring text;
        const auto* begin = static_cast<const wchar_t*>(value);
        // chars may count the terminator, so the copy stops at either end; e.g. "10, 0, 1" becomes
        // "10.0.1".
        for (const wchar_t* c = begin; c < begin + chars && *c; ++c) {
            if (*c == L',')
                text += L'.';
            else if (*c != L' ')
                text += *c;
        }
        // The first translation with a value wins even when its text ends up empty;
        // FileVersionText then falls back to the fixed version.
        return text;
    }
    return std::wstring();
}

bool FixedVersion(const VersionLibrary& library, const void* block, std::wstring& text)
{
    void* pointer = nullptr;
    UINT bytes = 0;
    // The root query gives VS_FIXEDFILEINFO; a shorter result is refused before its fields are
    // read.
    if (!library.query(block, L"\\", &pointer, &bytes) || !pointer || bytes < sizeof(VS_FIXEDFILEINFO))
        return false;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(pointer);
    wchar_t buffer[64] = {};
    swprintf(buffer, 64, L"%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
             static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)), static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
             static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    text = buffer;
    return true;
}

}  // namespace

namespace {

// The file's version block, unless it is larger than maxBytes (0: any size).
bool ReadVersionBlock(const VersionLibrary& library, const std::wstring& path, DWORD maxBytes,
                      std::vector<BYTE>& block)
{
    DWORD unused = 0;
    // A size of 0 means no version resource or an unreadable file; the second argument is an out
    // value the API requires.
    DWORD size = library.size(path.c_str(), &unused);
    if (size == 0 || (maxBytes != 0 && size > maxBytes))
        return false;
    block.resize(size);
    // The query functions return pointers into this block, so it must outlive every query on it.
    return library.info(path.c_str(), 0, size, block.data()) != FALSE;
}

bool LoadLibraryLogged(VersionLibrary& library)
{
    if (library.Load())
        return true;
    Log(L"version functions unavailable, error[%lu]", ::GetLastError());
    return false;
}

}  // namespace

bool FileVersionText(const std::wstring& path, std::wstring& text)
{
    VersionLibrary library;
    std::vector<BYTE> block;
    if (!LoadLibraryLogged(library) || !ReadVersionBlock(library, path, 0, block))
        return false;

    if (!IsWindows64Bit() && IsWindows10OrLater()) {
        std::wstring version = StringTableVersion(library, block.data());
        if (!version.empty()) {
            text = version;
            return true;
        }
    }
    return FixedVersion(library, block.data(), text);
}

bool FixedFileVersionText(const std::wstring& path, DWORD maxInfoBytes, std::wstring& text)
{
    VersionLibrary library;
    std::vector<BYTE> block;
    return LoadLibraryLogged(library) && ReadVersionBlock(library, path, maxInfoBytes, block) &&
           FixedVersion(library, block.data(), text);
}
