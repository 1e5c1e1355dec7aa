#pragma once

#include <windows.h>

#include <vector>

// Consulted for every message before it is translated; TRUE consumes it.
struct IPreTranslateFilter
{
    virtual BOOL PreTranslateMessage(MSG* message) = 0;

protected:
    ~IPreTranslateFilter() = default;
};

// Runs while the queue is empty, once per burst of messages that re-arm idle processing.
struct IIdleHandler
{
    virtual BOOL OnIdle() = 0;

protected:
    ~IIdleHandler() = default;
};

// The UI thread's message loop with pre-translate filters and idle handlers.
class CMessageLoop
{
public:
    void AddPreTranslateFilter(IPreTranslateFilter* filter) { m_filters.push_back(filter); }
    void AddIdleHandler(IIdleHandler* handler) { m_idleHandlers.push_back(handler); }

    // Until WM_QUIT; returns its exit code.
    int Run();

    // Mouse moves, paints and the caret's system timer come continuously and do not make the
    // thread idle again.
    static bool IsIdleMessage(const MSG& message);

private:
    bool PreTranslate(MSG* message);
    void OnIdle();

    std::vector<IPreTranslateFilter*> m_filters;
    std::vector<IIdleHandler*> m_idleHandlers;
};
