/*
 * Path and file helpers: existence tests through file attributes, folder splitting on backslash or
 * slash, joining with a single backslash, and a chunked byte comparison of an open file with a
 * file on disk.
 */
#include "app/PathUtils.h"

#include <windows.h>

#include "app/Handles.h"

bool PathExists(const std::wstring& path)
{
    // An empty path counts as absent and is never passed to the system.
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FolderExists(const std::wstring& path)
{
    DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FolderOf(const std::wstring& path)
{
    // Either separator splits: "C:/a/b.txt" gives "C:/a", and a bare name gives an empty folder.
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'\\')
        return folder + name;
    return folder + L'\\' + name;
}

bool SameFileContent(void* file, const std::wstring& otherPath)
{
    constexpr DWORD kChunk = 64 * 1024;
    CUniqueFile other(::CreateFileW(otherPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!other)
        return false;
    LARGE_INTEGER size{};
    LARGE_INTEGER otherSize{};
    LARGE_INTEGER start{};
    // Sizes are compared first, so files of different length are refused without reading. The open
    // file is then rewound, because its current position is unknown.
    bool same = ::GetFileSizeEx(file, &size) && ::GetFileSizeEx(other.get(), &otherSize) &&
                size.QuadPart == otherSize.QuadPart && ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    std::string a(kChunk, '\0');
    std::string b(kChunk, '\0');
    while (same) {
        DWORD readA = 0;
        DWORD readB = 0;
        if (!::ReadFile(file, &a[0], kChunk, &readA, nullptr) || !::ReadFile(other.get(), &b[0], kChunk, &readB, nullptr) ||
            readA != readB) {
            same = false;
            break;
        }
        // Zero bytes read from both means both files ended together, so the loop ends with same
        // still true.
        if (readA == 0)
            break;
        // Only the bytes read this round are compared: a 100 KB file is read as 64 KB, then 36 KB,
        // then 0.
        same = a.compare(0, readA, b, 0, readB) == 0;
    }
    return same;
}
