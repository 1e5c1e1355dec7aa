#include "app/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr UINT kSystemTimer = 0x0118;
constexpr UINT kConsumed = WM_APP + 1;

// Counts idle runs and the messages the loop shows its filters; consumes kConsumed.
class CRecorder : public IPreTranslateFilter, public IIdleHandler
{
public:
    BOOL PreTranslateMessage(MSG* message) override
    {
        seen.push_back(message->message);
        return message->message == kConsumed;
    }
    BOOL OnIdle() override
    {
        ++idle;
        return FALSE;
    }

    std::vector<UINT> seen;
    int idle = 0;
};

TEST(MessageLoop, OnlyMessagesOtherThanMouseMovesPaintsAndTheCaretTimerMakeTheThreadIdleAgain)
{
    const struct
    {
        UINT message;
        bool rearms;
    } cases[] = {{WM_MOUSEMOVE, false}, {WM_NCMOUSEMOVE, false}, {WM_PAINT, false}, {kSystemTimer, false},
                 {WM_TIMER, true},      {WM_KEYDOWN, true},      {WM_USER, true},   {WM_LBUTTONDOWN, true}};
    for (const auto& c : cases) {
        MSG message{};
        message.message = c.message;
        EXPECT_EQ(CMessageLoop::IsIdleMessage(message), c.rearms) << std::hex << c.message;
    }
}

TEST(MessageLoop, IdleHandlersRunWhenTheQueueEmptiesAfterAMessageThatRearmsThem)
{
    CMessageLoop loop;
    CRecorder recorder;
    loop.AddPreTranslateFilter(&recorder);
    loop.AddIdleHandler(&recorder);
    const DWORD self = ::GetCurrentThreadId();
    // The poster needs this thread's queue before its first post.
    MSG peek;
    ::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);
    // Posted from another thread with pauses, so that the queue runs empty between the messages.
    std::thread poster([&] {
        const UINT script[] = {WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_PAINT, kSystemTimer};
        for (UINT message : script) {
            ::Sleep(50);
            ::PostThreadMessageW(self, message, 0, 0);
        }
        ::Sleep(50);
        ::PostThreadMessageW(self, kConsumed, 0, 0);
        ::Sleep(50);
        ::PostThreadMessageW(self, WM_QUIT, 7, 0);
    });
    const int code = loop.Run();
    poster.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_PAINT, kSystemTimer, kConsumed}));
    // Once at the start, once after the consumed message; the four before it did not re-arm.
    EXPECT_EQ(recorder.idle, 2);
}

}  // namespace
