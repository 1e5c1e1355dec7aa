#pragma once

#include <windows.h>

#include "app/AutoLocker.h"
#include "app/CriticalSection.h"

// Process-wide singleton: created on first use under a lazily created lock (the pointer is
// tested, then tested again under the lock) and never destroyed before the process ends, so
// threads still running at exit never see a dead object.
template <class T>
class CSingletonT
{
public:
    static T& Instance()
    {
        T* instance = static_cast<T*>(::InterlockedCompareExchangePointer(
            reinterpret_cast<PVOID volatile*>(&s_instance), nullptr, nullptr));
        if (instance)
            return *instance;
        CAutoLocker guard(CreationLock());
        if (!s_instance)
            ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&s_instance), new T());
        return *s_instance;
    }

protected:
    CSingletonT() = default;
    ~CSingletonT() = default;

private:
    static CCriticalSection& CreationLock()
    {
        static CCriticalSection* volatile lock = nullptr;
        if (!lock) {
            auto* fresh = new CCriticalSection();
            if (::InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&lock), fresh, nullptr))
                delete fresh;  // another thread was first
        }
        return *lock;
    }

    static T* volatile s_instance;
};

template <class T>
T* volatile CSingletonT<T>::s_instance = nullptr;
