/*
 * Tests the uninstall report path. ReportUninstallInfoTo posts an enciphered JSON record as data=…
 * and decides its result from the answer; HttpPostSync does the timed POST through a loaded HTTP
 * library; CUpLoadMgr accepts that library only when it is signed and exports what it needs. The
 * fixture pairs a bound library fixture with a loopback server that records each request and the
 * record it deciphered. Paths and query parameters such as answer=, /hang, /status500 and
 * /answer?b= select the server's reply. Signature checks go through SetTrustVerifyFunction, so a
 * test can replace the verdict.
 */
#include "report/UninstallReport.h"

#include <gtest/gtest.h>

#include <wintrust.h>

#include <string>

#include "ConfigTestSupport.h"
#include "app/Handles.h"
#include "engine/SignatureCheck.h"
#include "report/HttpPostSync.h"
#include "report/MachineId.h"
#include "report/UpLoadMgr.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string Mid2()
{
    wchar_t mid2[260] = {};
    QueryMid2(mid2, 260);
    return Narrow(mid2);
}

class UninstallReportTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp stops the test body from running, so no case runs without both the
    // server and the library.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        ASSERT_TRUE(m_bound.Loaded());
    }
    BOOL Report(const std::wstring& path, const wchar_t* pid)
    {
        return ReportUninstallInfoTo(m_server.Url(path), "set", pid, L"1.2.3.4", &m_bound.Library());
    }

    // Members are constructed in declaration order: m_bound before m_server, and it is destroyed
    // after it.
    CBoundLibrary m_bound;
    CLoopbackServer m_server;
};

TEST_F(UninstallReportTest, TheRecordIsPostedEncipheredAndTheAnswerDecides)
{
    const struct
    {
        const wchar_t* path;
        const wchar_t* pid;
        BOOL result;
    } cases[] = {
        {L"/pc/zazado/dogsun", L"other", TRUE},                  // holds mid2 after its first character
        {L"/pc/zazado/dogsun?answer=first", L"other", FALSE},    // starts with mid2
        {L"/pc/zazado/dogsun?answer=first", L"home", FALSE},     // an answer overrides the preset
        {L"/pc/zazado/dogsun?answer=plain", L"other", FALSE},    // not Base64
        {L"/pc/zazado/dogsun?answer=garbage", L"other", FALSE},  // deciphers to garbage
        {L"/pc/zazado/dogsun?answer=empty", L"other", FALSE},
        {L"/status500", L"other", FALSE},                        // no answer: the preset
        {L"/status500", L"TT", TRUE},
    };
    // Reset clears the server's records so each case sees exactly one request. Whatever the
    // result, the record is sent once as a POST whose body starts with data=. When an answer
    // arrives it decides alone; only without one does the pid preset apply.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path) + " " + Narrow(c.pid));
        m_server.Reset();
        EXPECT_EQ(Report(c.path, c.pid), c.result);
        std::vector<LoopbackRecord> records = m_server.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].method, "POST");
        EXPECT_EQ(records[0].body.rfind("data=", 0), 0u);
    }

    // What the server deciphered: the record's members in their order, without spaces.
    m_server.Reset();
    // The deciphered record is compact JSON with keys type, pid, mid, mid2, appver, modver and
    // appname in that order, modver empty here. BuildRecord yields the same text, so the two
    // compare directly.
    ASSERT_TRUE(Report(L"/pc/zazado/dogsun", L"other"));
    std::vector<LoopbackRecord> records = m_server.Records();
    ASSERT_EQ(records.size(), 1u);
    wchar_t mid[260] = {};
    QueryMidW(mid, 260);
    EXPECT_EQ(records[0].record, "{\"type\":\"set\",\"pid\":\"other\",\"mid\":\"" + Narrow(mid) + "\",\"mid2\":\"" +
                                     Mid2() + "\",\"appver\":\"1.2.3.4\",\"modver\":\"\",\"appname\":\"zazado\"}");
    EXPECT_EQ(records[0].record, uninstall_report::BuildRecord("set", L"other", L"1.2.3.4"));
}

// Without an answer, only home, RiViRa, razerav and tt are accepted. The match ignores case (TT
// passes above) but is otherwise whole: tt2, a leading space and the empty pid fail.
TEST_F(UninstallReportTest, WithoutAnAnswerOnlyTheFourChannelsCountAsReported)
{
    const struct
    {
        const wchar_t* pid;
        BOOL result;
    } cases[] = {
        {L"home", TRUE}, {L"RiViRa", TRUE}, {L"razerav", TRUE}, {L"tt", TRUE},
        {L"other", FALSE}, {L"", FALSE}, {L"tt2", FALSE}, {L" home", FALSE},
    };
    // Two ways to get no answer: an unbound CHttpLibrary, and a bound one aimed at localhost port
    // 1. Neither reaches the server, which therefore ends without records.
    CHttpLibrary none;
    for (const auto& c : cases) {
        EXPECT_EQ(ReportUninstallInfoTo(m_server.Url(L"/pc/zazado/dogsun"), "set", c.pid, L"1", &none), c.result)
            << Narrow(c.pid);
        EXPECT_EQ(ReportUninstallInfoTo(L"http://localhost:1/pc/zazado/dogsun", "set", c.pid, L"1",
                                        &m_bound.Library()),
                  c.result)
            << Narrow(c.pid);
    }
    EXPECT_TRUE(m_server.Records().empty());
    // Without an explicit address the report goes to ReportAddress(), which has the same path as
    // the one the tests use.
    EXPECT_EQ(uninstall_report::ReportAddress(), L"http://api.veluwallpaper.example/pc/zazado/dogsun");
}

TEST_F(UninstallReportTest, PostWaitsNoLongerThanItsLimitOrItsCancelEvent)
{
    std::string response = "unchanged";
    EXPECT_FALSE(HttpPostSync(m_server.Url(L"/pc/zazado/dogsun").c_str(), L"data", L"x", response, 0, nullptr,
                              &m_bound.Library()));
    EXPECT_TRUE(m_server.Records().empty()) << "a time-out of 0 makes no request";

    // GetTickCount gives milliseconds. The 750 to 2000 window around the 800 ms limit leaves room
    // for tick resolution and scheduling.
    DWORD started = ::GetTickCount();
    EXPECT_FALSE(HttpPostSync(m_server.Url(L"/hang").c_str(), L"data", L"x", response, 800, nullptr,
                              &m_bound.Library()));
    DWORD elapsed = ::GetTickCount() - started;
    EXPECT_GE(elapsed, 750u);
    EXPECT_LT(elapsed, 2000u);

    // The manual-reset event is created already signalled, so the wait ends at once despite the 30
    // s limit. The failed post leaves response as it was.
    CUniqueHandle cancel(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    started = ::GetTickCount();
    EXPECT_FALSE(HttpPostSync(m_server.Url(L"/hang").c_str(), L"data", L"x", response, 30000, cancel.get(),
                              &m_bound.Library()));
    EXPECT_LT(::GetTickCount() - started, 1000u);
    EXPECT_EQ(response, "unchanged");

    // /answer?b=fine makes the server answer with the b value, which is what lands in response.
    ASSERT_TRUE(HttpPostSync(m_server.Url(L"/answer?b=fine").c_str(), L"data", L"x", response, 5000, nullptr,
                             &m_bound.Library()));
    EXPECT_EQ(response, "fine");
}

// The signed library fixture interprets the address. The number after event: is the final event
// for the call's own task; other marks an event for a different task. Only 2 succeeds. 3 and 4 end
// the wait with FALSE. 1 and another task's event do not end it, so the call runs to its 3000 ms
// limit. On failure response keeps "-"; event:2 without text empties it.
TEST(HttpPostSyncStandIn, OnlyItsOwnTasksFinalEventEndsTheWait)
{
    CBoundLibrary bound(L"fixtures\\ZulnetFixtureSigned.dll");
    ASSERT_TRUE(bound.Loaded());
    const struct
    {
        const wchar_t* address;
        BOOL result;
        const char* response;  // after the call
        bool waitsFully;
    } cases[] = {
        {L"event:2:fine", TRUE, "fine", false},
        {L"event:2", TRUE, "", false},
        {L"event:3:failed", FALSE, "-", false},
        {L"event:4:late", FALSE, "-", false},  // final all the same, but not a success
        {L"event:1", FALSE, "-", true},
        {L"event:other:2:fine", FALSE, "-", true},
        {L"no event", FALSE, "-", false},  // Start fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.address));
        std::string response = "-";
        DWORD started = ::GetTickCount();
        EXPECT_EQ(HttpPostSync(c.address, L"data", L"x", response, 3000, nullptr, &bound.Library()), c.result);
        DWORD elapsed = ::GetTickCount() - started;
        EXPECT_EQ(response, c.response);
        if (c.waitsFully)
            EXPECT_GE(elapsed, 2950u);
        else
            EXPECT_LT(elapsed, 2500u);
    }
}

// The verdict Windows gives for the build's self-made certificates, which Wine trusts.
LONG WINAPI UntrustedRootVerify(HWND window, GUID* action, LPVOID data)
{
    LONG real = ::WinVerifyTrust(window, action, data);
    if (static_cast<WINTRUST_DATA*>(data)->dwStateAction == WTD_STATEACTION_CLOSE || real != ERROR_SUCCESS)
        return real;
    return static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
}

// Under this hook every signature that verifies reads as untrusted root, yet the library from bin
// still loads while the one signed by another party does not. Each case copies its source into a
// fresh folder, lib0 to lib5, under the same file name, so only the content differs. Init must
// give the same answer twice, and Ready must agree with it.
TEST(UpLoadMgr, LoadsOnlyASignedLibraryWithItsEntries)
{
    SetTrustVerifyFunction(&UntrustedRootVerify);
    // The default verifier comes back even when an ASSERT ends the test early.
    CScopeExit restore([] { SetTrustVerifyFunction(nullptr); });
    CTempFolder folder;
    const struct
    {
        const wchar_t* source;  // null: no file
        BOOL ready;
    } cases[] = {
        {nullptr, FALSE},
        {L"fixtures\\ZulnetFixture.dll", FALSE},            // unsigned
        {L"fixtures\\ZulnetFixtureOther.dll", FALSE},       // signed by someone else, untrusted root
        {L"fixtures\\ZulnetNoInitSigned.dll", FALSE},       // no "HttpInit"
        {L"fixtures\\ZulnetNullFactorySigned.dll", FALSE},  // no factory
        {L"bin\\Zulnet.dll", TRUE},
    };
    int index = 0;
    for (const auto& c : cases) {
        std::wstring libraryFolder = folder.File(L"lib" + std::to_wstring(index++));
        ASSERT_TRUE(::CreateDirectoryW(libraryFolder.c_str(), nullptr));
        std::wstring path = JoinPath(libraryFolder, L"Zulnet.dll");
        if (c.source) {
            ASSERT_TRUE(CopyInto(BuildPath(c.source), path));
        }
        CUpLoadMgr manager;
        EXPECT_EQ(manager.Init(path.c_str()), c.ready) << Narrow(path);
        EXPECT_EQ(manager.Ready(), c.ready != FALSE);
        EXPECT_EQ(manager.Init(path.c_str()), c.ready) << "the same answer again";
    }

    // A missing library first, then a good one.
    CUpLoadMgr manager;
    EXPECT_FALSE(manager.Init(folder.File(L"missing\\Zulnet.dll").c_str()));
    // A null path fails as well, and so does the missing file before it; neither stops the next
    // Init.
    EXPECT_FALSE(manager.Init(nullptr));
    // lib5 holds the good library from the sixth case, so the same manager that failed twice now
    // succeeds and exposes a factory.
    std::wstring good = folder.File(L"lib5\\Zulnet.dll");
    EXPECT_TRUE(manager.Init(good.c_str()));
    EXPECT_NE(manager.Factory(), nullptr);
}

}  // namespace
