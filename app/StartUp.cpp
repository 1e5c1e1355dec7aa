#include "app/StartUp.h"

#include <commctrl.h>
#include <objidl.h>

#include <algorithm>
#include <clocale>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "app/CommandParser.h"
#include "app/PathUtils.h"
#include "app/SilentMode.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "report/HttpLibrary.h"
#include "ui/wizard/MessageBox.h"

namespace {

constexpr const wchar_t* kDamagedText = L"卸载程序已被破坏，请重新下载安装后再进行卸载";

// What start-up brings up and shutdown takes down again, in reverse order.
struct ProcessServices
{
    HRESULT com = E_FAIL;
    ULONG_PTR gdiplusToken = 0;
};

void PrepareProcess(ProcessServices& services, const wchar_t* commandLine)
{
    services.com = ::CoInitialize(nullptr);

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);

    // From here on the C runtime's conversions, the log's among them, use code page 936.
    setlocale(LC_ALL, "chs");

    CSmartLogger::Global().SetPath(LogFilePath());
    CCommandParser::Instance().Parse(commandLine ? commandLine : L"");
}

void StartWindowing(ProcessServices& services)
{
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&services.gdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        Log(L"GdiplusStartup failed");
        services.gdiplusToken = 0;
    }
    SetSilentMode(CCommandParser::Instance().IsSilent());
}

void Shutdown(ProcessServices& services)
{
    if (SUCCEEDED(services.com))
        ::CoUninitialize();
    if (services.gdiplusToken)
        Gdiplus::GdiplusShutdown(services.gdiplusToken);
}

// Started from the install folder: the uninstall itself runs from a relocated copy.
void RunFirstStage()
{
}

void RunSecondStage()
{
    std::wstring installDir;
    if (!ReadInstallDir(HKEY_LOCAL_MACHINE, installDir) || !FolderExists(installDir)) {
        CMessageBox::Show(kDamagedText, 0);
        return;
    }

    std::wstring exeFolder = ExecutableFolder();
    ::SetCurrentDirectoryW(exeFolder.c_str());

    if (CCommandParser::Instance().Has(L"/K"))
        return;

    CHttpLibrary::Instance().Load(HttpLibraryPathBeside(exeFolder));
}

}  // namespace

std::wstring LogFilePath()
{
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return JoinPath(temp, product::kLogFileName);
}

std::wstring ExecutableFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return FolderOf(path);
}

int RunUninstaller(HINSTANCE /*instance*/, const wchar_t* commandLine)
{
    ProcessServices services;
    PrepareProcess(services, commandLine);
    StartWindowing(services);

    if (!CCommandParser::Instance().Has(L"/READYUNINSTALL"))
        RunFirstStage();
    else
        RunSecondStage();

    Shutdown(services);
    return 0;
}
