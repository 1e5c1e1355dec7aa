// Timings of the pieces that run on every start (log lines, signature checks), of the install
// folder's removal, and of a whole silent uninstall against cmd's rd of the same tree.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "app/CallerCheck.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "config/UninstallRootDirList.h"
#include "engine/FileRemoval.h"
#include "engine/SignatureCheck.h"
#include "ui/RealInput.h"
#include "ui/wizard/MainWnd.h"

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

// An install folder of 5,000 small files in listed folders, a few levels deep.
void BuildInstallTree(const std::wstring& root)
{
    ::CreateDirectoryW(root.c_str(), nullptr);
    const wchar_t* folders[] = {L"resources", L"locales", L"plugin", L"provider", L"game"};
    int files = 0;
    for (const wchar_t* top : folders) {
        for (int a = 0; a < 10; ++a) {
            std::wstring level1 = JoinPath(JoinPath(root, top), L"a" + std::to_wstring(a));
            for (int b = 0; b < 4; ++b) {
                std::wstring level2 = JoinPath(level1, L"b" + std::to_wstring(b));
                ::SHCreateDirectoryExW(nullptr, level2.c_str(), nullptr);
                for (int f = 0; f < 25; ++f, ++files)
                    WriteFileBytes(JoinPath(level2, L"file" + std::to_wstring(f) + L".dat"), "0123456789abcdef");
            }
        }
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the command line and waits for it; seconds from start to exit, -1 when it did not start.
double TimeProcess(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
        return -1;
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    ::QueryPerformanceCounter(&end);
    return Seconds(start, end);
}

double TimeRd(const std::wstring& folder)
{
    return TimeProcess(L"cmd.exe /c rd /s /q \"" + folder + L"\"");
}

// The uninstaller as the first stage places it: a copy in a "{GUID}.tmp" folder of the temporary
// folder; the install folder recorded in App Paths. Returns the copy's program, empty on failure.
std::wstring PrepareCopy(const std::wstring& install)
{
    CUniqueKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return std::wstring();
    ::RegSetValueExW(key.get(), product::kInstallPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                     static_cast<DWORD>((install.size() + 1) * sizeof(wchar_t)));
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring copy = JoinPath(temp, NewGuidText() + L".tmp");
    ::CreateDirectoryW(copy.c_str(), nullptr);
    CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe"));
    CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copy, L"7z.dll"));
    PlaceInstalledSevenZip(install);
    ::DeleteFileW(JoinPath(temp, product::kLogFileName).c_str());
    return JoinPath(copy, L"Uninstall.exe");
}

// The copy as the first stage starts it, silent, with this machine's caller token.
double TimeSilentUninstall(const std::wstring& install)
{
    std::wstring program = PrepareCopy(install);
    if (program.empty())
        return -1;
    return TimeProcess(L"\"" + program + L"\" /READYUNINSTALL /S /CHK=" + MakeCallerToken(CallerTokenKey()));
}

void SilentUninstallBenchmark()
{
    CTempFolder folder;
    std::vector<double> ours;
    std::vector<double> rd;
    for (int run = 0; run < 3; ++run) {
        std::wstring install = folder.File(L"install" + std::to_wstring(run));
        BuildInstallTree(install);
        ours.push_back(TimeSilentUninstall(install));
        std::printf("silent uninstall run %d: %.3f s, install folder %s\n", run + 1, ours.back(),
                    PathExists(install) ? "still there" : "removed");

        std::wstring copy = folder.File(L"rd" + std::to_wstring(run));
        BuildInstallTree(copy);
        rd.push_back(TimeRd(copy));
        std::printf("rd /s /q run %d: %.3f s\n", run + 1, rd.back());
    }
    std::printf("median: silent uninstall %.3f s, rd /s /q %.3f s\n", Median(ours), Median(rd));
    std::printf("ratio %.2f\n", Median(ours) / Median(rd));
}

double Now()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

struct InteractiveRun
{
    double seconds = -1;     // start to exit, less the time the clicks waited for the pointer
    double firstFrame = -1;  // start to the start page's first frame on the screen
    double created = -1;     // start to the window's existence
    double working = -1;     // the click on the start page to the end in the log
    double closing = -1;     // the click on the done page to the exit
};

// The copy without "/S": the start page is clicked as soon as its first frame is on the screen
// and the done page as soon as the end is logged.
InteractiveRun TimeInteractiveUninstall(const std::wstring& install)
{
    InteractiveRun run;
    std::wstring program = PrepareCopy(install);
    if (program.empty())
        return run;
    std::wstring commandLine = L"\"" + program + L"\" /READYUNINSTALL";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    const double start = Now();
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return run;
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);
    const POINT button{(CMainWnd::kUninstallButtonRect.left + CMainWnd::kUninstallButtonRect.right) / 2,
                       (CMainWnd::kUninstallButtonRect.top + CMainWnd::kUninstallButtonRect.bottom) / 2};
    HWND wizard = nullptr;
    while (::WaitForSingleObject(process.get(), 2) == WAIT_TIMEOUT) {
        HWND window = ::FindWindowW(CMainWnd::kClassName, nullptr);
        if (window && run.created < 0)
            run.created = (Now() - start) * 1000.0;
        if (window && ::IsWindowVisible(window) && ScreenPixel(window, button) != RGB(0, 0, 0)) {
            wizard = window;
            break;
        }
    }
    if (!wizard)
        return run;
    run.firstFrame = (Now() - start) * 1000.0;
    RECT rect{};
    ::GetWindowRect(wizard, &rect);
    const COLORREF background = ScreenPixel(wizard, POINT{(CMainWnd::kDoneButtonRect.left +
                                                           CMainWnd::kDoneButtonRect.right) / 2,
                                                          CMainWnd::kDoneButtonRect.bottom - 7});
    // The pointer's travel is the person's time, not the program's.
    double clicking = Now();
    ClickAt(rect.left + button.x, rect.top + button.y);
    double pointer = Now() - clicking;
    const double working = Now();
    // The done page's button covers a point the other pages leave to the background; the screen
    // is watched, not the log, which the uninstall is busy writing.
    const POINT done{(CMainWnd::kDoneButtonRect.left + CMainWnd::kDoneButtonRect.right) / 2,
                     CMainWnd::kDoneButtonRect.bottom - 7};
    while (ScreenPixel(wizard, done) == background && ::WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT) {
    }
    run.working = Now() - working;
    clicking = Now();
    ClickAt(rect.left + (CMainWnd::kDoneButtonRect.left + CMainWnd::kDoneButtonRect.right) / 2,
            rect.top + (CMainWnd::kDoneButtonRect.top + CMainWnd::kDoneButtonRect.bottom) / 2);
    pointer += Now() - clicking;
    const double closing = Now();
    ::WaitForSingleObject(process.get(), INFINITE);
    run.closing = Now() - closing;
    run.seconds = Now() - start - pointer;
    return run;
}

void InteractiveUninstallBenchmark()
{
    CTempFolder folder;
    std::vector<double> interactive;
    std::vector<double> silent;
    std::vector<double> firstFrame;
    for (int run = 0; run < 3; ++run) {
        std::wstring install = folder.File(L"wizard" + std::to_wstring(run));
        BuildInstallTree(install);
        InteractiveRun timed = TimeInteractiveUninstall(install);
        interactive.push_back(timed.seconds);
        firstFrame.push_back(timed.firstFrame);
        std::printf("interactive uninstall run %d: %.3f s (window after %.0f ms, first frame after %.0f ms, uninstall %.3f s, close %.3f s), "
                    "install folder %s\n",
                    run + 1, timed.seconds, timed.created, timed.firstFrame, timed.working, timed.closing,
                    PathExists(install) ? "still there" : "removed");
        std::wstring other = folder.File(L"silent" + std::to_wstring(run));
        BuildInstallTree(other);
        silent.push_back(TimeSilentUninstall(other));
        std::printf("silent uninstall run %d: %.3f s\n", run + 1, silent.back());
    }
    std::printf("median: interactive uninstall %.3f s, silent uninstall %.3f s\n", Median(interactive), Median(silent));
    std::printf("ratio-interactive %.2f\n", Median(interactive) / Median(silent));
    std::printf("first-frame-ms %.0f\n", Median(firstFrame));
}

void RemovalBenchmark()
{
    ::CoInitialize(nullptr);
    CTempFolder folder;
    CSmartLogger::Global().SetPath(folder.File(L"removal.log"));
    std::wstring list = folder.File(L"list.xml");
    WriteUtf16Xml(list, L"<RootDirFiles><Dir><Item Name=\"resources\"/><Item Name=\"locales\"/>"
                        L"<Item Name=\"plugin\"/><Item Name=\"provider\"/><Item Name=\"game\"/></Dir></RootDirFiles>");
    CUninstallRootDirList rootDirList;
    rootDirList.Load(list.c_str());

    std::vector<double> ours;
    std::vector<double> rd;
    for (int run = 0; run < 3; ++run) {
        std::wstring install = folder.File(L"install" + std::to_wstring(run));
        BuildInstallTree(install);
        std::vector<std::wstring> leftovers;
        int total = 0;
        int ticks = 0;
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        ::QueryPerformanceCounter(&start);
        DeleteAllFiles(install.c_str(), rootDirList, leftovers, &total, [&ticks] { ++ticks; });
        ::QueryPerformanceCounter(&end);
        ours.push_back(Seconds(start, end));
        std::printf("install-folder removal run %d: %.3f s, %d files ticked, %d left over\n", run + 1, ours.back(),
                    ticks, static_cast<int>(leftovers.size()));

        std::wstring copy = folder.File(L"rd" + std::to_wstring(run));
        BuildInstallTree(copy);
        rd.push_back(TimeRd(copy));
        std::printf("rd /s /q run %d: %.3f s\n", run + 1, rd.back());
    }
    std::printf("median: install-folder removal %.3f s, rd /s /q %.3f s, ratio %.2f\n", Median(ours), Median(rd),
                Median(ours) / Median(rd));
    ::CoUninitialize();
}

}  // namespace

// "interactive" as the argument runs only the wizard's benchmark.
int main(int argc, char** argv)
{
    setlocale(LC_ALL, "chs");
    if (argc > 1 && std::string(argv[1]) == "interactive") {
        InteractiveUninstallBenchmark();
        return 0;
    }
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

    RemovalBenchmark();
    SilentUninstallBenchmark();
    InteractiveUninstallBenchmark();
    return 0;
}
