#pragma once

#include "app/ILocker.h"

// Holds a lock for the lifetime of a scope.
class CAutoLocker
{
public:
    explicit CAutoLocker(ILocker& locker) : m_locker(locker) { m_locker.Lock(); }
    ~CAutoLocker() { m_locker.Unlock(); }
    CAutoLocker(const CAutoLocker&) = delete;
    CAutoLocker& operator=(const CAutoLocker&) = delete;

private:
    ILocker& m_locker;
};
