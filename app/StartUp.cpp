#include "app/StartUp.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <objidl.h>

#include <clocale>

#include "app/CallerCheck.h"
#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "app/MessageLoop.h"
#include "app/ParentProcess.h"
#include "app/PathUtils.h"
#include "app/Relocation.h"
#include "app/SilentMode.h"
#include "app/SmartLogger.h"
#include "config/FileVersion.h"
#include "config/ProductIdentity.h"
#include "engine/FileRemoval.h"
#include "engine/InstallFolder.h"
#include "engine/RestoreRun.h"
#include "engine/RunRecord.h"
#include "engine/UninstallTask.h"
#include "report/HttpLibrary.h"
#include "report/Statistic.h"
#include "report/StatisticEvents.h"
#include "report/UninstallFeedbackConfig.h"
#include "report/UninstallReport.h"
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
// How long a second stage waits for the first stage to let go of the single-instance guard. The
// first stage exits right after starting the copy (well under a second even on a loaded machine);
// a real second uninstaller still holds the guard after this and gets its message.
constexpr DWORD kHandOverWaitMs = 5000;
// The failure paths wait this long before exiting so that their statistics request can leave.
constexpr DWORD kStatisticsGraceMs = 3000;
// The first stage waits for its copy and both end with the uninstall's result.
constexpr const wchar_t* kWaitSwitch = L"/WAIT";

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

// Started from the install folder: the uninstall itself runs from a relocated copy. When the copy
// cannot be made or started, the user is offered the product's home page. The guard goes to the
// copy once it runs; with "/WAIT" this process ends with the copy's exit code.
int RunFirstStage(const wchar_t* commandLine)
{
    const bool wait = CCommandParser::Instance().Has(kWaitSwitch);
    PrepareStatistic();
    RelocationReport report = [](const std::wstring& parentName, const std::wstring& windowsVersion) {
        SendUninstallFrom(parentName, windowsVersion);
    };
    CUniqueHandle copy;
    const bool started =
        Relocate(commandLine ? commandLine : L"", CCommandParser::Instance().IsSilent(), report, wait ? &copy : nullptr);
    // The copy takes the guard over; this process only finishes what it sent.
    if (started)
        CInstanceMutex::Global().Release();
    // The event leaves on a thread of its own: it gets the failure paths' grace at most.
    CStatistic::Instance().WaitForRequests(kStatisticsGraceMs);
    if (started) {
        if (!wait || !copy)
            return ERROR_SUCCESS;
        ::WaitForSingleObject(copy.get(), INFINITE);
        DWORD code = ERROR_INSTALL_FAILURE;
        if (!::GetExitCodeProcess(copy.get(), &code))
            code = ERROR_INSTALL_FAILURE;
        return static_cast<int>(code);
    }
    Log(L"relocate failed");
    OfferHomePage();
    return ERROR_INSTALL_FAILURE;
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

// The wizard on this thread until its window quits the message loop. A close while the uninstall
// still runs leaves the worker to finish (its callbacks need this thread's messages) before the
// process tears down.
void RunUserInterface(HINSTANCE instance)
{
    CMessageLoop loop;
    {
        CMainWnd mainWindow;
        if (!mainWindow.Create(instance))
            return;
        loop.Run();
    }
    WaitForUninstallWorker(CUninstallTask::Instance().Uninstaller());
}

// True when path names the installed uninstaller under either of its names.
bool IsUninstallerName(const std::wstring& path)
{
    const wchar_t* name = ::PathFindFileNameW(path.c_str());
    return !path.empty() && (_wcsicmp(name, L"Uninstall.exe") == 0 || _wcsicmp(name, L"Vadiduri.exe") == 0);
}

// How a run whose wizard or silent run has ended went.
CRunRecord::Outcome UninstallOutcome()
{
    const CRunRecord& record = CRunRecord::Global();
    if (!record.ProcedureRan())
        return CRunRecord::Outcome::Cancelled;
    if (CUninstallTask::Instance().Uninstaller().FolderRefused())
        return CRunRecord::Outcome::Failed;
    return record.ProcedureOutcome();
}

CRunRecord::Outcome RunSecondStage(HINSTANCE instance)
{
    // The one spelling of the install folder every step uses; a value that is not a plain,
    // existing folder is refused as a damaged installation, before anything is removed.
    std::wstring rawInstallDir;
    std::wstring installDir;
    std::wstring why;
    if (!ReadInstallDir(HKEY_LOCAL_MACHINE, rawInstallDir)) {
        CMessageBox::Show(kDamagedText, 0);
        return CRunRecord::Outcome::Failed;
    }
    std::wstring lexical;
    bool wellFormed = LexicalInstallFolder(rawInstallDir, lexical, why);
    if (wellFormed && !FolderExists(lexical)) {
        CMessageBox::Show(kDamagedText, 0);  // a folder that is gone: nothing to refuse
        return CRunRecord::Outcome::Failed;
    }
    if (!wellFormed || !CanonicalInstallFolder(rawInstallDir, installDir, why)) {
        Log(L"install folder [%s] refused: %s", rawInstallDir.c_str(), why.c_str());
        CRunRecord::Global().Note(CRunRecord::Kind::Refused, rawInstallDir, why.c_str());
        CMessageBox::Show(kDamagedText, 0);
        return CRunRecord::Outcome::Failed;
    }
    IUninstallTask* task = GetUninstallTask();
    task->SetInstallDir(installDir.c_str());
    CRunRecord::Global().SetInstallFolder(installDir);
    // The first stage that started this copy may wait for it ("/WAIT"): its program stays in use.
    std::wstring parent = GetParentProcessPath();
    if (IsUninstallerName(parent))
        CRunRecord::Global().SetOwnProgram(parent);
    CStatistic::Instance().SetAppExe(JoinPath(installDir, product::kMainExe).c_str());

    std::wstring exeFolder = ExecutableFolder();
    ::SetCurrentDirectoryW(exeFolder.c_str());

    if (CCommandParser::Instance().Has(L"/K")) {
        RestoreProduct(HKEY_LOCAL_MACHINE);
        UninstallFeedbackConfig::Instance().ReleaseRequest();
        RemoveOwnFolder(exeFolder);
        return CRunRecord::Outcome::Restored;
    }

    CHttpLibrary::Instance().Load(HttpLibraryPathBeside(exeFolder));
    CUninstallTask::Instance().Uninstaller().SetRecordSender(&ReportUninstallInfo);
    UninstallFeedbackConfig::Instance().FetchFeedback();
    PrepareStatistic();
    SendUninstallStart();

    int code = task->PreInitCheck();
    if (code != 0) {
        Log(L"pre init check failed, ret = %d", code);
        CMessageBox::Show(code == 2 ? kDamagedText : kSevenZipDamagedText, 0);
        SendInitCheckFailure(code);
        ::Sleep(kStatisticsGraceMs);
        return CRunRecord::Outcome::Failed;
    }

    if (!task->InitConfig(instance, IDR_SETUPCONFIG, kSetupConfigType, product::kProjectFileName)) {
        Log(L"init config failed, exit");
        OfferHomePage();
        SendInitConfigFailure();
        ::Sleep(kStatisticsGraceMs);
        return CRunRecord::Outcome::Failed;
    }
    CSetupConfig& config = CUninstallTask::Instance().Config();
    wchar_t version[64] = {};
    config.GetVersion(version, 64);
    Log(L"setup config loaded, version[%s], root dir items[%d], uninstall programs[%d]", version,
        config.GetRootDirList()->GetCount(), config.GetUninstProgramCount());

    RunUserInterface(instance);
    UninstallFeedbackConfig::Instance().ReleaseRequest();
    // The end event is on its way: give it the failure paths' grace at most.
    CStatistic::Instance().WaitForRequests(kStatisticsGraceMs);
    RemoveOwnFolder(exeFolder);
    return UninstallOutcome();
}

// The record of a second stage beside the log; its exit code under "/WAIT".
int FinishSecondStage(CRunRecord::Outcome outcome)
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring version;
    if (length > 0 && length < MAX_PATH)
        FileVersionText(path, version);
    std::wstring log = LogFilePath();
    if (!log.empty())
        CRunRecord::Global().Write(JoinPath(FolderOf(log), kRunRecordFileName), outcome, version);
    return CRunRecord::ExitCodeOf(outcome);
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
    const CCommandParser& parser = CCommandParser::Instance();
    // Without "/WAIT" every run ends with 0, whatever happened.
    const bool wait = parser.Has(kWaitSwitch);
    const bool secondStage = parser.Has(L"/READYUNINSTALL");
    CRunRecord::Global().SetSilent(parser.IsSilent());
    if (!CheckCaller(parser)) {
        // Nothing else has been set up yet; nothing is torn down.
        Log(L"illegal call");
        int code = secondStage ? FinishSecondStage(CRunRecord::Outcome::Failed) : ERROR_INSTALL_FAILURE;
        return wait ? code : ERROR_SUCCESS;
    }
    StartWindowing(services);

    // A copy may find the guard still held by the first stage that started it and is exiting.
    int code = ERROR_SUCCESS;
    if (!CInstanceMutex::Global().CheckSingleInstance(secondStage ? kHandOverWaitMs : 0)) {
        Log(L"CheckSingleInstance failed, exit");
        CMessageBox::Show(kAlreadyRunningText, 0);
        code = secondStage ? FinishSecondStage(CRunRecord::Outcome::AlreadyRunning)
                           : CRunRecord::ExitCodeOf(CRunRecord::Outcome::AlreadyRunning);
    } else if (!secondStage) {
        code = RunFirstStage(commandLine);
    } else {
        code = FinishSecondStage(RunSecondStage(instance));
    }

    Shutdown(services);
    return wait ? code : ERROR_SUCCESS;
}
