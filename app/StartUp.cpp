#include "app/StartUp.h"

#include <commctrl.h>
#include <shellapi.h>
#include <objidl.h>

#include <clocale>

#include "app/CallerCheck.h"
#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "app/PathUtils.h"
#include "app/SilentMode.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "engine/FileRemoval.h"
#include "engine/InstallFolder.h"
#include "engine/RestoreRun.h"
#include "engine/UninstallTask.h"
#include "report/HttpLibrary.h"
#include "ui/layer/FontManager.h"
#include "ui/layer/GdiplusToken.h"
#include "ui/layer/ResInitializer.h"
#include "ui/wizard/MainWnd.h"
#include "ui/wizard/MessageBox.h"
#include "res/resource.h"

namespace {

constexpr const wchar_t* kDamagedText = L"卸载程序已被破坏，请重新下载安装后再进行卸载";
constexpr const wchar_t* kAlreadyRunningText = L"安装或卸载程序已经在运行,点击“确定”退出";
constexpr const wchar_t* kSevenZipDamagedText = L"7z.dll文件破坏，请重新下载安装后进行卸载";
constexpr const wchar_t* kSetupConfigType = L"SETUPCONFIG";
// The failure paths wait this long before exiting so that their statistics request can leave.
constexpr DWORD kStatisticsGraceMs = 3000;

// The damaged-uninstaller question; Yes opens the product's home page.
void OfferHomePage()
{
    if (CMessageBox::Show(kDamagedText, 4) == IDYES)
        ::ShellExecuteW(nullptr, L"open", product::kHomePage, nullptr, nullptr, SW_SHOWNORMAL);
}

// What start-up brings up and shutdown takes down again, in reverse order.
struct ProcessServices
{
    HRESULT com = E_FAIL;
    CGdiplusToken gdiplus;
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
    if (!services.gdiplus.Startup())
        Log(L"GdiplusStartup failed");
    CFontManager::Instance().Init();
    ResInitializer::Instance().Register();
    SetSilentMode(CCommandParser::Instance().IsSilent());
}

void Shutdown(ProcessServices& services)
{
    CInstanceMutex::Global().Release();
    ResInitializer::Instance().Release();
    if (SUCCEEDED(services.com))
        ::CoUninitialize();
    services.gdiplus.Shutdown();
}

// Started from the install folder: the uninstall itself runs from a relocated copy.
void RunFirstStage()
{
}

// The relocated copy removes its own folder at the end (what is in use goes at the next restart).
// A copy started from anywhere else leaves its folder alone.
void RemoveOwnFolder(const std::wstring& exeFolder)
{
    if (!IsRelocationFolder(exeFolder)) {
        Log(L"not a relocation folder, left in place: %s", exeFolder.c_str());
        return;
    }
    // A process's current folder cannot be removed.
    wchar_t temp[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH, temp))
        ::SetCurrentDirectoryW(temp);
    RemoveDirectoryTree(exeFolder.c_str());
}

// Lets a run that is still going finish; its callbacks need this thread's messages meanwhile.
void WaitForUninstallWorker(CUninstaller& uninstaller)
{
    while (uninstaller.IsRunning()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// The wizard on this thread until its window quits the message loop.
void RunUserInterface(HINSTANCE instance)
{
    if (!CCommandParser::Instance().IsSilent()) {
        Log(L"the wizard's pages are not part of this build; nothing uninstalled (use /S)");
        return;
    }
    CMainWnd mainWindow;
    if (!mainWindow.Create(instance))
        return;
    MSG message;
    BOOL result;
    while ((result = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (result == -1)
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    WaitForUninstallWorker(CUninstallTask::Instance().Uninstaller());
}

void RunSecondStage(HINSTANCE instance)
{
    // The one spelling of the install folder every step uses; a value that is not a plain,
    // existing folder is refused as a damaged installation, before anything is removed.
    std::wstring rawInstallDir;
    std::wstring installDir;
    std::wstring why;
    if (!ReadInstallDir(HKEY_LOCAL_MACHINE, rawInstallDir)) {
        CMessageBox::Show(kDamagedText, 0);
        return;
    }
    std::wstring lexical;
    bool wellFormed = LexicalInstallFolder(rawInstallDir, lexical, why);
    if (wellFormed && !FolderExists(lexical)) {
        CMessageBox::Show(kDamagedText, 0);  // a folder that is gone: nothing to refuse
        return;
    }
    if (!wellFormed || !CanonicalInstallFolder(rawInstallDir, installDir, why)) {
        Log(L"install folder [%s] refused: %s", rawInstallDir.c_str(), why.c_str());
        CMessageBox::Show(kDamagedText, 0);
        return;
    }
    IUninstallTask* task = GetUninstallTask();
    task->SetInstallDir(installDir.c_str());

    std::wstring exeFolder = ExecutableFolder();
    ::SetCurrentDirectoryW(exeFolder.c_str());

    if (CCommandParser::Instance().Has(L"/K")) {
        RestoreProduct(HKEY_LOCAL_MACHINE);
        RemoveOwnFolder(exeFolder);
        return;
    }

    CHttpLibrary::Instance().Load(HttpLibraryPathBeside(exeFolder));

    int code = task->PreInitCheck();
    if (code != 0) {
        Log(L"pre init check failed, ret = %d", code);
        CMessageBox::Show(code == 2 ? kDamagedText : kSevenZipDamagedText, 0);
        ::Sleep(kStatisticsGraceMs);
        return;
    }

    if (!task->InitConfig(instance, IDR_SETUPCONFIG, kSetupConfigType, product::kProjectFileName)) {
        Log(L"init config failed, exit");
        OfferHomePage();
        ::Sleep(kStatisticsGraceMs);
        return;
    }
    CSetupConfig& config = CUninstallTask::Instance().Config();
    wchar_t version[64] = {};
    config.GetVersion(version, 64);
    Log(L"setup config loaded, version[%s], root dir items[%d], uninstall programs[%d]", version,
        config.GetRootDirList()->GetCount(), config.GetUninstProgramCount());

    RunUserInterface(instance);
    RemoveOwnFolder(exeFolder);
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

int RunUninstaller(HINSTANCE instance, const wchar_t* commandLine)
{
    ProcessServices services;
    PrepareProcess(services, commandLine);
    if (!CheckCaller(CCommandParser::Instance())) {
        // Nothing else has been set up yet; nothing is torn down.
        Log(L"illegal call");
        return 0;
    }
    StartWindowing(services);

    if (!CInstanceMutex::Global().CheckSingleInstance()) {
        Log(L"CheckSingleInstance failed, exit");
        CMessageBox::Show(kAlreadyRunningText, 0);
    } else if (!CCommandParser::Instance().Has(L"/READYUNINSTALL")) {
        RunFirstStage();
    } else {
        RunSecondStage(instance);
    }

    Shutdown(services);
    return 0;
}
