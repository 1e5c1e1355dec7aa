// Our window class: the object gets its messages from creation to WM_NCDESTROY, the current
// message and the handled flag survive nested messages, and the traits give the styles.
#include "app/WindowImpl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// kOuter's handler sends kInner to the same window, so kInner is handled while kOuter is still
// being processed.
constexpr UINT kOuter = WM_APP + 1;
constexpr UINT kInner = WM_APP + 2;

using CProbeTraits = CWinTraits<WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW>;

class CProbeWindow : public CWindowImpl<CProbeWindow, CWindow, CProbeTraits>
{
public:
    static const wchar_t* GetWndClassName() { return L"UtWindowImplProbe"; }

    // Records every message; at WM_CREATE it also checks that m_hWnd is already set to the window.
    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override
    {
        messages.push_back(message);
        if (message == WM_CREATE)
            handleAtCreate = m_hWnd == window;
        if (message == kOuter) {
            // Set before the nested send, so the test can tell whether kInner's FALSE overwrote
            // the outer message's flag.
            m_bMsgHandled = TRUE;
            ::SendMessageW(window, kInner, 0, 0);
            outerStillCurrent = GetCurrentMessage() && GetCurrentMessage()->message == kOuter &&
                                GetCurrentMessage()->wParam == wParam;
            outerStillHandled = m_bMsgHandled;
            // Returned with the flag TRUE, so SendMessageW gives 42 to the test.
            result = 42;
            return m_bMsgHandled;
        }
        if (message == kInner) {
            m_bMsgHandled = FALSE;  // a nested handler leaving its message to default processing
            innerCurrent = GetCurrentMessage() && GetCurrentMessage()->message == kInner;
            return m_bMsgHandled;
        }
        return FALSE;
    }
    // The test expects exactly one call, carrying the destroyed window's handle.
    void OnFinalMessage(HWND window) override
    {
        ++finalMessages;
        finalHandle = window;
    }

    std::vector<UINT> messages;
    bool handleAtCreate = false;
    bool outerStillCurrent = false;
    BOOL outerStillHandled = FALSE;
    bool innerCurrent = false;
    int finalMessages = 0;
    HWND finalHandle = nullptr;
};

TEST(WindowImpl, TheObjectGetsItsMessagesWithTheCurrentOneAndItsOwnHandledFlag)
{
    CProbeWindow probe;
    HWND window = probe.Create(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(probe.handleAtCreate) << "the handle is known from WM_NCCREATE on";
    EXPECT_EQ(probe.GetCurrentMessage(), nullptr) << "no message outside a handler";
    // Masked with the traits' style, so only the bits the traits ask for are compared.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) & CProbeTraits::kStyle, CProbeTraits::kStyle);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW,
              static_cast<DWORD>(WS_EX_TOOLWINDOW));

    EXPECT_EQ(::SendMessageW(window, kOuter, 7, 0), 42);
    EXPECT_TRUE(probe.innerCurrent);
    EXPECT_TRUE(probe.outerStillCurrent) << "the nested message must not replace the current one";
    EXPECT_TRUE(probe.outerStillHandled) << "nor its handled flag";

    ::DestroyWindow(window);
    EXPECT_EQ(probe.finalMessages, 1);
    EXPECT_EQ(probe.finalHandle, window);
    // After WM_NCDESTROY the object no longer holds the handle.
    EXPECT_EQ(probe.m_hWnd, nullptr);
    EXPECT_EQ(probe.messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(WindowImpl, AnObjectGoneBeforeItsWindowIsNoLongerReached)
{
    HWND window = nullptr;
    {
        CProbeWindow probe;
        window = probe.Create(nullptr);
        ASSERT_NE(window, nullptr);
    }
    // The window outlives the object: messages go to default processing only.
    EXPECT_EQ(::SendMessageW(window, kOuter, 0, 0), 0);
    EXPECT_TRUE(::DestroyWindow(window));
}

}  // namespace
