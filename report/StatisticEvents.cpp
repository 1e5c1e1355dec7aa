/*
 * Formats the extra query parameters of the uninstall events and hands each event to Send with
 * sync FALSE, so the request runs on its own thread. The end event counts whole days between the
 * local midnights of the install date and of today with _mktime64, and appends the install date
 * percent-escaped from its UTF-8 bytes. Send refuses every event while the reporter's type is
 * empty, and PrepareStatistic sets that type only on the process's instance.
 */
#include "report/StatisticEvents.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/PathUtils.h"
#include "config/ProductIdentity.h"
#include "report/Statistic.h"
#include "report/TextCodec.h"

namespace {

constexpr int kFirstYear = 1970;
constexpr int kSecondsPerDay = 86400;
constexpr size_t kEscapedChars = 2600;
constexpr size_t kExtraChars = 2700;

__time64_t LocalMidnight(int year, int month, int day)
{
    struct tm date {};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // A negative tm_isdst lets _mktime64 decide daylight saving for that day. Only the date is
    // set, so the time is midnight.
    date.tm_isdst = -1;
    return _mktime64(&date);
}

CStatistic& Reporter(CStatistic* reporter)
{
    // A null reporter selects the process's instance.
    return reporter ? *reporter : CStatistic::Instance();
}

}  // namespace

void PrepareStatistic(HKEY machineRoot)
{
    CStatistic& statistic = CStatistic::Instance();
    statistic.SetType(product::kProductCode);
    std::wstring folder;
    if (ReadInstallDir(machineRoot, folder) && FolderExists(folder))
        statistic.SetAppExe(JoinPath(folder, product::kMainExe).c_str());
}

BOOL SendUninstallFrom(const std::wstring& parentName, const std::wstring& windowsVersion, CStatistic* reporter)
{
    std::wstring extra(kExtraChars, L'\0');
    int written =
        _snwprintf(&extra[0], kExtraChars - 1, L"&ex1=%s&ex2=%s", parentName.c_str(), windowsVersion.c_str());
    // On truncation _snwprintf returns a negative count and may write no terminator. The last
    // character is never written and stays '\0', so wcslen stops at kExtraChars - 1 at most.
    extra.resize(written < 0 ? wcslen(extra.c_str()) : static_cast<size_t>(written));
    return Reporter(reporter).Send(L"uninstall_from", extra.c_str(), FALSE);
}

BOOL SendUninstallStart(CStatistic* reporter)
{
    return Reporter(reporter).Send(L"uninstall_1", nullptr, FALSE);
}

BOOL SendInitCheckFailure(int code, CStatistic* reporter)
{
    wchar_t extra[128] = {};
    // Writing at most 127 characters leaves the zeroed last element as the terminator.
    _snwprintf(extra, 127, L"&%s=PreInitCheck:%d", kInitFailureKey, code);
    return Reporter(reporter).Send(L"unist_init_fail", extra, FALSE);
}

BOOL SendInitConfigFailure(CStatistic* reporter)
{
    wchar_t extra[128] = {};
    _snwprintf(extra, 127, L"&%s=InitConfigFaile", kInitFailureKey);
    return Reporter(reporter).Send(L"unist_init_fail", extra, FALSE);
}

BOOL SendUninstallEnd(const std::wstring& installDate, CStatistic* reporter)
{
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    std::wstring extra = UninstallEndExtra(installDate, today);
    return Reporter(reporter).Send(L"uninstall_2", extra.c_str(), FALSE);
}

BOOL SendQuestionShow(CStatistic* reporter)
{
    return Reporter(reporter).Send(L"question_show", nullptr, FALSE);
}

int DaysSinceInstall(const std::wstring& installDate, const SYSTEMTIME& today)
{
    if (installDate.empty())
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six fields must be read. The time is range-checked but only the date enters the count.
    if (swscanf(installDate.c_str(), L"%04d-%02d-%02d %02d:%02d:%02d", &year, &month, &day, &hour, &minute,
                &second) != 6)
        return 0;
    if (year < kFirstYear || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    __time64_t installed = LocalMidnight(year, month, day);
    __time64_t now = LocalMidnight(today.wYear, today.wMonth, today.wDay);
    if (installed == -1 || now == -1)
        return 0;
    // An install day three days before today gives 3 * 86400 / 86400 = 3. An install date later
    // than today gives a negative count.
    return static_cast<int>((now - installed) / kSecondsPerDay);
}

std::wstring EscapeQueryText(const std::wstring& text)
{
    static const char kHex[] = "0123456789abcdef";
    static const char kKept[] = "!'()*-./:_~%";
    std::wstring out;
    // Bytes are taken as unsigned char, so c >> 4 and c & 15 both index the 16 digits.
    for (unsigned char c : Utf8FromWide(text)) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    (c && std::strchr(kKept, c));
        size_t width = kept ? 1 : 3;
        // Escaping stops before the output reaches kEscapedChars and never splits an escape. At
        // size 2598 a 3-character escape stops the loop, so the output has at most 2599
        // characters.
        if (out.size() + width >= kEscapedChars)
            break;
        if (kept) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return out;
}

std::wstring UninstallEndExtra(const std::wstring& installDate, const SYSTEMTIME& today)
{
    std::wstring escaped = EscapeQueryText(installDate);
    std::wstring extra(kExtraChars, L'\0');
    // The escaped date (at most 2599 characters) plus the prefix and the day count fit within
    // kExtraChars - 1 characters.
    int written = _snwprintf(&extra[0], kExtraChars - 1, L"&ex1=%d&ex2=%s", DaysSinceInstall(installDate, today),
                             escaped.c_str());
    extra.resize(written < 0 ? wcslen(extra.c_str()) : static_cast<size_t>(written));
    return extra;
}
