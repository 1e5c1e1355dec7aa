/*
 * Runs the UI thread's message loop. Each message first passes the pre-translate filters, newest
 * first, and is translated and dispatched only if none consumes it. Idle handlers run once each
 * time the queue empties after a message that re-arms idle processing.
 */
#include "app/MessageLoop.h"

namespace {

// WM_SYSTIMER: the caret's blink timer.
constexpr UINT kSystemTimer = 0x0118;

}  // namespace

bool CMessageLoop::IsIdleMessage(const MSG& message)
{
    switch (message.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case kSystemTimer:
        return false;
    default:
        return true;
    }
}

bool CMessageLoop::PreTranslate(MSG* message)
{
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        if ((*it)->PreTranslateMessage(message))
            return true;
    }
    return false;
}

void CMessageLoop::OnIdle()
{
    for (IIdleHandler* handler : m_idleHandlers)
        handler->OnIdle();
}

int CMessageLoop::Run()
{
    bool idle = true;
    MSG message{};
    for (;;) {
        // PM_NOREMOVE only looks for a waiting message. Idle is cleared after one round, so the
        // handlers do not spin while GetMessageW blocks.
        while (idle && !::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            OnIdle();
            idle = false;
        }
        const BOOL result = ::GetMessageW(&message, nullptr, 0, 0);
        // A result of -1 is an error, not a message; the loop skips it and waits again.
        if (result == -1)
            continue;
        if (result == 0)
            break;
        if (!PreTranslate(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (IsIdleMessage(message))
            idle = true;
    }
    // After WM_QUIT, wParam carries the code given to PostQuitMessage.
    return static_cast<int>(message.wParam);
}
