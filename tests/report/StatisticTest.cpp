/*
 * Checks CStatistic, which builds statistics event addresses and sends them, against a registry
 * sandbox and a loopback HTTP server. Address tests call BuildAddress directly and compare the
 * whole query. Delivery tests first write an OEM override into HKLM so the statistics host
 * resolves to the loopback server, then wait for the GET paths it records. The machine-id and
 * file-version getters are compared with QueryMidW, QueryMid2 and a version fixture, including
 * truncation into short buffers. DaysSinceInstall, EscapeQueryText and UninstallEndExtra are
 * checked with fixed dates and no network.
 */
#include "report/Statistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "app/Handles.h"
#include "config/ProductIdentity.h"
#include "config/StringCipher.h"
#include "report/MachineId.h"
#include "report/StatisticEvents.h"

namespace {

// Each wide character is cast to char on its own, with no UTF-8 encoding; the tests use this to
// compare ids and URLs with the server's narrow records.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Takes the expected mid straight from QueryMidW, so the tests hold whatever id this machine has
// rather than a fixed one.
std::wstring Mid()
{
    wchar_t mid[260] = {};
    QueryMidW(mid, 260);
    return mid;
}

std::wstring Mid2()
{
    wchar_t mid2[260] = {};
    QueryMid2(mid2, 260);
    return mid2;
}

// ASSERT_EQ in a void helper only returns from this helper on failure, so the calling test goes
// on. The byte count includes the terminating null, as REG_SZ data needs.
void SetMachineText(const wchar_t* name, const std::wstring& text)
{
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The statistics host replaced by the loopback server through the OEM table.
void PointStatisticsAt(const std::wstring& host)
{
    // The flag oem_f is written first, then the statis entry; its name and its host are both
    // passed through EncryptString with COemOverrides::kCipherKey before they reach the registry.
    SetMachineText(L"oem_f", L"1");
    SetMachineText(EncryptString(L"statis", COemOverrides::kCipherKey).c_str(),
                   EncryptString(host, COemOverrides::kCipherKey));
}

// m_sandbox is constructed before each test body and destroyed after it; the tests rely on it for
// the HKLM and HKCU keys they write.
class StatisticTest : public ::testing::Test
{
protected:
    CRegistrySandbox m_sandbox;
};

// BuildAddress fills a fixed template in order: pid, type, action, appver, mid, mid2, then the
// extra appended verbatim. On its own it leaves pid, appver, mid and mid2 empty, so type tapix
// with action uninstall_1 gives pid=&type=tapix&action=uninstall_1&appver=&mid=&mid2=.
TEST_F(StatisticTest, AddressFillsThePlaceholdersInOrderWithoutEncoding)
{
    CStatistic statistic;
    const std::wstring tail = L"&mid=&mid2=";
    const struct
    {
        const wchar_t* type;
        const wchar_t* action;
        const wchar_t* extra;
        std::wstring query;
    } cases[] = {
        {L"tapix", L"uninstall_1", nullptr, L"pid=&type=tapix&action=uninstall_1&appver=" + tail},
        {L"tapix", L"uninstall_2", L"&ex1=3&ex2=2024-03-01%2010:20:30",
         L"pid=&type=tapix&action=uninstall_2&appver=" + tail + L"&ex1=3&ex2=2024-03-01%2010:20:30"},
        // The type is filled first: an action placeholder in it becomes the action.
        {L"t{action}", L"go", nullptr, L"pid=&type=tgo&action=go&appver=" + tail},
        {L"tapix", L"a b&c=d", nullptr, L"pid=&type=tapix&action=a b&c=d&appver=" + tail},
    };
    // One CStatistic is reused and only its type changes, so each case also shows that SetType
    // replaces the previous type. The last case shows that spaces, & and = in the action pass
    // through unescaped and can add parameters of their own.
    for (const auto& c : cases) {
        statistic.SetType(c.type);
        EXPECT_EQ(statistic.BuildAddress(c.action, c.extra),
                  L"http://dot.veluwallpaper.example/dot?ptype=veluwp&" + c.query);
    }
}

// Send returns FALSE when no type is set yet or when the action is null or empty; Fetch returns
// FALSE for a null address even when asked to run asynchronously.
TEST_F(StatisticTest, EventsWithoutActionOrTypeAreDropped)
{
    CStatistic statistic;
    EXPECT_FALSE(statistic.Send(L"uninstall_1", nullptr, FALSE)) << "no type yet";
    statistic.SetType(L"tapix");
    EXPECT_FALSE(statistic.Send(nullptr, nullptr, FALSE));
    EXPECT_FALSE(statistic.Send(L"", nullptr, FALSE));
    EXPECT_FALSE(statistic.Fetch(nullptr, nullptr, TRUE));
}

TEST_F(StatisticTest, MachineIdentifiersAndVersions)
{
    CStatistic statistic;
    wchar_t buffer[260] = {};
    // GetMachineId2 fails outright with 49 characters and succeeds with 50, so it needs at least
    // 50 and never truncates.
    EXPECT_FALSE(statistic.GetMachineId2(buffer, 49));
    ASSERT_TRUE(statistic.GetMachineId2(buffer, 50));
    EXPECT_EQ(std::wstring(buffer), Mid2());
    ASSERT_TRUE(statistic.GetMachineId(buffer, 260));
    EXPECT_EQ(std::wstring(buffer), Mid());
    // GetMachineId instead truncates: a 9-character buffer receives the first 8 characters of the
    // id and the terminator.
    ASSERT_TRUE(statistic.GetMachineId(buffer, 9));
    EXPECT_EQ(std::wstring(buffer), Mid().substr(0, 8));

    std::wstring fixture = BuildPath(L"fixtures\\VersionFixture.dll");
    ASSERT_TRUE(statistic.GetFileVersion(fixture.c_str(), buffer, 260));
    EXPECT_STREQ(buffer, L"9.8.7.6");
    ASSERT_TRUE(statistic.GetFileVersion(fixture.c_str(), buffer, 4));
    EXPECT_STREQ(buffer, L"9.8");
    EXPECT_FALSE(statistic.GetFileVersion(BuildPath(L"bin\\missing.exe").c_str(), buffer, 260));
}

// The events reach the loopback server through the OEM override: the query exactly as built.
TEST_F(StatisticTest, EventsReachTheOverriddenHostWithTheirQuery)
{
    CLoopbackServer server;
    ASSERT_TRUE(server.Running());
    PointStatisticsAt(server.Host());
    CStatistic statistic;
    statistic.SetType(L"tapix");
    statistic.SetAppExe(BuildPath(L"fixtures\\VersionFixture.dll").c_str());

    // The recorded path is narrow text, so the ids are narrowed the same way before comparing.
    const std::string ids = "&mid=" + Narrow(Mid()) + "&mid2=" + Narrow(Mid2());
    const std::string base = "/dot?ptype=veluwp&pid=&type=tapix&action=";
    ASSERT_TRUE(statistic.Send(L"uninstall_1", nullptr, FALSE));
    // WaitForRecords takes the total count of records to wait for, not the count of new ones, plus
    // a time-out in milliseconds; the second wait therefore asks for 2.
    std::vector<LoopbackRecord> records = server.WaitForRecords("/dot", 1, 15000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[0].path, base + "uninstall_1&appver=9.8.7.6" + ids);

    // A channel id that appears later is read at the next event.
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, product::kChannelKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key.get(), L"pid", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"home"), 10);
    // The 10-byte value written above is the four wide characters of home plus the terminator.
    // This event carries pid=home, and its extra is appended after mid2 unchanged.
    ASSERT_TRUE(statistic.Send(L"uninstall_2", L"&ex1=4&ex2=2024-03-01%2023:59:59", FALSE));
    records = server.WaitForRecords("/dot", 2, 15000);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].path, "/dot?ptype=veluwp&pid=home&type=tapix&action=uninstall_2&appver=9.8.7.6" + ids +
                                   "&ex1=4&ex2=2024-03-01%2023:59:59");
}

// With the asynchronous flag, Fetch sends only the first 2048 characters of the address; of the
// 3000 x characters, everything past that point is dropped.
TEST_F(StatisticTest, AsynchronousRequestsAreCutTo2048Characters)
{
    CLoopbackServer server;
    ASSERT_TRUE(server.Running());
    CStatistic statistic;
    std::wstring url = server.Url(L"/dot?long=") + std::wstring(3000, L'x');
    ASSERT_TRUE(statistic.Fetch(url.c_str(), nullptr, TRUE));
    std::vector<LoopbackRecord> records = server.WaitForRecords("/dot", 1, 15000);
    ASSERT_EQ(records.size(), 1u);
    // The expected path is the cut address with the server's base URL removed from its front.
    EXPECT_EQ(records[0].path, Narrow(url.substr(0, 2048)).substr(Narrow(server.Url(L"")).size()));

    // Synchronously the result is the download's.
    EXPECT_TRUE(statistic.Fetch(server.Url(L"/dot?sync=1").c_str(), nullptr, FALSE));
    // Nothing listens on localhost port 1 during the test, so the synchronous download fails and
    // Fetch returns FALSE.
    EXPECT_FALSE(statistic.Fetch(L"http://localhost:1/dot?closed=1", nullptr, FALSE));
}

// The paths are sorted before comparing, so arrival order is not relied on and the expected list
// is in sorted order, not send order. Each wait asks for the running total. appver is empty
// because no SetAppExe is called here. Both failure events use action unist_init_fail under the
// braced key, and SendUninstallFrom passes its two arguments as ex1 and ex2.
TEST_F(StatisticTest, FailureAndEndEventsCarryTheirExtras)
{
    CLoopbackServer server;
    ASSERT_TRUE(server.Running());
    PointStatisticsAt(server.Host());
    CStatistic statistic;
    statistic.SetType(L"tapix");
    ASSERT_TRUE(SendInitCheckFailure(3, &statistic));
    ASSERT_EQ(server.WaitForRecords("/dot", 1, 15000).size(), 1u);
    ASSERT_TRUE(SendInitConfigFailure(&statistic));
    ASSERT_EQ(server.WaitForRecords("/dot", 2, 15000).size(), 2u);
    ASSERT_TRUE(SendQuestionShow(&statistic));
    ASSERT_EQ(server.WaitForRecords("/dot", 3, 15000).size(), 3u);
    ASSERT_TRUE(SendUninstallFrom(L"explorer", L"10.0", &statistic));
    std::vector<LoopbackRecord> records = server.WaitForRecords("/dot", 4, 15000);
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> paths;
    for (const LoopbackRecord& record : records)
        paths.push_back(record.path);
    std::sort(paths.begin(), paths.end());
    // The braces are sent unencoded; Wine's URL moniker escapes them on the wire.
    const std::string ids = "&appver=&mid=" + Narrow(Mid()) + "&mid2=" + Narrow(Mid2());
    const std::string head = "/dot?ptype=veluwp&pid=&type=tapix&action=";
    EXPECT_EQ(paths, (std::vector<std::string>{
                         head + "question_show" + ids,
                         head + "uninstall_from" + ids + "&ex1=explorer&ex2=10.0",
                         head + "unist_init_fail" + ids + "&%7B998983D7-035F-961e-C117-7F39F0B7D37B%7D=InitConfigFaile",
                         head + "unist_init_fail" + ids + "&%7B998983D7-035F-961e-C117-7F39F0B7D37B%7D=PreInitCheck:3",
                     }));
}

TEST(StatisticEvents, DaysBetweenTheLocalMidnights)
{
    // 00:00:01 on 5 March 2024; wMinute and the other fields stay 0 from the value-initialisation.
    SYSTEMTIME today{};
    today.wYear = 2024;
    today.wMonth = 3;
    today.wDay = 5;
    today.wHour = 0;
    today.wSecond = 1;
    const struct
    {
        const wchar_t* date;
        int days;
    } cases[] = {
        {L"2024-03-01 23:59:59", 4},
        {L"2024-03-05 12:00:00", 0},
        {L"2024-02-05 00:00:00", 29},
        {L"2023-03-05 00:00:00", 366},
        {L"2024-03-01", 0},               // three fields only
        {L"2024-13-01 10:00:00", 0},      // month 13
        {L"2024-03-01 24:00:00", 0},      // hour 24
        {L"2024-03-01 10:60:00", 0},
        {L"1969-12-31 10:00:00", 0},      // before 1970
        {L"", 0},
        {L"yesterday", 0},
    };
    // Days count between local midnights, so times of day do not matter: 1 March 23:59:59 to 5
    // March gives 4. The span from 2023-03-05 includes 29 February 2024, so it gives 366. Text
    // that is not a full date and time, is out of range or lies before 1970 gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(DaysSinceInstall(c.date, today), c.days) << c.date;
}

TEST(StatisticEvents, InstallDateIsEscapedForTheQuery)
{
    const struct
    {
        std::wstring text;
        std::wstring escaped;
    } cases[] = {
        {L"2024-03-01 10:20:30", L"2024-03-01%2010:20:30"},
        {L"a!'()*-./:_~%z", L"a!'()*-./:_~%z"},
        {L"a&b=c+d#e?f", L"a%26b%3dc%2bd%23e%3ff"},
        {L"\u65e5", L"%e6%97%a5"},
        {L"", L""},
    };
    // Letters, digits and !'()*-./:_~% pass unchanged, % included. Other characters become
    // lower-case %xx of their UTF-8 bytes, for example space as %20 and the CJK character as three
    // escapes.
    for (const auto& c : cases)
        EXPECT_EQ(EscapeQueryText(c.text), c.escaped);
    // 2000 spaces would need 6000 characters. The output stays within 2600, and 866 escapes of
    // three characters, 2598, is the most that fits, so no %20 is split.
    EXPECT_EQ(EscapeQueryText(std::wstring(2000, L' ')).size(), 2598u) << "within 2600 characters";

    SYSTEMTIME today{};
    today.wYear = 2024;
    today.wMonth = 3;
    today.wDay = 11;
    // ex1 is the day count, 1 to 11 March giving 10, and ex2 is the escaped date. An empty date
    // gives 0 days and an empty ex2.
    EXPECT_EQ(UninstallEndExtra(L"2024-03-01 10:20:30", today), L"&ex1=10&ex2=2024-03-01%2010:20:30");
    EXPECT_EQ(UninstallEndExtra(L"", today), L"&ex1=0&ex2=");
}

}  // namespace
