/*
 * Finds which product of a fixed table sits in a folder and reads install and channel values from
 * the registry. Detection looks for a product's executable in the running program's folder,
 * optionally some levels up, and tries the rows in ascending id order. In the getters, an id of 0
 * means detect from the running program's own folder. Every registry string goes through
 * ReadShortString, which caps a value at 259 characters and refuses an empty one.
 */
#include "config/ProductIdentity.h"

#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"

namespace {

constexpr size_t kMaxValueChars = 259;

// Reads a string value of at most kMaxValueChars characters. Unterminated data is accepted
// unless mustBeTerminated; empty, over-long and non-string values are not.
bool ReadShortString(HKEY root, const wchar_t* subKey, const wchar_t* name, REGSAM view, bool mustBeTerminated,
                     std::wstring& value)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return false;

    // The query is offered one character less than the buffer, so the terminator below always
    // fits: 259 characters plus a terminator fill the 520 bytes offered, while 260 unterminated
    // characters fit but are refused by the length check.
    wchar_t buffer[kMaxValueChars + 2] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    // E.g. "ab" stored as 4 bytes without a terminator fails here, while the default accepts it as
    // "ab".
    if (mustBeTerminated && (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0 ||
                             buffer[size / sizeof(wchar_t) - 1] != L'\0'))
        return false;
    // The data need not be terminated; the buffer's last character always is.
    buffer[size / sizeof(wchar_t)] = L'\0';
    std::wstring text = buffer;
    // Text stops at the first embedded terminator, so a value that begins with one counts as
    // empty.
    if (text.empty() || text.size() > kMaxValueChars)
        return false;
    value = text;
    return true;
}

// One row of the maker's product table.
struct ProductRow
{
    int id;
    const wchar_t* mainExe;
    const wchar_t* secondExe;  // another executable that also identifies the product, or null
    const wchar_t* shortName;
    const wchar_t* pidKey;     // key of the value "PID"
    bool pidPerUser;           // under HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE's 32-bit view
};

// In ascending id order: detection tries the products in this order.
constexpr ProductRow kProducts[] = {
    {3, L"kovira.exe", L"KoviraLive.exe", L"kovira", L"SOFTWARE\\KoviraVideo", true},
    {60, L"mipaso.exe", nullptr, L"mipaso", L"SOFTWARE\\MipasoPDF", true},
    {61, L"tenoru.exe", nullptr, L"tenoru", L"SOFTWARE\\TenoruZip", false},
    {62, L"belazi.exe", nullptr, L"belazi", L"SOFTWARE\\BelaziInput", false},
    {63, L"zazado.exe", nullptr, L"zazado", L"SOFTWARE\\VeluWallPaper", true},
    {64, L"rusoka.exe", nullptr, L"rusoka", L"SOFTWARE\\RusokaNotes", true},
    {65, L"qilune.exe", nullptr, L"qilune", L"SOFTWARE\\QiluneCalendar", true},
    {66, L"dovani.exe", nullptr, L"dovani", L"SOFTWARE\\DovaniClean", false},
    {67, L"fepuro.exe", nullptr, L"fepuro", L"SOFTWARE\\FepuroBrowser", false},
    {68, L"hasimo.exe", nullptr, L"hasimo", L"SOFTWARE\\HasimoCapture", false},
    {69, L"nolite.exe", nullptr, L"nolite", L"SOFTWARE\\NoliteMusic", false},
    {70, L"wuzaro.exe", nullptr, L"wuzaro", L"SOFTWARE\\WuzaroTranslate", false},
};

constexpr bool SortedById()
{
    for (size_t i = 1; i < sizeof(kProducts) / sizeof(kProducts[0]); ++i) {
        if (kProducts[i - 1].id >= kProducts[i].id)
            return false;
    }
    return true;
}
static_assert(SortedById(), "the product table is kept in ascending id order");

// An id not in the table, 0 included when detection fails, gives null.
const ProductRow* FindProduct(int id)
{
    for (const ProductRow& row : kProducts) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

bool HasFile(const std::wstring& folder, const wchar_t* name)
{
    std::wstring path = JoinPath(folder, name);
    // Only a file counts; a folder carrying an executable's name does not identify a product.
    return PathExists(path) && !FolderExists(path);
}

std::wstring RunningExecutableFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // A full buffer means truncation: GetModuleFileNameW then returns MAX_PATH + 1, which is
    // refused, as is 0 on failure.
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    return FolderOf(path);
}

const ProductRow* ResolveProduct(int id)
{
    return FindProduct(id == 0 ? DetectProduct(0) : id);
}

}  // namespace

bool ReadInstallDir(HKEY root, std::wstring& folder)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, product::kAppPathsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    // The size-only query separates a missing value (quiet false) from a wrong type or error
    // (logged); the text is then read again through ReadShortString.
    LSTATUS status = ::RegQueryValueExW(key.get(), product::kInstallPathValue, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        Log(L"install folder value refused: type %lu, error %ld (a folder text is expected)", type,
            static_cast<long>(status));
        return false;
    }
    std::wstring text;
    if (!ReadShortString(root, product::kAppPathsKey, product::kInstallPathValue, 0, false, text)) {
        Log(L"install folder value refused: empty or longer than %u characters", static_cast<unsigned>(kMaxValueChars));
        return false;
    }
    // This process's environment is not the installer's: a reference in it is not guessed at.
    if (type == REG_EXPAND_SZ && text.find(L'%') != std::wstring::npos) {
        Log(L"install folder value refused: [%s] holds an environment reference", text.c_str());
        return false;
    }
    folder = text;
    return true;
}

bool ReadChannelId(HKEY root, std::wstring& pid)
{
    return ReadShortString(root, product::kChannelKey, product::kChannelValue, 0, false, pid);
}

bool RepairInstallDir(HKEY root, const std::wstring& folder)
{
    // The same limit the reader applies, so a folder written here can be read back.
    if (folder.empty() || folder.size() > kMaxValueChars) {
        Log(L"install folder not recorded, length[%u] unusable", static_cast<unsigned>(folder.size()));
        return false;
    }
    CUniqueKey key;
    LSTATUS status = ::RegCreateKeyExW(root, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       key.put(), nullptr);
    if (status != ERROR_SUCCESS) {
        Log(L"open App Paths key for the install folder failed, error[%ld]", static_cast<long>(status));
        return false;
    }
    ::RegDeleteValueW(key.get(), product::kInstallPathValue);
    // The size excludes the terminator, so the stored data is unterminated; ReadInstallDir accepts
    // that because it does not require termination.
    status = ::RegSetValueExW(key.get(), product::kInstallPathValue, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(folder.data()),
                              static_cast<DWORD>(folder.size() * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        Log(L"write install folder failed, folder[%s], error[%ld]", folder.c_str(), static_cast<long>(status));
        return false;
    }
    return true;
}

int DetectProduct(int levelsUp)
{
    std::wstring folder = RunningExecutableFolder();
    return folder.empty() ? 0 : DetectProductIn(folder, levelsUp);
}

int DetectProductIn(const std::wstring& folder, int levelsUp)
{
    if (levelsUp < 0 || folder.empty())
        return 0;
    std::wstring current = folder;
    // Trailing separators are trimmed while one character is kept, so "C:\App\" becomes "C:\App"
    // before FolderOf climbs.
    while (current.size() > 1 && (current.back() == L'\\' || current.back() == L'/'))
        current.pop_back();
    for (int level = 0; level < levelsUp; ++level) {
        current = FolderOf(current);
        if (current.empty())
            return 0;
    }
    for (const ProductRow& row : kProducts) {
        // The first matching row wins, so with two products' executables in one folder the lower
        // id is returned.
        if (HasFile(current, row.mainExe) || (row.secondExe && HasFile(current, row.secondExe)))
            return row.id;
    }
    return 0;
}

std::wstring GetProductShortName(int id)
{
    const ProductRow* row = ResolveProduct(id);
    return row ? row->shortName : std::wstring();
}

std::wstring GetProductPid(int id)
{
    const ProductRow* row = ResolveProduct(id);
    if (!row)
        return std::wstring();
    std::wstring pid;
    // Per-user products read HKEY_CURRENT_USER and accept unterminated data; the others need
    // terminated data in the 32-bit view. A failed read leaves the result empty.
    if (row->pidPerUser)
        ReadShortString(HKEY_CURRENT_USER, row->pidKey, L"PID", 0, false, pid);
    else
        ReadShortString(HKEY_LOCAL_MACHINE, row->pidKey, L"PID", KEY_WOW64_32KEY, true, pid);
    return pid;
}
