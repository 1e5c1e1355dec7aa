#pragma once

#include <windows.h>

#include "app/ILocker.h"

// A re-entrant lock over a Win32 critical section.
class CCriticalSection : public ILocker
{
public:
    CCriticalSection();
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Lock() override;
    void Unlock() override;

private:
    CRITICAL_SECTION m_section;
};
