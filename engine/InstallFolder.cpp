/*
 * Turns a raw install-folder value into one canonical full path, and keeps every name that a
 * registry list or the setup project gives inside that folder. LexicalInstallFolder checks only
 * the form of the value and normalises it through GetFullPathNameW. CanonicalInstallFolder adds
 * three checks: the folder exists, the folder itself is not a link, and its final path from
 * FinalPathOf passes the lexical checks again. ConfinedPath joins a name to the folder and refuses
 * any result that lands outside it, whether by its text, through a link on the way, or once an
 * existing target's links are followed. ForEachListEntry passes each registry value name through
 * ConfinedPath and calls the visitor only for accepted paths; each refusal is logged and noted in
 * the run record.
 */
#include "engine/InstallFolder.h"

#include <cwchar>
#include <vector>

#include "app/Handles.h"
#include "app/SmartLogger.h"
#include "engine/RunRecord.h"

namespace {

// Buffer size for the path APIs, large enough for the longest extended-length path; a result of
// this length or more is treated as failure.
constexpr DWORD kLongPathChars = 32768;
// The registry's limit for a value name, with its terminator.
constexpr DWORD kValueNameBufferChars = 16384;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t length = std::wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Refuses control characters below 0x20 and the wildcard, quote, angle and pipe characters; colons
// and slashes are judged elsewhere, since roots and separators use them.
bool HasForbiddenCharacter(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || std::wcschr(L"*?\"<>|", c))
            return true;
    }
    return false;
}

// "X:\" or "\\server\share\": the length of the root, or 0 when the path has neither form.
size_t RootLength(const std::wstring& path)
{
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\')
        return 3;
    // UNC form: a non-empty server name must follow the two leading separators, and a non-empty
    // share name must follow the server. For example "\\srv\share\app" gives 12 (the root is
    // "\\srv\share\"), and "\\srv\share" without a trailing separator counts as all root, giving
    // 10.
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\') {
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2)
            return 0;
        size_t share = path.find(L'\\', server + 1);
        if (share == server + 1)
            return 0;
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

std::wstring FullPath(const std::wstring& path)
{
    // Empty when GetFullPathNameW fails or its result would not fit; every caller treats empty as
    // a refusal.
    std::vector<wchar_t> full(kLongPathChars);
    DWORD length = ::GetFullPathNameW(path.c_str(), kLongPathChars, full.data(), nullptr);
    if (length == 0 || length >= kLongPathChars)
        return std::wstring();
    return std::wstring(full.data(), length);
}

// Windows opens "a\b. " as "a\b": trailing blanks and dots of a name do not count, nor do
// trailing separators.
void DropTrailingNoise(std::wstring& path)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L' ' || path.back() == L'.'))
        path.pop_back();
}

bool SameTextNoCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength)
{
    return ::CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

// True when a component of path below folder, path itself included, is a link: such a path is
// never followed, wherever the link leads.
bool PassesThroughLink(const std::wstring& path, const std::wstring& folder)
{
    // Starts at the first separator after the folder's own text, so the folder itself is not
    // tested, and then checks each longer prefix up to the path itself. A component that cannot be
    // read ends the walk with false, so a path not yet on disk is judged by its existing part.
    for (size_t at = path.find(L'\\', folder.size() + 1);; at = path.find(L'\\', at + 1)) {
        std::wstring part = at == std::wstring::npos ? path : path.substr(0, at);
        DWORD attributes = ::GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return true;
        if (at == std::wstring::npos)
            return false;
    }
}

}  // namespace

bool LexicalInstallFolder(const std::wstring& raw, std::wstring& folder, std::wstring& why)
{
    folder.clear();
    if (raw.empty()) {
        why = L"empty";
        return false;
    }
    if (raw.size() >= MAX_PATH) {
        why = L"longer than a folder path may be";
        return false;
    }
    std::wstring path = raw;
    // Forward slashes become backslashes, so the prefix and root tests below see one kind of
    // separator.
    for (wchar_t& c : path) {
        if (c == L'/')
            c = L'\\';
    }
    if (StartsWithNoCase(path, L"\\\\?\\") || StartsWithNoCase(path, L"\\\\.\\") || StartsWithNoCase(path, L"\\??\\")) {
        why = L"a device or namespace path";
        return false;
    }
    if (HasForbiddenCharacter(path)) {
        why = L"holds a character that no folder name can hold";
        return false;
    }
    if (RootLength(path) == 0) {
        // "C:dir" has a drive but no separator after the colon, so Windows resolves it against
        // that drive's current folder; it gets its own reason.
        why = path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':' ? L"relative to a drive's current folder"
                                                                            : L"not an absolute path";
        return false;
    }
    std::wstring full = FullPath(path);
    DropTrailingNoise(full);
    // Appending a separator lets RootLength recognise a bare root. "C:\" shrinks to "C:" after the
    // trailing noise is dropped; "C:\" has a root of 3 while the path is 2 long, and 2 + 1 <= 3
    // refuses it. "C:\app" has a root of 3 and a size of 6, so it passes.
    size_t root = RootLength(full + L'\\');
    if (full.empty() || root == 0 || full.size() + 1 <= root) {
        why = L"a drive or share root";
        return false;
    }
    // The length is checked again on the full path, since normalisation can change it.
    if (full.size() >= MAX_PATH) {
        why = L"longer than a folder path may be";
        return false;
    }
    folder = full;
    return true;
}

std::wstring FinalPathOf(const std::wstring& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder as well as a file; only attribute
    // access is asked for, and full sharing avoids conflicts with other holders.
    CUniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return std::wstring();
    std::vector<wchar_t> buffer(kLongPathChars);
    DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), kLongPathChars,
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kLongPathChars)
        return std::wstring();
    std::wstring final(buffer.data(), length);
    // GetFinalPathNameByHandleW answers in extended-length form, and stripping the prefix lets
    // LexicalInstallFolder accept the result: "\\?\UNC\srv\share" becomes "\\srv\share". The UNC
    // prefix is tested first because the plain prefix also matches it.
    if (StartsWithNoCase(final, L"\\\\?\\UNC\\"))
        return L"\\\\" + final.substr(8);
    if (StartsWithNoCase(final, L"\\\\?\\"))
        return final.substr(4);
    return final;
}

bool CanonicalInstallFolder(const std::wstring& raw, std::wstring& folder, std::wstring& why)
{
    std::wstring lexical;
    if (!LexicalInstallFolder(raw, lexical, why))
        return false;
    DWORD attributes = ::GetFileAttributesW(lexical.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = L"does not exist";
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = L"not a folder";
        return false;
    }
    // Only the folder itself being a link is refused; links higher up are allowed and get resolved
    // through the final path.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        why = L"a link";
        return false;
    }
    std::wstring final = FinalPathOf(lexical);
    if (final.empty()) {
        why = L"cannot be opened to resolve its final path";
        return false;
    }
    std::wstring finalWhy;
    // The resolved path is checked again because a link above the folder may lead to a root, a
    // namespace path or an over-long path; when it passes, its spelling replaces the lexical one.
    if (!LexicalInstallFolder(final, folder, finalWhy)) {
        why = L"its final path " + final + L" is " + finalWhy;
        return false;
    }
    return true;
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty())
        return false;
    size_t base = folder.size();
    if (folder.back() == L'\\')
        --base;
    // A trailing separator on folder is ignored. So "C:\app" holds "C:\app\x" but holds neither
    // "C:\app" itself nor "C:\apps\x".
    return path.size() > base + 1 && path[base] == L'\\' && SameTextNoCase(path.c_str(), base, folder.c_str(), base);
}

bool ConfinedPath(const std::wstring& folder, const std::wstring& name, const wchar_t* what, std::wstring& path)
{
    path.clear();
    // A drive, a stream, a rooted or a wildcard name is not a name inside the folder.
    bool inside = !folder.empty() && !name.empty() && name.find(L':') == std::wstring::npos &&
                  name[0] != L'\\' && name[0] != L'/' && !HasForbiddenCharacter(name);
    std::wstring full;
    if (inside) {
        // Joining and then normalising resolves "..", so a name like "..\x" fails the containment
        // test on its text.
        full = FullPath(folder + L'\\' + name);
        inside = IsInsideFolder(full, folder);
    }
    if (inside && PassesThroughLink(full, folder))
        inside = false;
    // Only an existing target can be opened for its final path. Comparing it with the folder's own
    // final path keeps links above the folder from making an inside path look outside. When the
    // target cannot be opened, the lexical result stands.
    if (inside && ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
        // A link inside must not lead out.
        std::wstring final = FinalPathOf(full);
        std::wstring finalFolder = FinalPathOf(folder);
        if (!final.empty())
            inside = IsInsideFolder(final, finalFolder.empty() ? folder : finalFolder);
    }
    if (!inside) {
        Log(L"%s outside the install folder, skipped: %s", what, name.c_str());
        CRunRecord::Global().Note(CRunRecord::Kind::Refused, name, L"outside the install folder");
        return false;
    }
    path = full;
    return true;
}

void ForEachListEntry(HKEY root, const wchar_t* subKey, const std::wstring& folder, const wchar_t* what,
                      const std::function<void(HKEY key, const wchar_t* name, const std::wstring& path)>& visit)
{
    CUniqueKey key;
    // A key that cannot be opened means no entries: nothing is visited and nothing is logged.
    if (::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(kValueNameBufferChars);
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kValueNameBufferChars;
        LSTATUS status =
            ::RegEnumValueW(key.get(), index, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status == ERROR_MORE_DATA) {
            Log(L"%s: value %lu has a name too long to read, skipped", what, index);
            continue;
        }
        // Any read error other than a too-long name ends the walk for the whole key.
        if (status != ERROR_SUCCESS) {
            Log(L"%s: reading value %lu failed, error=%ld", what, index, static_cast<long>(status));
            break;
        }
        // A name that fits the buffer but is too long for a path is skipped before it reaches
        // ConfinedPath.
        if (nameChars > kMaxListNameChars) {
            Log(L"%s: a value name of %lu characters is too long for a path, skipped", what, nameChars);
            continue;
        }
        std::wstring path;
        // The visitor gets the raw value name from the buffer together with the open key, so it
        // can read that value's data.
        if (ConfinedPath(folder, std::wstring(name.data(), nameChars), what, path))
            visit(key.get(), name.data(), path);
    }
}
