#pragma once

#include <windows.h>

// Owns a GDI+ start-up: shut down when the owner ends or Shutdown is called.
class CGdiplusToken
{
public:
    CGdiplusToken() = default;
    ~CGdiplusToken() { Shutdown(); }
    CGdiplusToken(const CGdiplusToken&) = delete;
    CGdiplusToken& operator=(const CGdiplusToken&) = delete;

    // Starts GDI+ with the default input; true when it runs.
    bool Startup();
    void Shutdown();
    bool IsStarted() const { return m_token != 0; }

private:
    ULONG_PTR m_token = 0;
};
