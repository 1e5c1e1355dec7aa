/*
 * Drives UninstallFeedbackConfig and CUninstallConfig through the bound HTTP library against a
 * loopback server and checks what they hand back. Each case sets an address template, starts the
 * request with FetchFeedback or FetchQuestionnaire, then reads the result. GetFeedback blocks
 * until an answer or a wait of about two seconds, as the timing bounds show. It returns 1 with the
 * parsed list for a valid answer and 0 with the defaults otherwise. ReleaseRequest drops a pending
 * request so that a later read returns at once.
 */
#include "report/UninstallFeedbackConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "app/Handles.h"
#include "config/ProductIdentity.h"
#include "report/ConfigRequest.h"
#include "report/UninstallConfig.h"

namespace {

// The list every failed or missing answer is expected to yield.
const std::vector<int> kDefaults = {1, 2, 3, 4};

class FeedbackConfigTest : public ::testing::Test
{
protected:
    // Stops early when the server or library is unavailable, since every case would otherwise fail
    // on content and timing alike.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        ASSERT_TRUE(m_bound.Loaded());
    }

    // Bound before the registry is sandboxed: the signature check needs the real one.
    CBoundLibrary m_bound;
    CRegistrySandbox m_sandbox;
    CLoopbackServer m_server;
};

TEST_F(FeedbackConfigTest, AnswersAndTheirLists)
{
    // Keys match without case, errno must be the number 0, and data must be a string. Empty or
    // non-numeric items become 0, signs are accepted, and "99999999999" is clamped to 2147483647.
    const struct
    {
        std::string body;
        std::vector<int> list;
        int answered;
    } cases[] = {
        {R"({"errno":0,"data":"3,1"})", {3, 1}, 1},
        {R"({"ERRNO":0,"DATA":"1,,2"})", {1, 0, 2}, 1},
        {R"({"errno":0,"data":"1,2,"})", {1, 2, 0}, 1},
        {R"({"errno":0,"data":" 7"})", {7}, 1},
        {R"({"errno":0,"data":"x"})", {0}, 1},
        {R"({"errno":0,"data":"-5,+6,99999999999"})", {-5, 6, 2147483647}, 1},
        {R"({"errno":"0","data":"3,1"})", kDefaults, 0},  // errno as a string
        {R"({"errno":1,"data":"3,1"})", kDefaults, 0},
        {R"({"data":"3,1"})", kDefaults, 0},
        {R"({"errno":0,"data":""})", kDefaults, 0},
        {R"({"errno":0,"data":31})", kDefaults, 0},  // data as a number
        {R"({"errno":0,"data":["3","1"]})", kDefaults, 0},
        {R"({"errno":0})", kDefaults, 0},
        {R"([0,"3,1"])", kDefaults, 0},
        {R"({errno:0,"data":"3,1"})", kDefaults, 0},  // not JSON
        {"", kDefaults, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        UninstallFeedbackConfig config(&m_bound.Library());
        config.SetAddressTemplate(BodyTemplate(m_server, c.body));
        config.FetchFeedback();
        // Seeding with 42 shows the list is replaced rather than appended to.
        std::vector<int> list = {42};
        DWORD started = ::GetTickCount();
        EXPECT_EQ(config.GetFeedback(list), c.answered);
        EXPECT_LT(::GetTickCount() - started, 1500u) << "the answer ended the wait";
        EXPECT_EQ(list, c.list);
    }
}

TEST_F(FeedbackConfigTest, ServersThatMisbehaveLeaveTheDefaults)
{
    // Each case bounds the elapsed time. Only /hang is expected to use the whole wait, and a
    // 100000-item list is still accepted.
    const struct
    {
        const wchar_t* path;
        DWORD minMs;
        DWORD maxMs;
        std::vector<int> list;
        int answered;
    } cases[] = {
        {L"/status500", 0, 1500, kDefaults, 0},
        {L"/close", 0, 1500, kDefaults, 0},
        {L"/big", 0, 1900, kDefaults, 0},
        {L"/hang", 1900, 3000, kDefaults, 0},  // the full wait, never more
        {L"/huge-list", 0, 1900, std::vector<int>(100000, 7), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)));
        UninstallFeedbackConfig config(&m_bound.Library());
        config.SetAddressTemplate(AnswerTemplate(m_server, c.path));
        config.FetchFeedback();
        std::vector<int> list;
        DWORD started = ::GetTickCount();
        EXPECT_EQ(config.GetFeedback(list), c.answered);
        DWORD elapsed = ::GetTickCount() - started;
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        EXPECT_EQ(list, c.list);
        // Drops any request still open before the next case builds its own object.
        config.ReleaseRequest();
    }
}

TEST_F(FeedbackConfigTest, TheRequestCarriesTheVersionsAndTheTrimmedChannel)
{
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, product::kChannelKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    // The surrounding spaces are written on purpose; the request below expects them trimmed.
    // sizeof includes the terminator.
    const wchar_t pid[] = L"  vovedod7 ";
    ::RegSetValueExW(key.get(), L"pid", 0, REG_SZ, reinterpret_cast<const BYTE*>(pid), sizeof(pid));
    UninstallFeedbackConfig config(&m_bound.Library());
    config.SetAddressTemplate(AnswerTemplate(m_server, L"/conf/feedback"));
    config.FetchFeedback();
    std::vector<int> list;
    EXPECT_EQ(config.GetFeedback(list), 1);
    EXPECT_EQ(list, (std::vector<int>{3, 1}));
    std::vector<LoopbackRecord> records = m_server.Records();
    ASSERT_EQ(records.size(), 1u);
    // The template's three %s fill v, m and p in that order; v and m are empty here.
    EXPECT_EQ(records[0].path, "/conf/feedback?v=&m=&p=vovedod7");
}

TEST_F(FeedbackConfigTest, WithoutAServiceOrALibraryTheDefaultsComeAtOnce)
{
    // A library that never loaded makes GetFeedback return the defaults without any wait.
    CHttpLibrary none;
    UninstallFeedbackConfig unbound(&none);
    unbound.FetchFeedback();
    std::vector<int> list;
    DWORD started = ::GetTickCount();
    EXPECT_EQ(unbound.GetFeedback(list), 0);
    EXPECT_EQ(list, kDefaults);

    // The product's empty address: the library fails it at once.
    EXPECT_EQ(std::wstring(kConfigAddressTemplate), L"");
    UninstallFeedbackConfig empty(&m_bound.Library());
    empty.FetchFeedback();
    EXPECT_EQ(empty.GetFeedback(list), 0);
    EXPECT_EQ(list, kDefaults);
    // Both failures together stay under a second, and no request reached the server.
    EXPECT_LT(::GetTickCount() - started, 1000u);
    EXPECT_TRUE(m_server.Records().empty());
}

TEST_F(FeedbackConfigTest, ADroppedRequestIsNotWaitedForAndItsAnswerIsIgnored)
{
    UninstallFeedbackConfig config(&m_bound.Library());
    config.SetAddressTemplate(AnswerTemplate(m_server, L"/hang"));
    config.FetchFeedback();
    // Waits until the server has seen the request, so the release happens while it is in flight.
    ASSERT_EQ(m_server.WaitForRecords("/hang", 1, 5000).size(), 1u);
    config.ReleaseRequest();
    std::vector<int> list;
    DWORD started = ::GetTickCount();
    EXPECT_EQ(config.GetFeedback(list), 0);
    EXPECT_LT(::GetTickCount() - started, 500u);
    EXPECT_EQ(list, kDefaults);
    config.ReleaseRequest();  // twice is harmless
}

// One object runs every step, so an address survives steps that carry no well-formed answer. Only
// a string status of "1" with a string url sets it, and any other well-formed questionnaire clears
// it.
TEST_F(FeedbackConfigTest, QuestionnaireAddressFollowsItsSwitch)
{
    const auto answer = [](const std::string& questionnaire) {
        return R"({"errno":0,"data":{"uninstall_questionnaire":)" + questionnaire + "}}";
    };
    const struct
    {
        std::string body;
        std::wstring url;  // the address afterwards
    } steps[] = {
        {answer(R"({"status":"0","url":"http://q/0"})"), L""},
        {answer(R"({"status":1,"url":"http://q/number"})"), L""},
        {answer(R"({"STATUS":"1","URL":"http://q/\u00e9"})"), L"http://q/\u00e9"},
        {answer(R"({"status":"2","url":7})"), L""},
        {answer(R"({"status":"1","url":"http://q/again"})"), L"http://q/again"},
        {R"({"errno":"0","data":{"uninstall_questionnaire":{"status":"1","url":"x"}}})", L"http://q/again"},
        {R"({"errno":0,"data":{"status":"1","url":"x"}})", L"http://q/again"},
        {"not json", L"http://q/again"},
        {answer(R"({"status":"1"})"), L""},
    };
    CUninstallConfig config(&m_bound.Library());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.body);
        config.SetAddressTemplate(BodyTemplate(m_server, step.body));
        config.FetchQuestionnaire();
        // Polls for up to 200 × 25 ms, five seconds in all.
        for (int i = 0; i < 200 && config.IsPending(); ++i)
            ::Sleep(25);
        ASSERT_FALSE(config.IsPending());
        EXPECT_EQ(config.GetQuestionnaireUrl(), step.url);
    }

    // A request dropped while pending changes nothing when it would have answered.
    config.SetAddressTemplate(AnswerTemplate(m_server, L"/hang"));
    config.FetchQuestionnaire();
    EXPECT_TRUE(config.IsPending());
    // The previous step had already cleared the address, so the empty result shows the dropped
    // answer set nothing.
    config.ReleaseRequest();
    EXPECT_FALSE(config.IsPending());
    EXPECT_EQ(config.GetQuestionnaireUrl(), L"");
}

// A library that misbehaves: it reports only what the address asks for ("event:<state>:<body>",
// "event:other:..." as another task), or nothing at all.
TEST(FeedbackConfigStandIn, OnlyTheFinalEventsOfItsOwnTaskCount)
{
    CBoundLibrary bound(L"fixtures\\ZulnetFixtureSigned.dll");
    ASSERT_TRUE(bound.Loaded());
    // State 2 with a body is the only success. State 3 ends the wait without reading the body,
    // states 4 and 1 are not final, and another task's events are ignored. A failed Start means
    // the full wait.
    const struct
    {
        const wchar_t* address;
        bool waitsFully;
        std::vector<int> list;
        int answered;
    } cases[] = {
        {L"event:2:{\"errno\":0,\"data\":\"5\"}", false, {5}, 1},
        {L"event:3:{\"errno\":0,\"data\":\"5\"}", false, kDefaults, 0},  // failure: the body is not read
        {L"event:4:{\"errno\":0,\"data\":\"5\"}", true, kDefaults, 0},   // not a final state
        {L"event:1", true, kDefaults, 0},
        {L"event:other:2:{\"errno\":0,\"data\":\"5\"}", true, kDefaults, 0},
        {L"event:2", false, kDefaults, 0},                                    // no body
        {L"no event", true, kDefaults, 0},                                    // Start fails, silence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + wcslen(c.address)));
        UninstallFeedbackConfig config(&bound.Library());
        config.SetAddressTemplate(c.address);
        config.FetchFeedback();
        std::vector<int> list;
        DWORD started = ::GetTickCount();
        EXPECT_EQ(config.GetFeedback(list), c.answered);
        DWORD elapsed = ::GetTickCount() - started;
        if (c.waitsFully) {
            EXPECT_GE(elapsed, 1900u);
            EXPECT_LE(elapsed, 3000u);
        } else {
            EXPECT_LT(elapsed, 1500u);
        }
        EXPECT_EQ(list, c.list);
    }
}

}  // namespace
