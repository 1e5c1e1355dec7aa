// The real Uninstall.exe against a test installation laid out in the prefix's own registry,
// special folders, Task Scheduler and service manager: a silent uninstall and a restore run.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <taskschd.h>

#include <string>
#include <vector>

#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/ProductIdentity.h"
#include "config/SystemInfo.h"
#include "engine/Autorun.h"
#include "engine/PluginCalls.h"

namespace {

constexpr const wchar_t* kUninstallEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zazado";
constexpr const wchar_t* kRunOnceKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const wchar_t* kService = L"vodivuv";
constexpr const wchar_t* kClassesKey = L"VeluWallpaper";
constexpr const wchar_t* kOldEditionFolder = L"Velu Wallpaper\\zazado";
constexpr DWORD kChildWaitMs = 120000;

const CLSID kClsidTaskScheduler = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const IID kIidTaskService = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
const IID kIidExecAction = {0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};

std::wstring Fixture(const wchar_t* name)
{
    return BuildPath(std::wstring(L"fixtures\\") + name);
}

std::string Utf8(const std::wstring& text)
{
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

// The log's messages without their time stamps ("YYYY-MM-DD hh:mm:ss ").
std::vector<std::string> LogMessages(const std::wstring& logFile)
{
    std::vector<std::string> messages;
    for (const std::string& line : SplitLines(ReadFileBytes(logFile), "\r\n")) {
        if (line.size() > 20 && line.compare(0, 1, "=") != 0)
            messages.push_back(line.substr(20));
    }
    return messages;
}

// Index of the first message equal to text, or -1.
int IndexOf(const std::vector<std::string>& messages, const std::string& text)
{
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

std::wstring ProductLink(int csidl)
{
    return JoinPath(SpecialFolder(csidl), std::wstring(product::kDisplayName) + L".lnk");
}

std::wstring StartMenuFolder()
{
    return JoinPath(SpecialFolder(CSIDL_COMMON_PROGRAMS), product::kDisplayName);
}

std::wstring OldEditionUninstaller()
{
    return JoinPath(JoinPath(SpecialFolder(CSIDL_PROGRAM_FILES), kOldEditionFolder), L"Uninstall.exe");
}

// The registry views the machine Run value lives in: both on 64-bit Windows.
std::vector<REGSAM> MachineViews()
{
    if (IsWindows64Bit())
        return {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    return {0};
}

bool SetString(HKEY root, const std::wstring& subKey, const wchar_t* name, const std::wstring& text, REGSAM view = 0)
{
    CUniqueKey key;
    if (::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The string value, or "<missing>".
std::wstring ReadString(HKEY root, const std::wstring& subKey, const wchar_t* name, REGSAM view = 0)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t text[1024] = {};
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return L"<missing>";
    return text;
}

bool KeyExists(HKEY root, const std::wstring& subKey, REGSAM view = 0)
{
    CUniqueKey key;
    return ::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const std::wstring& subKey, const wchar_t* name, REGSAM view = 0)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_SET_VALUE | view, key.put()) == ERROR_SUCCESS)
        ::RegDeleteValueW(key.get(), name);
}

bool ServiceExists(const wchar_t* name)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = ::OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    bool exists = service != nullptr;
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return exists;
}

bool CreateDriverService(const wchar_t* name, const std::wstring& binary)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    SC_HANDLE service = ::CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, binary.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return service != nullptr;
}

void DeleteDriverService(const wchar_t* name)
{
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return;
    if (SC_HANDLE service = ::OpenServiceW(manager, name, DELETE)) {
        ::DeleteService(service);
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
}

// The scheduler's root folder for the whole test.
class CScheduler
{
public:
    CScheduler() : m_com(SUCCEEDED(::CoInitialize(nullptr)))
    {
        CVariant server, user, domain, password;
        CComBstr rootPath(L"\\");
        if (FAILED(::CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidTaskService,
                                      m_service.put_void())) ||
            FAILED(m_service->Connect(server.get(), user.get(), domain.get(), password.get())) ||
            FAILED(m_service->GetFolder(rootPath.get(), m_root.put())))
            m_root.reset();
    }
    ~CScheduler()
    {
        m_root.reset();
        m_service.reset();
        if (m_com)
            ::CoUninitialize();
    }
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    bool Ok() const { return static_cast<bool>(m_root); }

    bool HasTask(const wchar_t* name) const
    {
        CComBstr taskName(name);
        CComPtrT<IRegisteredTask> task;
        return m_root && SUCCEEDED(m_root->GetTask(taskName.get(), task.put()));
    }

    // A task running program with no trigger: Wine refuses logon triggers, so CreateLogonTask
    // cannot make one here.
    bool AddTask(const wchar_t* name, const std::wstring& program)
    {
        CComPtrT<ITaskDefinition> definition;
        CComPtrT<IActionCollection> actions;
        CComPtrT<IAction> action;
        CComPtrT<IExecAction> exec;
        if (!m_root || FAILED(m_service->NewTask(0, definition.put())) || FAILED(definition->get_Actions(actions.put())) ||
            FAILED(actions->Create(TASK_ACTION_EXEC, action.put())) || FAILED(action.As(kIidExecAction, exec)))
            return false;
        CComBstr path(program.c_str());
        exec->put_Path(path.get());
        CComBstr taskName(name);
        CVariant user, password, sddl;
        CComPtrT<IRegisteredTask> task;
        return SUCCEEDED(m_root->RegisterTaskDefinition(taskName.get(), definition.get(), TASK_CREATE_OR_UPDATE,
                                                        user.get(), password.get(), TASK_LOGON_INTERACTIVE_TOKEN,
                                                        sddl.get(), task.put()));
    }

    void DeleteTask(const wchar_t* name)
    {
        CComBstr taskName(name);
        if (m_root)
            m_root->DeleteTask(taskName.get(), 0);
    }

private:
    bool m_com;
    CComPtrT<ITaskService> m_service;
    CComPtrT<ITaskFolder> m_root;
};

// Everything the product leaves in the prefix, removed when the test starts and when it ends
// (also after a failed assertion).
class CProductTraces
{
public:
    explicit CProductTraces(CScheduler& scheduler) : m_scheduler(scheduler) { Remove(); }
    ~CProductTraces() { Remove(); }
    CProductTraces(const CProductTraces&) = delete;
    CProductTraces& operator=(const CProductTraces&) = delete;

    // RunOnce values the run registered for batch files in tempFolder are removed too.
    void WatchRunOnceFor(const std::wstring& tempFolder) { m_tempFolder = tempFolder; }

private:
    void Remove()
    {
        ::DeleteFileW(ProductLink(CSIDL_COMMON_DESKTOPDIRECTORY).c_str());
        ::DeleteFileW(ProductLink(CSIDL_DESKTOPDIRECTORY).c_str());
        SHFILEOPSTRUCTW operation{};
        std::wstring from = StartMenuFolder() + L'\0' + L'\0';
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        operation.fFlags = FOF_NO_UI;
        if (FolderExists(StartMenuFolder()))
            ::SHFileOperationW(&operation);
        std::wstring old = OldEditionUninstaller();
        ::DeleteFileW(old.c_str());
        ::RemoveDirectoryW(FolderOf(old).c_str());
        ::RemoveDirectoryW(FolderOf(FolderOf(old)).c_str());

        DeleteValue(HKEY_CURRENT_USER, autorun::kRunKey, autorun::kName);
        for (REGSAM view : MachineViews()) {
            DeleteValue(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kName, view);
            DeleteValue(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kMachineRunValue, view);
        }
        m_scheduler.DeleteTask(autorun::kName);
        DeleteDriverService(kService);
        ::SHDeleteKeyW(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
        ::SHDeleteKeyW(HKEY_CURRENT_USER, product::kChannelKey);
        ::SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZazaDO");
        ::SHDeleteKeyW(HKEY_CLASSES_ROOT, kClassesKey);
        RemoveRunOnceValues();
    }

    void RemoveRunOnceValues()
    {
        if (m_tempFolder.empty())
            return;
        CUniqueKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ | KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
            return;
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[260] = {};
            wchar_t data[1024] = {};
            DWORD nameChars = 260;
            DWORD bytes = sizeof(data) - sizeof(wchar_t);
            LONG result = ::RegEnumValueW(key.get(), index, name, &nameChars, nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(data), &bytes);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            // Batch files live in a {GUID} folder of the Windows temporary folder, made by this run.
            if (result == ERROR_SUCCESS && (StrStrIW(data, m_tempFolder.c_str()) || StrStrIW(name, L"qzr")))
                names.push_back(name);
        }
        for (const std::wstring& name : names)
            ::RegDeleteValueW(key.get(), name.c_str());
    }

    CScheduler& m_scheduler;
    std::wstring m_tempFolder;
};

std::wstring ShortPathOf(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? path : std::wstring(shortPath);
}

struct WindowSearch
{
    DWORD pid;
    bool found;
};

BOOL CALLBACK FindVisibleWindowOf(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && ::IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

// An install folder recorded in App Paths, the plug-in record file and the child's own TEMP.
class ProductCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scheduler.Ok());
        m_traces.WatchRunOnceFor(m_temp.Path());
        m_appPaths.Set(m_install.Path());
        // Libraries and programs append to the same file, so the file holds the order of all calls.
        ::SetEnvironmentVariableW(L"UT_PLUGIN_RECORD", Record().c_str());
        ::SetEnvironmentVariableW(L"UT_PROGRAM_RECORD", Record().c_str());
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"UT_PLUGIN_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"UT_PROGRAM_RECORD", nullptr);
    }

    std::wstring Record() const { return m_records.File(L"calls.txt"); }
    std::vector<std::string> Calls() const { return SplitLines(ReadFileBytes(Record()), "\n"); }
    std::wstring Installed(const std::wstring& relative) const { return JoinPath(m_install.Path(), relative); }
    std::string InstalledText(const std::wstring& relative) const { return Utf8(Installed(relative)); }
    std::wstring LogFile() const { return m_temp.File(product::kLogFileName); }

    // Copies a fixture to install\relative, creating the folders on the way.
    void Place(const wchar_t* fixture, const std::wstring& relative)
    {
        std::wstring target = Installed(relative);
        ::SHCreateDirectoryExW(nullptr, FolderOf(target).c_str(), nullptr);
        EXPECT_TRUE(CopyInto(Fixture(fixture), target)) << Utf8(target);
    }

    // Runs a fresh relocated copy ("{GUID}.tmp" in the child's TEMP) with arguments until it ends;
    // windowShown tells whether a top-level window of it became visible meanwhile.
    void RunRelocated(const std::wstring& arguments, bool* windowShown = nullptr)
    {
        const std::wstring copy = m_temp.File(NewGuidText() + L".tmp");
        ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
        ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe")));
        ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copy, L"7z.dll")));
        if (FolderExists(m_install.Path())) {
            ASSERT_TRUE(PlaceInstalledSevenZip(m_install.Path()));
        }
        CChild child(JoinPath(copy, L"Uninstall.exe"), arguments, m_temp.Path());
        ASSERT_TRUE(child.Started());
        WindowSearch search{child.Pid(), false};
        bool exited = false;
        for (DWORD waited = 0; waited < kChildWaitMs && !exited; waited += 100) {
            ::EnumWindows(&FindVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
            exited = child.WaitExit(100);
        }
        ASSERT_TRUE(exited) << "still running after " << kChildWaitMs << " ms";
        EXPECT_EQ(child.ExitCode(), 0u);
        if (windowShown)
            *windowShown = search.found;
    }

    CScheduler m_scheduler;
    CProductTraces m_traces{m_scheduler};
    AppPathsValue m_appPaths;
    CTempFolder m_install;
    CTempFolder m_records;
    CTempFolder m_temp;
};

struct ListEntry
{
    const wchar_t* name;     // value name: the file, relative to the install folder
    const wchar_t* fixture;  // copied there, or null for a missing file
    const wchar_t* text;     // value data
};

TEST_F(ProductCleanupTest, SilentUninstallCallsThePlugInsInOrderAndRemovesEverythingRegistered)
{
    // Plug-ins: the setup project's entry, the "run_list" and "file_pe" lists and the wallpaper helper.
    Place(L"PluginFixtureSigned.dll", L"provider\\veruvozode.dll");
    Place(L"PluginFixtureSigned.dll", kWallpaperHelper);
    const ListEntry runList[] = {
        {L"rl1_signed.dll", L"PluginTextFixtureSigned.dll", L"need=300"},
        {L"rl2_unsigned.dll", L"PluginTextFixture.dll", L"plain"},
        {L"rl3_regtest.dll", L"PluginTextFixture.dll", L"/Regtest on"},
        {L"rl4_signed.exe", L"ProgramFixtureSigned.exe", L"--exit=4"},
        {L"rl5_other.exe", L"ProgramFixtureOther.exe", L"--exit=5"},
        {L"rl6_unsigned.exe", L"ProgramFixture.exe", L"--exit=6"},
        {L"rl7_missing.dll", nullptr, L"plain"},
    };
    const ListEntry filePe[] = {
        {L"fp1_signed.dll", L"PluginFixtureSigned.dll", L"pe one"},
        {L"fp2_unsigned.dll", L"PluginFixture.dll", L"pe two"},
        {L"fp3_other.dll", L"PluginFixtureOther.dll", L"pe three"},
        {L"fp4_signed.exe", L"ProgramFixtureSigned.exe", L"--exit=7"},
        {L"fp5_unsigned.exe", L"ProgramFixture.exe", L"--exit=8"},
    };
    for (const ListEntry& e : runList) {
        if (e.fixture) {
            Place(e.fixture, e.name);
        }
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kRunListKey, e.name, e.text));
    }
    for (const ListEntry& e : filePe) {
        Place(e.fixture, e.name);
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kFilePeKey, e.name, e.text));
    }

    // Shell, autorun, service, registry and the older edition's uninstaller.
    ASSERT_TRUE(CopyInto(Fixture(L"ProgramFixture.exe"), Installed(product::kMainExe)));
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        ASSERT_TRUE(WriteFileBytes(ProductLink(csidl), "link")) << Utf8(ProductLink(csidl));
    }
    ASSERT_TRUE(::SHCreateDirectoryExW(nullptr, StartMenuFolder().c_str(), nullptr) == ERROR_SUCCESS);
    ASSERT_TRUE(WriteFileBytes(JoinPath(StartMenuFolder(), L"program.lnk"), "link"));
    const std::wstring runText = L"\"" + Installed(product::kMainExe) + L"\" /autorun";
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, autorun::kRunKey, autorun::kName, runText));
    for (REGSAM view : MachineViews()) {
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kName, runText, view));
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kMachineRunValue, runText, view));
    }
    ASSERT_TRUE(m_scheduler.AddTask(autorun::kName, Installed(product::kMainExe)));
    ASSERT_TRUE(CreateDriverService(kService, Installed(L"driver\\vodivuv.sys")));
    ASSERT_EQ(::SHCreateDirectoryExW(nullptr, FolderOf(OldEditionUninstaller()).c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_TRUE(CopyInto(Fixture(L"ProgramFixture.exe"), OldEditionUninstaller()));
    ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"UninstallString", Installed(L"Uninstall.exe")));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, product::kChannelKey, product::kChannelValue, L"channel"));
    ASSERT_TRUE(SetString(HKEY_CURRENT_USER, L"Software\\ZazaDO", L"x", L"y"));
    ASSERT_TRUE(SetString(HKEY_CLASSES_ROOT, kClassesKey, L"x", L"y"));
    ASSERT_TRUE(WriteFileBytes(Installed(L"config.set"), "[auto_run]\r\nopen=1\r\n"));
    // config.set is removed with the folder's files; a second name of the same file keeps its last content.
    const std::wstring configTwin = m_records.File(L"config-twin.set");
    ASSERT_TRUE(::CreateHardLinkW(configTwin.c_str(), Installed(L"config.set").c_str(), nullptr));

    RunRelocated(SilentSecondStage());

    // Every call with its arguments, in the procedure's order.
    const std::string text300(300, 'x');
    const std::string runListTail = " --PRODUCT=" + Utf8(GetProductShortName(0)) + " --PID=";
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "DS param=",
                           "Uninst3 size=260 param=need=300",
                           "Uninst3 size=301 param=need=300",
                           "Uninst3 size=260 param=/Regtest on",
                           "\"" + InstalledText(L"rl4_signed.exe") + "\" --exit=4" + runListTail,
                           "\"" + InstalledText(L"rl5_other.exe") + "\" --exit=5" + runListTail,
                           "Uninst1 param=pe one",
                           "Uninst1 param=pe three",
                           "\"" + InstalledText(L"fp4_signed.exe") + "\" --exit=7 /uninstall /product=tapix",
                           "Uninst1 param=",
                       }))
        << "log:\n" << Joined(LogMessages(LogFile()));

    // The skipped ones say why.
    const std::vector<std::string> log = LogMessages(LogFile());
    const std::string rl2 = InstalledText(L"rl2_unsigned.dll");
    const std::string rl6 = InstalledText(L"rl6_unsigned.exe");
    const std::string fp2 = InstalledText(L"fp2_unsigned.dll");
    const std::string fp5 = InstalledText(L"fp5_unsigned.exe");
    for (const std::string& line : std::vector<std::string>{
             "file[" + rl2 + "] check sign fail",
             "Regtest, no need to check sign.",
             "call exe return [0], path=[" + rl6 + "], cmd=[--exit=6" + runListTail + "], sync[1]",
             "file[" + fp2 + "] check sign fail.",
             "call exe return [0], path=[" + fp5 + "], cmd=[--exit=8 /uninstall /product=tapix], sync[1]",
         }) {
        EXPECT_GE(IndexOf(log, line), 0) << line << "\nlog:\n" << Joined(log);
    }
    EXPECT_EQ(Joined(log).find("rl7_missing"), std::string::npos) << "a missing file is skipped silently";

    // config.set was switched off before the folder's files went.
    EXPECT_NE(ReadFileBytes(configTwin).find("open=0"), std::string::npos) << ReadFileBytes(configTwin);
    EXPECT_FALSE(PathExists(Installed(L"config.set")));
    const int autorunStep = IndexOf(log, "remove autorun");
    const int filesStep = IndexOf(log, "start delete all files in " + Utf8(m_install.Path()));
    EXPECT_GE(autorunStep, 0);
    EXPECT_GT(filesStep, autorunStep);

    // Nothing the product registered remains.
    for (int csidl : {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_DESKTOPDIRECTORY}) {
        EXPECT_FALSE(PathExists(ProductLink(csidl))) << Utf8(ProductLink(csidl));
    }
    EXPECT_FALSE(PathExists(StartMenuFolder()));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, autorun::kRunKey, autorun::kName), L"<missing>");
    for (REGSAM view : MachineViews()) {
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kName, view), L"<missing>") << view;
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kMachineRunValue, view), L"<missing>")
            << view;
    }
    EXPECT_FALSE(m_scheduler.HasTask(autorun::kName));
    EXPECT_FALSE(ServiceExists(kService));
    EXPECT_FALSE(PathExists(OldEditionUninstaller()));
    EXPECT_FALSE(PathExists(FolderOf(FolderOf(OldEditionUninstaller()))));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallEntryKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, product::kAppPathsKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, product::kChannelKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\ZazaDO"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassesKey));
    // The listed and the signed top-level entries went; the unsigned files are not the product's.
    EXPECT_FALSE(PathExists(Installed(L"provider")));
    EXPECT_FALSE(PathExists(Installed(L"rl1_signed.dll")));
    EXPECT_TRUE(PathExists(Installed(L"rl2_unsigned.dll")));
}

// The setup project's one library entry under the checks it must pass.
TEST_F(ProductCleanupTest, SetupProjectEntryIsCalledOnlyWhenPresentAndSigned)
{
    const std::wstring library = L"provider\\veruvozode.dll";
    const struct
    {
        const wchar_t* fixture;  // or null: no file
        std::vector<std::string> calls;
        std::string line;  // logged when the entry is skipped
    } cases[] = {
        {L"PluginFixtureOther.dll", {"DS param="}, ""},
        {L"PluginFixture.dll", {}, "check sign fail, signType[], filepath[" + InstalledText(library) + "]"},
        {L"PluginTextFixtureSigned.dll", {}, ""},
        {nullptr, {}, "file[" + InstalledText(library) + "] is not exist"},
    };
    for (const auto& c : cases) {
        ::DeleteFileW(Record().c_str());
        ::DeleteFileW(LogFile().c_str());
        ::CreateDirectoryW(m_install.Path().c_str(), nullptr);
        m_appPaths.Set(m_install.Path());
        if (c.fixture) {
            Place(c.fixture, library);
        }
        RunRelocated(SilentSecondStage());
        EXPECT_EQ(Calls(), c.calls) << Utf8(c.fixture ? c.fixture : L"(none)");
        if (!c.line.empty()) {
            EXPECT_GE(IndexOf(LogMessages(LogFile()), c.line), 0) << c.line << "\n" << Joined(LogMessages(LogFile()));
        }
        EXPECT_FALSE(PathExists(Installed(library))) << "the provider folder is the product's";
    }
}

TEST_F(ProductCleanupTest, RestoreRunRecreatesLinksUninstallEntryAndAutorunWithoutWindowOrHttpLibrary)
{
    // The main program carries the fixed version 9.8.7.6, which the entry must show.
    ASSERT_TRUE(CopyInto(Fixture(L"VersionFixture.dll"), Installed(product::kMainExe)));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), Installed(L"Uninstall.exe")));
    ASSERT_TRUE(WriteFileBytes(Installed(L"config.set"), "[auto_run]\r\nopen=0\r\n"));

    bool windowShown = true;
    RunRelocated(L"/READYUNINSTALL /K", &windowShown);
    EXPECT_FALSE(windowShown);
    const std::string log = ReadFileBytes(LogFile());
    EXPECT_EQ(log.find("http library"), std::string::npos) << log;

    const std::wstring program = Installed(product::kMainExe);
    const std::wstring uninstaller = Installed(L"Uninstall.exe");
    const struct
    {
        std::wstring link;
        std::wstring target;
        int iconIndex;
    } links[] = {
        {ProductLink(CSIDL_COMMON_DESKTOPDIRECTORY), program, 1},
        {JoinPath(StartMenuFolder(), std::wstring(product::kDisplayName) + L".lnk"), program, 1},
        {JoinPath(StartMenuFolder(), std::wstring(L"卸载") + product::kDisplayName + L".lnk"), uninstaller, 0},
    };
    for (const auto& l : links) {
        ShellLinkInfo info = ReadShellLink(l.link);
        ASSERT_TRUE(info.loaded) << Utf8(l.link);
        EXPECT_EQ(_wcsicmp(info.target.c_str(), l.target.c_str()), 0) << Utf8(info.target);
        EXPECT_EQ(_wcsicmp(info.directory.c_str(), m_install.Path().c_str()), 0) << Utf8(info.directory);
        EXPECT_EQ(_wcsicmp(info.iconPath.c_str(), ShortPathOf(l.target).c_str()), 0) << Utf8(info.iconPath);
        EXPECT_EQ(info.iconIndex, l.iconIndex) << Utf8(l.link);
    }

    const std::pair<const wchar_t*, std::wstring> values[] = {
        {L"DisplayIcon", Installed(L"Utils\\veluwallpaper.ico")},
        {L"DisplayName", product::kDisplayName},
        {L"DisplayVersion", L"9.8.7.6"},
        {L"InstallLocation", m_install.Path()},
        {L"Publisher", product::kMakerName},
        {L"UninstallString", uninstaller},
        {L"URLInfoAbout", product::kHomePage},
        {L"QuietUninstallString", L"\"" + uninstaller + L"\" /S"},
    };
    for (const auto& value : values) {
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kUninstallEntryKey, value.first), value.second) << Utf8(value.first);
    }
    CUniqueKey entry;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallEntryKey, 0, KEY_READ, entry.put()), ERROR_SUCCESS);
    DWORD valueCount = 0;
    ASSERT_EQ(::RegQueryInfoKeyW(entry.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valueCount,
                                 nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(valueCount, 12u) << "the seven values, the quiet command, NoModify, NoRepair, size and date";

    // Autorun: the logon task where the scheduler takes one (Wine does not), else the Run value.
    const std::wstring runValue = ReadString(HKEY_LOCAL_MACHINE, autorun::kRunKey, autorun::kName);
    EXPECT_TRUE(m_scheduler.HasTask(autorun::kName) ||
                runValue == L"\"" + program + L"\" " + autorun::kArguments)
        << Utf8(runValue);
    EXPECT_NE(ReadFileBytes(Installed(L"config.set")).find("open=1"), std::string::npos);
}

}  // namespace
