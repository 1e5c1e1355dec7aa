// The real Uninstall.exe reports to the loopback server named by the OEM override table.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/OemOverrides.h"
#include "config/StringCipher.h"
#include "config/SystemInfo.h"
#include "report/MachineId.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

void SetText(HKEY root, const wchar_t* keyName, const std::wstring& name, const std::wstring& text)
{
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(root, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Whole days from the given date to today, counted on the calendar.
int DaysSince(WORD year, WORD month, WORD day)
{
    SYSTEMTIME then{};
    then.wYear = year;
    then.wMonth = month;
    then.wDay = day;
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = today.wDayOfWeek = 0;
    FILETIME a{};
    FILETIME b{};
    ::SystemTimeToFileTime(&then, &a);
    ::SystemTimeToFileTime(&today, &b);
    ULARGE_INTEGER x{{a.dwLowDateTime, a.dwHighDateTime}};
    ULARGE_INTEGER y{{b.dwLowDateTime, b.dwHighDateTime}};
    return static_cast<int>((y.QuadPart - x.QuadPart) / 864000000000ULL);
}

class ReportingEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        m_appPaths.Set(m_install.Path());
        ASSERT_TRUE(PlaceFixture(L"VersionFixture.dll", m_install.File(L"zazado.exe")));
        SetText(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"InstallDate", L"2024-03-01 10:20:30");
        SetText(HKEY_CURRENT_USER, product::kChannelKey, L"pid", L"other");
    }
    void TearDown() override { ::SHDeleteKeyW(HKEY_CURRENT_USER, product::kChannelKey); }

    void PointStatisticsAt(const std::wstring& host)
    {
        SetText(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"oem_f", L"1");
        SetText(HKEY_LOCAL_MACHINE, product::kAppPathsKey, EncryptString(L"statis", COemOverrides::kCipherKey),
                EncryptString(host, COemOverrides::kCipherKey));
    }

    // A relocated copy with the libraries the first stage puts beside it; sevenZip is the file
    // copied as 7z.dll (null: none).
    std::wstring Copy(const wchar_t* sevenZip = L"bin\\7z.dll")
    {
        std::wstring folder = m_temp.File(NewGuidText() + L".tmp");
        EXPECT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        EXPECT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(folder, L"Uninstall.exe")));
        EXPECT_TRUE(CopyInto(BuildPath(L"bin\\Zulnet.dll"), JoinPath(folder, L"Zulnet.dll")));
        if (sevenZip) {
            EXPECT_TRUE(CopyInto(BuildPath(sevenZip), JoinPath(folder, L"7z.dll")));
            // The installed library the copy's must equal.
            ::CreateDirectoryW(m_install.File(L"Utils").c_str(), nullptr);
            EXPECT_TRUE(CopyInto(BuildPath(sevenZip), m_install.File(L"Utils\\7z.dll")));
        }
        return JoinPath(folder, L"Uninstall.exe");
    }

    // Runs the copy silently; the time it took.
    DWORD Run(const std::wstring& exe)
    {
        DWORD started = ::GetTickCount();
        CChild child(exe, SilentSecondStage(), m_temp.Path());
        EXPECT_TRUE(child.Started());
        EXPECT_TRUE(child.WaitExit(120000));
        EXPECT_EQ(child.ExitCode(), 0u);
        return ::GetTickCount() - started;
    }

    std::string Log() const { return ReadFileBytes(m_temp.File(product::kLogFileName)); }

    // The paths the server recorded, in the order of their actions: each request leaves on a
    // thread of its own, so their order on the wire is not fixed.
    std::vector<std::string> RecordedPaths() const
    {
        std::vector<std::string> paths;
        for (const LoopbackRecord& record : m_server.Records())
            paths.push_back(record.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    static std::string Ids()
    {
        wchar_t mid[260] = {};
        wchar_t mid2[260] = {};
        QueryMidW(mid, 260);
        QueryMid2(mid2, 260);
        return "&mid=" + Narrow(mid) + "&mid2=" + Narrow(mid2);
    }

    CLoopbackServer m_server;
    AppPathsValue m_appPaths;
    CTempFolder m_temp;
    CTempFolder m_install;
};

TEST_F(ReportingEndToEnd, SilentUninstallReportsItsStartAndItsEnd)
{
    PointStatisticsAt(m_server.Host());
    Run(Copy());
    const std::string head = "/dot?ptype=veluwp&pid=other&type=tapix&action=";
    const std::string version = "&appver=9.8.7.6";
    std::vector<std::string> paths = RecordedPaths();
    ASSERT_EQ(paths.size(), 2u) << Log();
    EXPECT_EQ(paths[0], head + "uninstall_1" + version + Ids());
    EXPECT_EQ(paths[1], head + "uninstall_2" + version + Ids() + "&ex1=" + std::to_string(DaysSince(2024, 3, 1)) +
                            "&ex2=2024-03-01%2010:20:30");
    std::string log = Log();
    EXPECT_NE(log.find("re unistinfo ret=0"), std::string::npos) << log;
}

TEST_F(ReportingEndToEnd, InitialisationFailuresAreReportedWithTheirReason)
{
    PointStatisticsAt(m_server.Host());
    const struct
    {
        const wchar_t* sevenZip;
        const char* reason;
    } cases[] = {
        {nullptr, "PreInitCheck:3"},                          // no 7z.dll
        {L"fixtures\\ZulnetFixture.dll", "InitConfigFaile"},  // a 7z.dll that cannot unpack
    };
    const std::string head = "/dot?ptype=veluwp&pid=other&type=tapix&action=";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        m_server.Reset();
        DWORD elapsed = Run(Copy(c.sevenZip));
        std::vector<std::string> paths = RecordedPaths();
        ASSERT_EQ(paths.size(), 2u) << Log();
        EXPECT_EQ(paths[0], head + "uninstall_1&appver=9.8.7.6" + Ids());
        // Wine's URL moniker escapes the braces on the wire.
        EXPECT_EQ(paths[1], head + "unist_init_fail&appver=9.8.7.6" + Ids() +
                                "&%7B998983D7-035F-961e-C117-7F39F0B7D37B%7D=" + c.reason);
        EXPECT_GE(elapsed, 3000u) << "the grace for the request";
    }
}

// No server anywhere: nothing waits beyond its limits, and the record counts for the preset
// channels only.
TEST_F(ReportingEndToEnd, WithoutAServerTheRunIsNotDelayed)
{
    PointStatisticsAt(L"localhost:1");
    SetText(HKEY_CURRENT_USER, product::kChannelKey, L"pid", L"tt");
    DWORD elapsed = Run(Copy());
    EXPECT_LT(elapsed, 15000u);
    std::string log = Log();
    EXPECT_NE(log.find("re unistinfo ret=1"), std::string::npos) << log;
    EXPECT_TRUE(m_server.Records().empty());
}

// Started from the install folder, the first stage tells where it was started from once 7z.dll is
// in the copy's folder; without 7z.dll it tells nothing and starts nothing.
TEST_F(ReportingEndToEnd, TheFirstStageReportsItsParentOnceTheCopyHasItsLibrary)
{
    PointStatisticsAt(m_server.Host());
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), m_install.File(L"Uninstall.exe")));
    ASSERT_TRUE(PlaceInstalledSevenZip(m_install.Path()));
    DWORD major = 0;
    DWORD minor = 0;
    ASSERT_TRUE(NtVersionNumbers(major, minor));
    const std::string from = "/dot?ptype=veluwp&pid=other&type=tapix&action=uninstall_from&appver=9.8.7.6" + Ids() +
                             "&ex1=app_tests&ex2=" + std::to_string(major) + "." + std::to_string(minor);

    for (bool withLibrary : {false, true}) {
        SCOPED_TRACE(withLibrary ? "with 7z.dll" : "without 7z.dll");
        if (!withLibrary) {
            ASSERT_TRUE(::DeleteFileW(m_install.File(L"Utils\\7z.dll").c_str()));
        } else {
            ASSERT_TRUE(PlaceInstalledSevenZip(m_install.Path()));
        }
        CChild first(m_install.File(L"Uninstall.exe"), L"/S /WAIT", m_temp.Path());
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(first.WaitExit(120000));
        std::vector<std::string> paths = RecordedPaths();
        bool reported = std::find(paths.begin(), paths.end(), from) != paths.end();
        EXPECT_EQ(reported, withLibrary) << Log();
        if (!withLibrary) {
            EXPECT_TRUE(paths.empty()) << paths.front();
        }
    }
}

}  // namespace
