#pragma once

// The lock interface behind the program's one locking primitive.
struct ILocker
{
    virtual ~ILocker() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};
