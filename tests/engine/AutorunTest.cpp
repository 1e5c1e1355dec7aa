/*
 * Tests for the autorun engine. RemoveAutorunIn must clear Run values and switch off auto_run in
 * config.set. DeleteMachineRunValue is checked in both WoW64 views, along with SetRunValue's write
 * rules, DeleteScheduledTask against the real Task Scheduler, KeepExistingTask against a fake
 * folder, and FormatTriggerDelay. AddAutorun is run with the logon-task creator replaced through
 * SetLogonTaskFunction. Registry tests pass CScratchRoots subkeys of HKEY_CURRENT_USER as the user
 * and machine roots, or use a CRegistrySandbox when the code must see the real root handles.
 * Results are checked in the registry, in files under m_root and in the captured log.
 */
#include "engine/Autorun.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlwapi.h>
#include <taskschd.h>

#include <string>

#include "FakeTaskScheduler.h"
#include "RemovalTestSupport.h"
#include "TestSupport.h"
#include "app/ComPtr.h"
#include "app/Handles.h"
#include "config/SystemInfo.h"

namespace {

// Class and interface ids used to create ITaskService by hand and to query an action for
// IExecAction.
const CLSID kClsidTaskScheduler = {0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
const IID kIidTaskService = {0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
const IID kIidExecAction = {0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};

// This path is opened relative to whichever root is passed, so under a scratch root it is a subkey
// of that scratch key.
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Creates the Run key if it is missing. The view flag selects KEY_WOW64_32KEY or KEY_WOW64_64KEY.
// The size is in bytes and includes the terminator, so "x" is written as 4 bytes.
bool SetString(HKEY root, const std::wstring& name, const std::wstring& text, REGSAM view = 0)
{
    CUniqueKey key;
    if (::RegCreateKeyExW(root, kRunKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Returns false both when the Run key is missing and when the value is missing. The null data
// pointers only test whether the value exists.
bool HasValue(HKEY root, const std::wstring& name, REGSAM view = 0)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, kRunKey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS)
        return false;
    return ::RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The zeroed buffer and a byte limit one wchar_t short keep the result null-terminated. Any
// failure returns the "<missing>" marker, which tests compare against.
std::wstring ReadString(HKEY root, const std::wstring& name)
{
    wchar_t text[512] = {};
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    if (::SHGetValueW(root, kRunKey.c_str(), name.c_str(), &type, text, &bytes) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

class AutorunTest : public RemovalTest
{
};

// Two scratch keys standing in for HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Unlike the registry
// sandbox they leave COM's class registrations reachable, so the scheduler works.
class CScratchRoots
{
public:
    // A GUID-named key keeps runs from colliding. If creation fails, the handle stays empty, which
    // tests check through User() and Machine().
    CScratchRoots() : m_path(L"Software\\UninstallerTests\\" + NewGuidText())
    {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\user").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          m_user.put(), nullptr);
        ::RegCreateKeyExW(HKEY_CURRENT_USER, (m_path + L"\\machine").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, m_machine.put(), nullptr);
    }
    // Closes both handles, then deletes the whole scratch tree with its subkeys.
    ~CScratchRoots()
    {
        m_user.reset();
        m_machine.reset();
        ::SHDeleteKeyW(HKEY_CURRENT_USER, m_path.c_str());
    }
    CScratchRoots(const CScratchRoots&) = delete;
    CScratchRoots& operator=(const CScratchRoots&) = delete;

    HKEY User() const { return m_user.get(); }
    HKEY Machine() const { return m_machine.get(); }

private:
    std::wstring m_path;
    CUniqueKey m_user;
    CUniqueKey m_machine;
};

TEST_F(AutorunTest, RemoveAutorunClearsRunValuesAndWritesTheSwitchIntoANewIni)
{
    CScratchRoots roots;
    ASSERT_TRUE(roots.User() && roots.Machine());
    ASSERT_TRUE(SetString(roots.User(), L"ZazaDO", L"\"C:\\p\\zazado.exe\" /autorun --from=task"));
    // Value names ignore case: "ZazaDO" and "zazado" are one machine value.
    ASSERT_TRUE(SetString(roots.Machine(), L"ZazaDO", L"x"));
    ASSERT_TRUE(SetString(roots.Machine(), L"Other", L"x"));
    ASSERT_TRUE(SetString(roots.User(), L"Other", L"x"));

    // The machine value is removed even though it was written as "ZazaDO" while the user value has
    // the full command line. The values named Other must survive.
    RemoveAutorunIn(m_root.Path(), roots.User(), roots.Machine(), true);

    // config.set did not exist beforehand, so it is created holding only the auto_run section with
    // CRLF line ends.
    EXPECT_EQ("[auto_run]\r\nopen=0\r\n", ReadFileBytes(m_root.File(L"config.set")));
    EXPECT_FALSE(HasValue(roots.User(), L"ZazaDO"));
    EXPECT_FALSE(HasValue(roots.Machine(), L"ZazaDO"));
    EXPECT_TRUE(HasValue(roots.Machine(), L"Other"));
    EXPECT_TRUE(HasValue(roots.User(), L"Other"));
    EXPECT_TRUE(Logged(L"Delete AutoRun Registry, ret = 1")) << LogText();
    EXPECT_TRUE(Logged(L"Delete AutoRun Task Schedule, ret = 1")) << LogText();
}

TEST_F(AutorunTest, RemoveAutorunTurnsTheSwitchOffInAnExistingIniAndKeepsTheRest)
{
    // The sandbox lets the real root handles be passed without touching the machine's registry.
    CRegistrySandbox sandbox;
    // An existing ini has its switch edited in place, and its other sections are kept.
    ASSERT_TRUE(WriteFileBytes(m_root.File(L"config.set"), "[main]\r\nlang=cn\r\n[auto_run]\r\nopen=1\r\n"));

    RemoveAutorunIn(m_root.Path(), HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, true);

    wchar_t value[16] = {};
    ::GetPrivateProfileStringW(L"auto_run", L"open", L"", value, 16, m_root.File(L"config.set").c_str());
    EXPECT_STREQ(L"0", value);
    ::GetPrivateProfileStringW(L"main", L"lang", L"", value, 16, m_root.File(L"config.set").c_str());
    EXPECT_STREQ(L"cn", value);
}

// Against the real machine key: only a WoW64 prefix has two views to tell apart.
TEST_F(AutorunTest, MachineRunValueGoesFromBothViewsOnlyWhenAsked)
{
    if (!IsWindows64Bit()) {
        GTEST_SKIP() << "one registry view on 32-bit Windows";
    }
    // A GUID-based name keeps this value in the real machine Run key apart from existing entries.
    const std::wstring name = L"UninstallerTests" + NewGuidText();
    // Runs with false first and then true, rewriting both views each time. With false only the
    // 32-bit view loses the value; with true both views do.
    for (bool bothViews : {false, true}) {
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, name, L"32", KEY_WOW64_32KEY));
        ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, name, L"64", KEY_WOW64_64KEY));

        DeleteMachineRunValue(HKEY_LOCAL_MACHINE, name.c_str(), bothViews);

        EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, name, KEY_WOW64_32KEY)) << bothViews;
        EXPECT_EQ(!bothViews, HasValue(HKEY_LOCAL_MACHINE, name, KEY_WOW64_64KEY)) << bothViews;
    }
    // Removes any value left in the 64-bit view, for example after a failed expectation.
    CUniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.put()) ==
        ERROR_SUCCESS) {
        ::RegDeleteValueW(key.get(), name.c_str());
    }
}

TEST_F(AutorunTest, SetRunValueNeedsTheKeyWritesOnceAndIgnoresCase)
{
    CRegistrySandbox sandbox;
    // Under the sandbox, HKEY_LOCAL_MACHINE has no Run key yet. SetRunValue returns 0 and does not
    // create the key.
    EXPECT_EQ(0, SetRunValue(L"ZazaDO", L"\"C:\\a b\\zazado.exe\"", autorun::kArguments, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"<missing>", ReadString(HKEY_LOCAL_MACHINE, L"ZazaDO"));

    // Writing Other creates the Run key. The value is then written as the path, a space and
    // autorun::kArguments.
    ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, L"Other", L"x"));
    EXPECT_EQ(1, SetRunValue(L"ZazaDO", L"\"C:\\a b\\zazado.exe\"", autorun::kArguments, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"\"C:\\a b\\zazado.exe\" /autorun --from=task", ReadString(HKEY_LOCAL_MACHINE, L"ZazaDO"));

    // Same text in other case: left untouched.
    ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, L"ZazaDO", L"\"C:\\A B\\ZAZADO.EXE\" /AUTORUN --FROM=TASK"));
    EXPECT_EQ(1, SetRunValue(L"ZazaDO", L"\"C:\\a b\\zazado.exe\"", autorun::kArguments, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"\"C:\\A B\\ZAZADO.EXE\" /AUTORUN --FROM=TASK", ReadString(HKEY_LOCAL_MACHINE, L"ZazaDO"));

    // A different program is replaced.
    EXPECT_EQ(1, SetRunValue(L"ZazaDO", L"\"D:\\zazado.exe\"", autorun::kArguments, HKEY_LOCAL_MACHINE));
    EXPECT_EQ(L"\"D:\\zazado.exe\" /autorun --from=task", ReadString(HKEY_LOCAL_MACHINE, L"ZazaDO"));
}

// Registers a task with a time trigger (Wine lacks logon triggers) in the scheduler's root folder.
// The local scheduler's root folder.
void OpenSchedulerRoot(CComPtrT<ITaskService>& service, CComPtrT<ITaskFolder>& root)
{
    // Connect with four empty VARIANTs connects to the local scheduler as the current user. A
    // failing ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_HRESULT_SUCCEEDED(::CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidTaskService,
                                                service.put_void()));
    CVariant a, b, c, d;
    ASSERT_HRESULT_SUCCEEDED(service->Connect(a.get(), b.get(), c.get(), d.get()));
    CComBstr rootPath(L"\\");
    ASSERT_HRESULT_SUCCEEDED(service->GetFolder(rootPath.get(), root.put()));
}

// Builds a definition with one exec action that runs notepad and registers it in the root folder
// with the interactive token. TASK_CREATE_OR_UPDATE lets a name that is already registered be
// replaced. The result of put_Path is not checked.
bool RegisterTestTask(ITaskFolder* root, ITaskService* service, const std::wstring& name)
{
    CComPtrT<ITaskDefinition> definition;
    if (FAILED(service->NewTask(0, definition.put())))
        return false;
    CComPtrT<IActionCollection> actions;
    CComPtrT<IAction> action;
    if (FAILED(definition->get_Actions(actions.put())) || FAILED(actions->Create(TASK_ACTION_EXEC, action.put())))
        return false;
    CComPtrT<IExecAction> exec;
    if (FAILED(action.As(kIidExecAction, exec)))
        return false;
    CComBstr path(L"C:\\windows\\notepad.exe");
    exec->put_Path(path.get());
    CComBstr taskName(name.c_str());
    CVariant user, password, sddl;
    CComPtrT<IRegisteredTask> task;
    return SUCCEEDED(root->RegisterTaskDefinition(taskName.get(), definition.get(), TASK_CREATE_OR_UPDATE, user.get(),
                                                  password.get(), TASK_LOGON_INTERACTIVE_TOKEN, sddl.get(),
                                                  task.put()));
}

TEST_F(AutorunTest, DeleteScheduledTaskRemovesAnExistingTaskAndAcceptsAMissingOne)
{
    CComPtrT<ITaskService> service;
    CComPtrT<ITaskFolder> root;
    ASSERT_NO_FATAL_FAILURE(OpenSchedulerRoot(service, root));

    const std::wstring name = L"UninstallerTests" + NewGuidText();
    ASSERT_TRUE(RegisterTestTask(root.get(), service.get(), name));
    CComBstr taskName(name.c_str());
    CComPtrT<IRegisteredTask> task;
    ASSERT_HRESULT_SUCCEEDED(root->GetTask(taskName.get(), task.put()));
    // Releases the task found here so the same pointer can be filled again by the later GetTask.
    task.reset();

    EXPECT_EQ(1, DeleteScheduledTask(name.c_str()));
    EXPECT_HRESULT_FAILED(root->GetTask(taskName.get(), task.put()));

    // Deleting a task that no longer exists still reports 1.
    EXPECT_EQ(1, DeleteScheduledTask(name.c_str()));
}

// An existing task is kept only when its first action runs a program; a disabled one is enabled.
TEST(KeepExistingTaskTest, KeepsAndEnablesOnlyAnExistingProgramTask)
{
    // Each row sets the fake folder's task and the expected outcome. A missing task, a COM-handler
    // first action and a failing actions call are not kept. A disabled exec task is kept and
    // enabled once, and an enabled one is kept with no enable call.
    const struct
    {
        bool exists;
        HRESULT actionsResult;
        TASK_ACTION_TYPE firstAction;
        VARIANT_BOOL enabled;
        bool kept;
        int enableCalls;
    } cases[] = {
        {false, S_OK, TASK_ACTION_EXEC, VARIANT_FALSE, false, 0},
        {true, S_OK, TASK_ACTION_EXEC, VARIANT_FALSE, true, 1},
        {true, S_OK, TASK_ACTION_EXEC, VARIANT_TRUE, true, 0},
        {true, S_OK, TASK_ACTION_COM_HANDLER, VARIANT_FALSE, false, 0},
        {true, E_INVALIDARG, TASK_ACTION_EXEC, VARIANT_FALSE, false, 0},
    };
    for (const auto& c : cases) {
        FakeTaskState state;
        state.exists = c.exists;
        state.actionsResult = c.actionsResult;
        state.firstAction = c.firstAction;
        state.enabled = c.enabled;
        CFakeTaskFolder folder(state);
        EXPECT_EQ(KeepExistingTask(&folder, L"ZazaDO"), c.kept) << c.exists << " " << c.firstAction;
        EXPECT_EQ(state.askedName, L"ZazaDO");
        EXPECT_EQ(state.enableCalls, c.enableCalls);
        if (c.kept) {
            EXPECT_EQ(state.enabled, VARIANT_TRUE);
        }
    }
    // A null folder is refused.
    EXPECT_FALSE(KeepExistingTask(nullptr, L"ZazaDO"));
}

TEST(TriggerDelayTest, MinutesAndSeconds)
{
    const struct {
        int seconds;
        const wchar_t* text;
    } cases[] = {{60, L"PT1M0S"}, {90, L"PT1M30S"}, {0, L"PT0M0S"}, {59, L"PT0M59S"}, {3661, L"PT61M1S"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, FormatTriggerDelay(c.seconds)) << c.seconds;
    }
}

// What AddAutorun handed to the logon-task creator.
struct TaskCall
{
    int calls = 0;
    std::wstring name, path, directory, arguments, description;
    int delay = -1;
};
// The creator is a plain function pointer, so its captured arguments and its return value pass
// through these globals, which SetUp resets.
TaskCall g_taskCall;
int g_taskResult = 0;

int FakeLogonTask(const wchar_t* name, const wchar_t* path, const wchar_t* directory, const wchar_t* arguments,
                  const wchar_t* description, int delay)
{
    ++g_taskCall.calls;
    g_taskCall.name = name ? name : L"<null>";
    g_taskCall.path = path ? path : L"<null>";
    g_taskCall.directory = directory ? directory : L"<null>";
    g_taskCall.arguments = arguments ? arguments : L"<null>";
    g_taskCall.description = description ? description : L"<null>";
    g_taskCall.delay = delay;
    return g_taskResult;
}

class AddAutorunTest : public AutorunTest
{
protected:
    // Installs the fake and keeps the previous creator so TearDown can restore it. Writing Other
    // makes sure the machine scratch root has a Run key for the fallback write.
    void SetUp() override
    {
        AutorunTest::SetUp();
        g_taskCall = TaskCall();
        m_previous = SetLogonTaskFunction(&FakeLogonTask);
        ASSERT_TRUE(SetString(m_roots.Machine(), L"Other", L"x"));
    }
    void TearDown() override
    {
        SetLogonTaskFunction(m_previous);
        AutorunTest::TearDown();
    }

    CScratchRoots m_roots;
    LogonTaskFunction m_previous = nullptr;
};

TEST_F(AddAutorunTest, RegistersTheLogonTaskWithOneQuotedPathAndDefaults)
{
    g_taskResult = 1;
    // Both the unquoted and the already quoted path must reach the creator wrapped in exactly one
    // pair of quotes.
    for (const wchar_t* path : {L"C:\\a b\\zazado.exe", L"\"C:\\a b\\zazado.exe\""}) {
        g_taskCall = TaskCall();
        EXPECT_EQ(1, AddAutorun(path, nullptr, nullptr, 90, m_roots.Machine()));
        EXPECT_EQ(1, g_taskCall.calls);
        EXPECT_EQ(L"\"C:\\a b\\zazado.exe\"", g_taskCall.path);
        EXPECT_EQ(L"ZazaDO", g_taskCall.name);
        // A null name, description and directory become "ZazaDO", the default description and an
        // empty directory string.
        EXPECT_EQ(L"", g_taskCall.directory);
        EXPECT_EQ(L"/autorun --from=task", g_taskCall.arguments);
        EXPECT_EQ(L"Starts veluwp when a user logs on.", g_taskCall.description);
        EXPECT_EQ(90, g_taskCall.delay);
        EXPECT_TRUE(Logged(std::wstring(L"Add auto run task schedule success, ") + path)) << LogText();
    }
    // When the creator returns 1, no Run value is written.
    EXPECT_FALSE(HasValue(m_roots.Machine(), L"ZazaDO"));

    g_taskCall = TaskCall();
    // A name and description that are given are passed through unchanged.
    EXPECT_EQ(1, AddAutorun(L"C:\\z.exe", L"Mine", L"my text", 60, m_roots.Machine()));
    EXPECT_EQ(L"Mine", g_taskCall.name);
    EXPECT_EQ(L"my text", g_taskCall.description);
}

TEST_F(AddAutorunTest, FallsBackToTheRunValueAndLeavesAnEqualValueAlone)
{
    // The creator returns 0, so AddAutorun falls back to writing the Run value and still returns
    // 1.
    g_taskResult = 0;
    EXPECT_EQ(1, AddAutorun(L"\"C:\\a b\\zazado.exe\"", nullptr, nullptr, 60, m_roots.Machine()));
    EXPECT_EQ(1, g_taskCall.calls);
    EXPECT_EQ(L"\"C:\\a b\\zazado.exe\" /autorun --from=task", ReadString(m_roots.Machine(), L"ZazaDO"));
    EXPECT_TRUE(Logged(L"Add auto run register, \"C:\\a b\\zazado.exe\"")) << LogText();
    EXPECT_FALSE(Logged(L"Add auto run task schedule success"));

    // The same text in other case counts as equal and is not rewritten.
    ASSERT_TRUE(SetString(m_roots.Machine(), L"ZazaDO", L"\"C:\\A B\\ZAZADO.EXE\" /autorun --from=task"));
    EXPECT_EQ(1, AddAutorun(L"C:\\a b\\zazado.exe", nullptr, nullptr, 60, m_roots.Machine()));
    EXPECT_EQ(L"\"C:\\A B\\ZAZADO.EXE\" /autorun --from=task", ReadString(m_roots.Machine(), L"ZazaDO"));
}

TEST_F(AddAutorunTest, NullPathOrMissingRunKeyGivesZero)
{
    g_taskResult = 1;
    // A null path returns 0 before the creator is called.
    EXPECT_EQ(0, AddAutorun(nullptr, nullptr, nullptr, 60, m_roots.Machine()));
    EXPECT_EQ(0, g_taskCall.calls);

    g_taskResult = 0;
    // The empty scratch roots have no Run key, so the fallback write fails and 0 is returned,
    // though the register attempt is still logged.
    CScratchRoots empty;
    EXPECT_EQ(0, AddAutorun(L"C:\\zazado.exe", nullptr, nullptr, 60, empty.Machine()));
    EXPECT_TRUE(Logged(L"Add auto run register, C:\\zazado.exe"));
}

// With the real scheduler: either the logon task is registered, or (Wine: logon triggers are not
// implemented) nothing is left in the scheduler and the Run value is written instead.
TEST_F(AutorunTest, AddAutorunEndsWithTheTaskOrTheRunValue)
{
    CScratchRoots roots;
    ASSERT_TRUE(SetString(roots.Machine(), L"Other", L"x"));
    const std::wstring name = L"UninstallerTests" + NewGuidText();

    // The unique name is used both for the task and for the Run value, so either outcome can be
    // found below.
    EXPECT_EQ(1, AddAutorun(L"C:\\p\\zazado.exe", name.c_str(), nullptr, 60, roots.Machine()));

    CComPtrT<ITaskService> service;
    CComPtrT<ITaskFolder> root;
    ASSERT_NO_FATAL_FAILURE(OpenSchedulerRoot(service, root));
    CComBstr taskName(name.c_str());
    CComPtrT<IRegisteredTask> task;
    if (SUCCEEDED(root->GetTask(taskName.get(), task.put()))) {
        EXPECT_TRUE(Logged(L"Add auto run task schedule success, C:\\p\\zazado.exe")) << LogText();
        EXPECT_FALSE(HasValue(roots.Machine(), name));
        // Removes the registered task so the real scheduler keeps nothing from the test.
        root->DeleteTask(taskName.get(), 0);
    } else {
        EXPECT_TRUE(Logged(L"Add auto run register, C:\\p\\zazado.exe")) << LogText();
        EXPECT_EQ(L"\"C:\\p\\zazado.exe\" /autorun --from=task", ReadString(roots.Machine(), name));
    }
}

}  // namespace
