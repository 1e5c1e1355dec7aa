#pragma once

// Real mouse and keyboard input under Xvfb, played on a thread of its own so that the thread of
// the windows (which may sit in a modal loop: a dialog, a window drag) keeps pumping meanwhile.
#include <windows.h>

#include <functional>

#include "app/Handles.h"

// Paces the input so that Wine's input thread sees each step.
constexpr DWORD kInputStepMs = 20;

// What the screen shows at a point of the window (client coordinates): a layered window's
// pixels as the user sees them.
inline COLORREF ScreenPixel(HWND window, POINT client)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    CWindowDC screen(nullptr);
    return screen ? ::GetPixel(screen.get(), rect.left + client.x, rect.top + client.y) : CLR_INVALID;
}

inline void MouseTo(int x, int y)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = (x * 65535) / (::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = (y * 65535) / (::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof(input));
    ::Sleep(kInputStepMs);
}

inline void MouseButton(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &input, sizeof(input));
    ::Sleep(kInputStepMs);
}

inline void ClickAt(int x, int y)
{
    MouseTo(x, y);
    MouseButton(true);
    MouseButton(false);
}

inline void KeyEvent(WORD key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &input, sizeof(input));
    ::Sleep(kInputStepMs);
}

// Presses the keys in order and releases them in reverse order (VK_MENU, VK_F4 is Alt+F4).
inline void PressKeys(std::initializer_list<WORD> keys)
{
    for (WORD key : keys)
        KeyEvent(key, true);
    for (auto it = keys.end(); it != keys.begin();)
        KeyEvent(*--it, false);
}

inline DWORD WINAPI RunInputFunction(void* context)
{
    (*static_cast<std::function<void()>*>(context))();
    return 0;
}

// Runs the function on a thread of its own; the owner's handle tells when it has ended.
class CInputThread
{
public:
    explicit CInputThread(std::function<void()> function) : m_function(std::move(function))
    {
        m_thread.reset(::CreateThread(nullptr, 0, &RunInputFunction, &m_function, 0, nullptr));
    }
    ~CInputThread()
    {
        if (m_thread)
            ::WaitForSingleObject(m_thread.get(), INFINITE);
    }
    CInputThread(const CInputThread&) = delete;
    CInputThread& operator=(const CInputThread&) = delete;

    HANDLE Handle() const { return m_thread.get(); }
    bool Ended() const { return !m_thread || ::WaitForSingleObject(m_thread.get(), 0) == WAIT_OBJECT_0; }

private:
    std::function<void()> m_function;
    CUniqueHandle m_thread;
};
