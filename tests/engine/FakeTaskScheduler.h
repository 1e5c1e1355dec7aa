/*
 * Chains in-memory ITaskFolder, IRegisteredTask, ITaskDefinition, IActionCollection and IAction
 * objects, each owning the next as a member. One CFakeTaskFolder therefore yields the whole path
 * from GetTask down to the first action's type. All of them read and write one FakeTaskState held
 * by reference. A test sets that state beforehand and inspects it afterwards: the name asked for,
 * the enabled flag and how often it was set. Calls off that path return E_NOTIMPL, and the state
 * must outlive the folder.
 */
#pragma once

// Task Scheduler objects that answer from a small state, for the paths Wine's scheduler cannot take
// (it does not list a task's actions, and enabling a registered task changes nothing there).
#include <windows.h>
#include <taskschd.h>

#include <string>

// What the fake scheduler holds: at most one task.
struct FakeTaskState
{
    // When false, GetTask fails with file-not-found and hands out no task.
    bool exists = false;
    // A failing value is returned by get_Item before the index is looked at.
    HRESULT actionsResult = S_OK;  // of IActionCollection::get_Item
    // Reported by the single action's get_Type.
    TASK_ACTION_TYPE firstAction = TASK_ACTION_EXEC;
    // Read by get_Enabled and overwritten by put_Enabled, which also increments enableCalls.
    // Writing the value it already holds is still counted.
    VARIANT_BOOL enabled = VARIANT_FALSE;
    int enableCalls = 0;
    // Set on every GetTask call, before the existence check; a null BSTR records an empty string.
    std::wstring askedName;
};

// IUnknown and IDispatch for objects that live on the test's stack.
template <class Interface>
class CFakeDispatch : public Interface
{
public:
    // Keeps a reference, so every object in the chain sees the same state.
    explicit CFakeDispatch(FakeTaskState& state) : m_state(state) {}
    virtual ~CFakeDispatch() = default;

    // Hands out this same object for IUnknown, IDispatch and the wrapped interface without
    // counting. Any other id fails with the out pointer cleared.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, __uuidof(Interface))) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed nonzero counts: the objects live on the test's stack, so no Release may delete them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Late-bound dispatch is not offered; callers must use the vtable methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

protected:
    FakeTaskState& m_state;
};

class CFakeAction : public CFakeDispatch<IAction>
{
public:
    using CFakeDispatch::CFakeDispatch;
    // Writes through the pointer unchecked, so callers must pass one.
    HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override
    {
        *type = m_state.firstAction;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Id(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Id(BSTR) override { return E_NOTIMPL; }
};

class CFakeActions : public CFakeDispatch<IActionCollection>
{
public:
    explicit CFakeActions(FakeTaskState& state) : CFakeDispatch(state), m_action(state) {}
    // Collections are 1-based, so only index 1 names the single action. Index 0 gives
    // E_INVALIDARG, unless actionsResult already holds a failure, which takes precedence.
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** action) override
    {
        if (FAILED(m_state.actionsResult) || index != 1)
            return FAILED(m_state.actionsResult) ? m_state.actionsResult : E_INVALIDARG;
        *action = &m_action;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE, IAction **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clear() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Context(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Context(BSTR) override { return E_NOTIMPL; }

private:
    // Embedded, so get_Item can return its address without allocating.
    CFakeAction m_action;
};

class CFakeDefinition : public CFakeDispatch<ITaskDefinition>
{
public:
    explicit CFakeDefinition(FakeTaskState& state) : CFakeDispatch(state), m_actions(state) {}
    // Returns the embedded collection without AddRef, in line with the fixed counts.
    HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override
    {
        *actions = &m_actions;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegistrationInfo(IRegistrationInfo *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Triggers(ITriggerCollection *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Settings(ITaskSettings *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Data(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Data(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Principal(IPrincipal *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Actions(IActionCollection *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_XmlText(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_XmlText(BSTR) override { return E_NOTIMPL; }

private:
    CFakeActions m_actions;
};

class CFakeRegisteredTask : public CFakeDispatch<IRegisteredTask>
{
public:
    explicit CFakeRegisteredTask(FakeTaskState& state) : CFakeDispatch(state), m_definition(state) {}
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = m_state.enabled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override
    {
        ++m_state.enableCalls;
        m_state.enabled = enabled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** definition) override
    {
        *definition = &m_definition;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(TASK_STATE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(VARIANT, IRunningTask **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RunEx(VARIANT, LONG, LONG, BSTR, IRunningTask **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInstances(LONG, IRunningTaskCollection **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LastRunTime(DATE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LastTaskResult(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NumberOfMissedRuns(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NextRunTime(DATE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Xml(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD *, LPSYSTEMTIME *) override { return E_NOTIMPL; }

private:
    CFakeDefinition m_definition;
};

class CFakeTaskFolder : public CFakeDispatch<ITaskFolder>
{
public:
    explicit CFakeTaskFolder(FakeTaskState& state) : CFakeDispatch(state), m_task(state) {}
    // The name is recorded first, so a test can see what was asked for even when the lookup fails.
    // On failure *task is left untouched.
    HRESULT STDMETHODCALLTYPE GetTask(BSTR name, IRegisteredTask** task) override
    {
        m_state.askedName = name ? name : L"";
        if (!m_state.exists)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *task = &m_task;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR, ITaskFolder **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFolder(BSTR, VARIANT, ITaskFolder **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTasks(LONG, IRegisteredTaskCollection **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterTask(BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR, ITaskDefinition *, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecurityDescriptor(LONG, BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR, LONG) override { return E_NOTIMPL; }

private:
    // Built from the same state, so folder, task, definition and action all share it.
    CFakeRegisteredTask m_task;
};
