#pragma once

// A call bound to its object and arguments, carried to the UI thread by CUIThreadWindow. Invoke
// is the first virtual operation: the window procedure makes the call through it.
class IBoundCall
{
public:
    virtual void Invoke() = 0;

protected:
    ~IBoundCall() = default;
};
