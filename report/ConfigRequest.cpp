/*
 * Prepares and reads the configuration request. ConfigRequestAddress gathers the product version,
 * this executable's version and the channel id, then fills the address template with them.
 * NewConfigTask makes an HTTP task with the "ungzip" and "gzip" options set to 0.
 * ParseConfigAnswer keeps a parsed answer only when its "errno" is 0. ReadInteger parses decimal
 * text with clamping.
 */
#include "report/ConfigRequest.h"

#include <windows.h>

#include <cJSON.h>

#include <climits>
#include <cstdio>
#include <cwctype>
#include <vector>

#include "app/PathUtils.h"
#include "app/StringUtils.h"
#include "config/FileVersion.h"
#include "config/ProductIdentity.h"
#include "engine/IUninstallTask.h"
#include "engine/UninstallTask.h"
#include "report/HttpLibrary.h"

namespace {

constexpr int kPathChars = 260;
constexpr size_t kAddressChars = 2048;

}  // namespace

std::wstring ConfigRequestAddress(const std::wstring& addressTemplate)
{
    wchar_t installDir[kPathChars] = {};
    // An empty first character means there is no install folder, and productVersion then stays
    // empty.
    GetUninstallTask()->GetInstallDir(installDir, kPathChars);
    std::wstring productVersion;
    if (installDir[0])
        FileVersionText(JoinPath(installDir, product::kMainExe), productVersion);

    wchar_t self[kPathChars] = {};
    std::wstring ownVersion;
    // GetModuleFileNameW returns the buffer size when it truncates, so length < kPathChars rejects
    // a cut-off path.
    DWORD length = ::GetModuleFileNameW(nullptr, self, kPathChars);
    if (length && length < kPathChars)
        FileVersionText(self, ownVersion);

    std::wstring pid;
    // The id is trimmed only when the read succeeds.
    if (ReadChannelId(HKEY_CURRENT_USER, pid))
        pid = Trim(pid);

    // The lookups above run even for an empty template; the template is then never formatted.
    if (addressTemplate.empty())
        return std::wstring();
    std::vector<wchar_t> address(kAddressChars, L'\0');
    // Writing at most kAddressChars - 1 keeps the vector's last zero as a terminator, even when
    // _snwprintf truncates without adding one.
    _snwprintf(address.data(), kAddressChars - 1, addressTemplate.c_str(), productVersion.c_str(),
               ownVersion.c_str(), pid.c_str());
    return address.data();
}

std::shared_ptr<IHttpTask> NewConfigTask(const CHttpLibrary& library)
{
    std::shared_ptr<IHttpTask> task = library.CreateTask();
    if (!task)
        return task;
    task->SetOption("ungzip", 0);
    task->SetOption("gzip", 0);
    return task;
}

cJSON* ParseConfigAnswer(const char* body)
{
    if (!body)
        return nullptr;
    cJSON* root = cJSON_Parse(body);
    if (!root)
        return nullptr;
    // Member names are matched without regard to case.
    const cJSON* error = cJSON_GetObjectItem(root, "errno");
    // A missing "errno", or one given as the string "0", fails the number test. The caller owns
    // the returned root.
    if (!cJSON_IsObject(root) || !cJSON_IsNumber(error) || error->valuedouble != 0) {
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

int ReadInteger(const std::wstring& text)
{
    // This reads like atoi: leading whitespace, then one optional sign, then digits up to the
    // first non-digit. "abc" gives 0.
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // Capping at INT_MAX + 1 keeps long digit runs from overflowing long long. "-2147483648"
        // becomes INT_MIN exactly, and "2147483648" becomes INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}
