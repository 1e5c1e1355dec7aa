#pragma once

// A job for CXThread: Run is called on the worker thread with the parameter given to Start.
class IThreadCallback
{
public:
    virtual void Run(int parameter) = 0;

protected:
    ~IThreadCallback() = default;
};
