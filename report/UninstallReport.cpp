/*
 * Builds the end-of-uninstall record, enciphers it, posts it synchronously and decides the result
 * from the answer. BuildRecord gathers the caller's fields, two machine identifiers and the
 * program's file version into compact JSON. ReportUninstallInfoTo enciphers the record under
 * kReportKey, posts it, and checks that the deciphered answer contains the second identifier. When
 * the post fails, the result is whether the channel is a preset one.
 */
#include "report/UninstallReport.h"

#include <cJSON.h>

#include <cwchar>

#include "config/FileVersion.h"
#include "config/StringCipher.h"
#include "report/HttpPostSync.h"
#include "report/MakerHosts.h"
#include "report/MachineId.h"
#include "report/TextCodec.h"

namespace uninstall_report {
namespace {

const wchar_t* const kPresetChannels[] = {L"home", L"rivira", L"razerav", L"tt"};
constexpr int kMinMid2Chars = 50;

std::wstring Mid()
{
    wchar_t mid[kFieldChars] = {};
    QueryMidW(mid, kFieldChars);
    return mid;
}

std::wstring Mid2()
{
    wchar_t mid2[kFieldChars] = {};
    static_assert(kFieldChars >= kMinMid2Chars, "room for the second identifier");
    // A failed query gives an empty identifier, which makes AnswerConfirms return false.
    if (FAILED(QueryMid2(mid2, kFieldChars)))
        mid2[0] = L'\0';
    return mid2;
}

std::wstring OwnVersion()
{
    wchar_t path[kFieldChars] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, kFieldChars);
    std::wstring version;
    // A length equal to the buffer size means the path was cut short, so the version stays empty.
    if (length && length < kFieldChars)
        FileVersionText(path, version);
    return version;
}

void AddString(cJSON* record, const char* name, const std::string& value)
{
    cJSON_AddItemToObject(record, name, cJSON_CreateString(value.c_str()));
}

}  // namespace

std::wstring ReportAddress()
{
    return std::wstring(L"http://") + maker::kReportHost + maker::kReportPath;
}

std::string BuildRecord(const char* type, const std::wstring& pid, const std::wstring& appver)
{
    cJSON* record = cJSON_CreateObject();
    if (!record)
        return std::string();
    AddString(record, "type", type ? type : "");
    AddString(record, "pid", Utf8FromWide(pid));
    AddString(record, "mid", Utf8FromWide(Mid()));
    AddString(record, "mid2", Utf8FromWide(Mid2()));
    AddString(record, "appver", Utf8FromWide(appver));
    AddString(record, "modver", Utf8FromWide(OwnVersion()));
    AddString(record, "appname", "zazado");
    char* printed = cJSON_PrintUnformatted(record);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(record);
    return text;
}

bool PresetSuccess(const std::wstring& pid)
{
    for (const wchar_t* channel : kPresetChannels) {
        // Case-insensitive whole-string match against each preset channel.
        if (_wcsicmp(pid.c_str(), channel) == 0)
            return true;
    }
    return false;
}

bool AnswerConfirms(const std::string& cipherText, const std::wstring& mid2)
{
    // An empty mid2 would be found in almost any answer, so it never confirms.
    if (mid2.empty())
        return false;
    std::wstring answer = WideFromUtf8(DecryptStringA(cipherText, Utf8FromWide(kReportKey)));
    // Searching from index 1 means a match starting at the first character does not count.
    size_t at = answer.find(mid2, 1);
    return at != std::wstring::npos;
}

}  // namespace uninstall_report

BOOL ReportUninstallInfoTo(const std::wstring& address, const char* type, const wchar_t* pid, const wchar_t* appver,
                           const CHttpLibrary* library)
{
    using namespace uninstall_report;
    const std::wstring channel = pid ? pid : L"";
    // This is the result only when the post itself fails.
    BOOL result = PresetSuccess(channel) ? TRUE : FALSE;
    std::string record = BuildRecord(type, channel, appver ? appver : L"");
    std::wstring data = WideFromUtf8(EncryptStringA(record, Utf8FromWide(kReportKey)));
    std::string answer;
    if (!HttpPostSync(address.c_str(), L"data", data.c_str(), answer, kPostTimeoutMs, nullptr, library))
        return result;
    // Once an answer arrives it alone decides, so a preset channel can still get FALSE.
    return AnswerConfirms(answer, Mid2()) ? TRUE : FALSE;
}

BOOL ReportUninstallInfo(const char* type, const wchar_t* pid, const wchar_t* appver)
{
    return ReportUninstallInfoTo(uninstall_report::ReportAddress(), type, pid, appver, nullptr);
}
