/*
 * Sets up and removes a program's start at logon. AddAutorun strips and re-adds quotes around the
 * path, asks g_logonTask (CreateLogonTask unless replaced) for a scheduled logon task, and writes
 * a Run value under the machine root only when that fails. RemoveAutorunIn clears the auto_run
 * switch in config.set, the Run values under both roots, the scheduled task and the machine value
 * in the 64-bit view. Each scheduler function opens its own COM scope, and user names are read
 * once per process.
 */
#include "engine/Autorun.h"

#include <objbase.h>
#include <shlwapi.h>
#include <taskschd.h>

#include <cwchar>

#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/SystemInfo.h"

namespace {

const CLSID kClsidTaskScheduler = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const IID kIidTaskService = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};

const IID kIidExecAction = {0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};
const IID kIidLogonTrigger = {0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};

// The logon trigger's interface, which the mingw headers lack.
struct ILogonTriggerDecl : public ITrigger
{
    // These follow ITrigger's own methods in the interface's vtable order; COM calls go by slot,
    // so reordering or inserting a method would call the wrong entry.
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};

constexpr DWORD kUserNameChars = 256;
constexpr const wchar_t* kTriggerId = L"Trigger1";
constexpr const wchar_t* kTaskGroup = L"BUILTIN\\Administrators";

constexpr DWORD kRunKeyAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr DWORD kRunValueBytes = 520;

// COM for the scheduler calls, balanced on every path.
class CComScope
{
public:
    // m_ok tracks CoInitialize alone, so only a successful call is balanced by CoUninitialize; the
    // security call's result is ignored.
    CComScope() : m_ok(SUCCEEDED(::CoInitialize(nullptr)))
    {
        if (m_ok)
            ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                   RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    }
    ~CComScope()
    {
        if (m_ok)
            ::CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

    bool Ok() const { return m_ok; }

private:
    bool m_ok;
};

// The local scheduler's root folder; false when the scheduler cannot be reached.
bool OpenRootFolder(CComPtrT<ITaskService>& service, CComPtrT<ITaskFolder>& root)
{
    if (FAILED(::CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidTaskService,
                                  service.put_void())))
        return false;
    CVariant server, user, domain, password;
    // Empty VARIANTs connect to the local machine as the current user.
    if (FAILED(service->Connect(server.get(), user.get(), domain.get(), password.get())))
        return false;
    CComBstr rootPath(L"\\");
    return SUCCEEDED(service->GetFolder(rootPath.get(), root.put()));
}

std::wstring ReadUserName()
{
    wchar_t name[kUserNameChars] = {};
    DWORD chars = kUserNameChars;
    if (!::GetUserNameW(name, &chars))
        return std::wstring();
    return name;
}

// The domain-qualified user name (NameSamCompatible), taken from secur32 at run time.
std::wstring ReadSamUserName()
{
    using UserNameExFunction = BOOLEAN(WINAPI*)(int format, LPWSTR name, PULONG chars);
    constexpr int kNameSamCompatible = 2;
    CUniqueModule secur32(::LoadLibraryW(L"secur32.dll"));
    if (!secur32)
        return std::wstring();
    auto function = reinterpret_cast<UserNameExFunction>(
        reinterpret_cast<void*>(::GetProcAddress(secur32.get(), "GetUserNameExW")));
    wchar_t name[kUserNameChars] = {};
    ULONG chars = kUserNameChars;
    if (!function || !function(kNameSamCompatible, name, &chars))
        return std::wstring();
    return name;
}

// Read on first use and kept for the process, an empty result included.
const std::wstring& UserName()
{
    static const std::wstring name = ReadUserName();
    return name;
}

const std::wstring& SamUserName()
{
    static const std::wstring name = ReadSamUserName();
    return name;
}

// Puts a string property through a BSTR owned for the call.
template <class T, class Setter>
HRESULT PutText(T* object, Setter setter, const std::wstring& text)
{
    CComBstr value(text.c_str());
    return (object->*setter)(value.get());
}

// The logon trigger and the program action are required; the other properties keep the
// scheduler's defaults when a setter fails.
bool FillLogonTask(ITaskDefinition* definition, const wchar_t* quotedPath, const wchar_t* workingDirectory,
                   const wchar_t* arguments, const wchar_t* description, int delaySeconds)
{
    CComPtrT<IRegistrationInfo> info;
    // Author and description are optional; a missing registration info object skips them.
    if (SUCCEEDED(definition->get_RegistrationInfo(info.put()))) {
        PutText(info.get(), &IRegistrationInfo::put_Author, UserName());
        PutText(info.get(), &IRegistrationInfo::put_Description, description ? description : L"");
    }

    CComPtrT<ITriggerCollection> triggers;
    CComPtrT<ITrigger> trigger;
    CComPtrT<ILogonTriggerDecl> logon;
    // The chain stops at the first failure, so each later call only runs on an object the earlier
    // one produced.
    if (FAILED(definition->get_Triggers(triggers.put())) || FAILED(triggers->Create(TASK_TRIGGER_LOGON, trigger.put())) ||
        FAILED(trigger.As(kIidLogonTrigger, logon)))
        return false;
    logon->put_Enabled(VARIANT_TRUE);
    PutText(logon.get(), &ILogonTriggerDecl::put_Id, kTriggerId);
    // Limits the trigger to the logon of the user named in domain-qualified form.
    PutText(logon.get(), &ILogonTriggerDecl::put_UserId, SamUserName());
    PutText(logon.get(), &ILogonTriggerDecl::put_Delay, FormatTriggerDelay(delaySeconds));

    CComPtrT<IActionCollection> actions;
    CComPtrT<IAction> action;
    CComPtrT<IExecAction> exec;
    if (FAILED(definition->get_Actions(actions.put())) || FAILED(actions->Create(TASK_ACTION_EXEC, action.put())) ||
        FAILED(action.As(kIidExecAction, exec)))
        return false;
    // quotedPath is put as given; AddAutorun passes it wrapped in quotes.
    PutText(exec.get(), &IExecAction::put_Path, quotedPath);
    PutText(exec.get(), &IExecAction::put_WorkingDirectory, workingDirectory ? workingDirectory : L"");
    PutText(exec.get(), &IExecAction::put_Arguments, arguments ? arguments : L"");

    CComPtrT<IPrincipal> principal;
    if (SUCCEEDED(definition->get_Principal(principal.put()))) {
        PutText(principal.get(), &IPrincipal::put_Id, UserName());
        PutText(principal.get(), &IPrincipal::put_GroupId, kTaskGroup);
        // The task runs with the highest privileges available to the user, under the built-in
        // Administrators group.
        principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST);
    }

    CComPtrT<ITaskSettings> settings;
    if (SUCCEEDED(definition->get_Settings(settings.put()))) {
        // Battery power neither blocks the start nor stops the task, and it is not
        // hard-terminated.
        settings->put_StopIfGoingOnBatteries(VARIANT_FALSE);
        settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE);
        settings->put_AllowHardTerminate(VARIANT_FALSE);
        // "PT0S" sets no execution time limit.
        PutText(settings.get(), &ITaskSettings::put_ExecutionTimeLimit, L"PT0S");
        CComPtrT<IIdleSettings> idle;
        if (SUCCEEDED(settings->get_IdleSettings(idle.put())))
            idle->put_StopOnIdleEnd(VARIANT_FALSE);
    }
    return true;
}

// The task creator AddAutorun calls; SetLogonTaskFunction swaps it, with null restoring
// CreateLogonTask.
LogonTaskFunction g_logonTask = &CreateLogonTask;

}  // namespace

void RemoveAutorun(const std::wstring& installFolder)
{
    RemoveAutorunIn(installFolder, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, IsWindows64Bit());
}

void RemoveAutorunIn(const std::wstring& installFolder, HKEY userRoot, HKEY machineRoot, bool is64BitSystem)
{
    // The config switch goes first and needs no COM or registry access, so later failures cannot
    // keep it from being written.
    DisableAutorunSwitch(installFolder);
    // DeleteRunValue always returns 1, so the logged value is fixed.
    Log(L"Delete AutoRun Registry, ret = %d", DeleteRunValue(autorun::kName, userRoot, machineRoot));
    Log(L"Delete AutoRun Task Schedule, ret = %d", DeleteScheduledTask(autorun::kName));
    // On a 64-bit system the machine value is also deleted from the 64-bit registry view.
    DeleteMachineRunValue(machineRoot, autorun::kMachineRunValue, is64BitSystem);
}

bool DisableAutorunSwitch(const std::wstring& installFolder)
{
    // A bare name would land in the Windows folder.
    if (installFolder.empty())
        return false;
    // Writes open=0 in the [auto_run] section of config.set in the install folder.
    std::wstring ini = JoinPath(installFolder, L"config.set");
    return ::WritePrivateProfileStringW(L"auto_run", L"open", L"0", ini.c_str()) != FALSE;
}

int DeleteRunValue(const wchar_t* name, HKEY userRoot, HKEY machineRoot)
{
    ::SHDeleteValueW(userRoot, autorun::kRunKey, name);
    ::SHDeleteValueW(machineRoot, autorun::kRunKey, name);
    return 1;
}

void DeleteMachineRunValue(HKEY machineRoot, const wchar_t* name, bool alsoNativeView)
{
    ::SHDeleteValueW(machineRoot, autorun::kRunKey, name);
    if (!alsoNativeView)
        return;
    CUniqueKey key;
    // KEY_WOW64_64KEY opens the 64-bit view explicitly, reaching the value even when the default
    // view of a 32-bit process is redirected.
    if (::RegOpenKeyExW(machineRoot, autorun::kRunKey, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.put()) ==
        ERROR_SUCCESS)
        ::RegDeleteValueW(key.get(), name);
}

int DeleteScheduledTask(const wchar_t* name)
{
    CComScope com;
    if (!com.Ok())
        return 0;
    CComPtrT<ITaskService> service;
    CComPtrT<ITaskFolder> root;
    if (!OpenRootFolder(service, root))
        return 0;
    CComBstr taskName(name);
    // The result is ignored, so 1 means the scheduler was reached, not that a task was deleted.
    root->DeleteTask(taskName.get(), 0);
    return 1;
}

int SetRunValue(const wchar_t* name, const wchar_t* quotedPath, const wchar_t* arguments, HKEY machineRoot)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(machineRoot, autorun::kRunKey, 0, kRunKeyAccess, key.put()) != ERROR_SUCCESS)
        return 0;
    // Quoted path, a space, then the arguments, as in "app.exe" /auto.
    std::wstring wanted = std::wstring(quotedPath) + L" " + arguments;

    wchar_t current[kRunValueBytes / sizeof(wchar_t)] = {};
    DWORD type = 0;
    // kRunValueBytes is 520 bytes, 260 characters; one character less is offered, so a read of up
    // to 259 characters always keeps a terminating zero.
    DWORD bytes = sizeof(current) - sizeof(wchar_t);
    // A missing value, a longer one or a non-string type counts as empty, so the value is then
    // written.
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(current), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        current[0] = L'\0';
    // Compared without case, so a value differing only in case is left as it is.
    if (_wcsicmp(current, wanted.c_str()) != 0)
        ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wanted.c_str()),
                         static_cast<DWORD>((wanted.size() + 1) * sizeof(wchar_t)));
    return 1;
}

std::wstring FormatTriggerDelay(int delaySeconds)
{
    wchar_t text[64] = {};
    // Minutes and seconds are split from the total: 90 gives "PT1M30S", 45 gives "PT0M45S".
    swprintf(text, 64, L"PT%dM%dS", delaySeconds / 60, delaySeconds % 60);
    return text;
}

bool KeepExistingTask(ITaskFolder* root, const wchar_t* name)
{
    CComPtrT<IRegisteredTask> task;
    CComBstr taskName(name);
    if (!root || FAILED(root->GetTask(taskName.get(), task.put())))
        return false;
    CComPtrT<ITaskDefinition> definition;
    CComPtrT<IActionCollection> actions;
    CComPtrT<IAction> first;
    TASK_ACTION_TYPE type = TASK_ACTION_SEND_EMAIL;
    // Scheduler collections count from 1, so item 1 is the first action; type starts at a non-exec
    // value so a failed read also returns false.
    if (FAILED(task->get_Definition(definition.put())) || FAILED(definition->get_Actions(actions.put())) ||
        FAILED(actions->get_Item(1, first.put())) || FAILED(first->get_Type(&type)) || type != TASK_ACTION_EXEC)
        return false;
    VARIANT_BOOL enabled = VARIANT_TRUE;
    // A disabled task is re-enabled; the task is kept without comparing its path, arguments or
    // trigger.
    if (SUCCEEDED(task->get_Enabled(&enabled)) && enabled == VARIANT_FALSE)
        task->put_Enabled(VARIANT_TRUE);
    return true;
}

int CreateLogonTask(const wchar_t* name, const wchar_t* quotedPath, const wchar_t* workingDirectory,
                    const wchar_t* arguments, const wchar_t* description, int delaySeconds)
{
    CComScope com;
    if (!com.Ok())
        return 0;
    CComPtrT<ITaskService> service;
    CComPtrT<ITaskFolder> root;
    if (!OpenRootFolder(service, root))
        return 0;
    CComBstr taskName(name);
    if (KeepExistingTask(root.get(), name))
        return 1;
    // Any other task of that name is deleted first, its result ignored.
    root->DeleteTask(taskName.get(), 0);

    CComPtrT<ITaskDefinition> definition;
    if (FAILED(service->NewTask(0, definition.put())) ||
        !FillLogonTask(definition.get(), quotedPath, workingDirectory, arguments, description, delaySeconds))
        return 0;

    CVariant user;
    user.get().vt = VT_BSTR;
    user.get().bstrVal = ::SysAllocString(UserName().c_str());
    CVariant password, sddl;
    CComPtrT<IRegisteredTask> registered;
    // Registered for the user from GetUserNameW with no password, using the interactive token, so
    // it runs in that user's logged-on session.
    return SUCCEEDED(root->RegisterTaskDefinition(taskName.get(), definition.get(), TASK_CREATE_OR_UPDATE, user.get(),
                                                  password.get(), TASK_LOGON_INTERACTIVE_TOKEN, sddl.get(),
                                                  registered.put()))
               ? 1
               : 0;
}

int AddAutorun(const wchar_t* path, const wchar_t* name, const wchar_t* description, int delaySeconds,
               HKEY machineRoot)
{
    if (!path)
        return 0;
    // One leading and one trailing quote are stripped and the path re-quoted, so app.exe and
    // "app.exe" both become "app.exe".
    std::wstring bare = path;
    if (!bare.empty() && bare.front() == L'"')
        bare.erase(0, 1);
    if (!bare.empty() && bare.back() == L'"')
        bare.pop_back();
    std::wstring quoted = L"\"" + bare + L"\"";
    const wchar_t* taskName = name ? name : autorun::kName;

    if (g_logonTask(taskName, quoted.c_str(), L"", autorun::kArguments,
                    description ? description : autorun::kDescription, delaySeconds)) {
        Log(L"Add auto run task schedule success, %s", path);
        return 1;
    }
    // Reached only when the task could not be made; the Run value goes under machineRoot and its
    // result is returned.
    int result = SetRunValue(taskName, quoted.c_str(), autorun::kArguments, machineRoot);
    Log(L"Add auto run register, %s", path);
    return result;
}

LogonTaskFunction SetLogonTaskFunction(LogonTaskFunction function)
{
    LogonTaskFunction previous = g_logonTask;
    // Returns the previous function so a caller can put it back.
    g_logonTask = function ? function : &CreateLogonTask;
    return previous;
}
