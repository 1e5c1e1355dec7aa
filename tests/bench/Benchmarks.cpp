// Timings of the start-up pieces that run on every start: log lines and signature checks.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "app/SmartLogger.h"
#include "engine/SignatureCheck.h"

namespace {

double Seconds(LARGE_INTEGER start, LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

template <class F>
double Time(int count, F f)
{
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < count; ++i)
        f(i);
    ::QueryPerformanceCounter(&end);
    return Seconds(start, end);
}

void LogTo(CSmartLogger& logger, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.LogV(format, args);
    va_end(args);
}

}  // namespace

int main()
{
    setlocale(LC_ALL, "chs");
    CTempFolder folder;
    CSmartLogger logger;
    logger.SetPath(folder.File(L"bench.log"));

    const int lines = 5000;
    double logSeconds = Time(lines, [&](int i) {
        LogTo(logger, L"delete file[%s] ret = %d", L"C:\\Program Files (x86)\\VeluWallPaper\\wallpaper\\壁纸.mp4", i);
    });
    std::printf("log call (open, append, close): %d lines in %.3f s, %.1f us/line\n", lines, logSeconds,
                logSeconds * 1e6 / lines);

    std::wstring exe = BuildPath(L"bin\\Uninstall.exe");
    const int checks = 50;
    double signSeconds = Time(checks, [&](int) { IsSigned(exe.c_str()); });
    std::printf("IsSigned(Uninstall.exe): %d checks in %.3f s, %.2f ms/check\n", checks, signSeconds,
                signSeconds * 1e3 / checks);
    return 0;
}
