/*
 * Tests CUninstaller in two parts. The first is the TickProgress percentages for per-file
 * progress. The second is full worker runs against a small install folder described by a project
 * file and a UTF-16 file list. RecordingCallback records each callback with the thread it arrived
 * on. It can detach itself at a chosen percent, and in OnRealUninstallEnd it starts a second
 * thread that calls DetachCallback to see whether that call waits. SetUp writes the list and the
 * project. PumpUntilIdle dispatches this thread's messages while the worker runs, and the recorded
 * progress callbacks are expected to arrive on this thread. Log positions check the order of the
 * steps, and later tests cover detaching mid-run, the remove-app-data flag and refusing system or
 * user folders.
 */
#include "engine/Uninstaller.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/PathUtils.h"
#include "app/UIThreadWindow.h"
#include "config/SetupConfig.h"
#include "engine/IUninstallCallback.h"

namespace {

// The expected values are fixed points, not a formula: for 50 files the counter steps give 11, 13,
// 15, 17, 18, 20 and end at 96 and 98.
TEST(UninstallerTick, ProgressOfFileTicks)
{
    // Fifty files, one by one: 11, 13, 15, 17, 18, 20, ..., 96, 98.
    std::vector<int> fifty;
    for (int k = 1; k <= 50; ++k)
        fifty.push_back(CUninstaller::TickProgress(k, 50));
    EXPECT_EQ(std::vector<int>(fifty.begin(), fifty.begin() + 6), (std::vector<int>{11, 13, 15, 17, 18, 20}));
    EXPECT_EQ(fifty[48], 96);
    EXPECT_EQ(fifty[49], 98);

    struct
    {
        int counter;
        int total;
        int expected;
    } const kCases[] = {{1, 3, 39}, {2, 3, 68}, {3, 3, 98}, {1, 200, 10}, {2, 200, 10}, {3, 200, 11}, {0, 0, 98}};
    for (const auto& c : kCases)
        EXPECT_EQ(CUninstaller::TickProgress(c.counter, c.total), c.expected) << c.counter << "/" << c.total;
}

// Records what the engine reports, and on which thread.
class RecordingCallback : public IUninstallCallback
{
public:
    // Keeps the uninstaller so a callback can detach itself, or be detached from another thread.
    explicit RecordingCallback(CUninstaller& uninstaller) : m_uninstaller(uninstaller) {}

    void OnUninstallStart() override { Record(L"start"); }
    void OnUninstallProgress(int percent) override
    {
        Record(std::to_wstring(percent));
        // Detaching from inside a progress callback; the detach test then expects no later
        // deliveries.
        if (percent == m_detachAt)
            m_uninstaller.DetachCallback();
    }
    void OnUninstallEnd() override { Record(L"end"); }
    void OnRealUninstallEnd() override
    {
        m_realEndThread = ::GetCurrentThreadId();
        // The callback lock is held: a detach from another thread waits until this returns.
        std::thread detacher([this] {
            m_uninstaller.DetachCallback();
            m_detachReturned = true;
        });
        ::Sleep(300);
        m_detachWhileInside = m_detachReturned.load();
        detacher.detach();
        m_realEnd = true;
    }

    void Record(const std::wstring& what)
    {
        m_calls.push_back(what);
        // Any call that arrives off the thread that built the callback sets the flag.
        if (::GetCurrentThreadId() != m_uiThread)
            m_offUiThread = true;
    }

    CUninstaller& m_uninstaller;
    // Taken at construction, so the callback must be built on the thread that PumpUntilIdle pumps.
    DWORD m_uiThread = ::GetCurrentThreadId();
    int m_detachAt = -1;
    std::vector<std::wstring> m_calls;
    bool m_offUiThread = false;
    std::atomic<bool> m_realEnd{false};
    std::atomic<bool> m_detachReturned{false};
    // Starts true, so the assertion that it is false passes only if OnRealUninstallEnd ran and saw
    // the detach still blocked.
    bool m_detachWhileInside = true;
    DWORD m_realEndThread = 0;
};

class UninstallerTest : public RemovalTest
{
protected:
    void SetUp() override
    {
        RemovalTest::SetUp();
        // Created on this test thread, the same one PumpUntilIdle later pumps.
        CUIThreadWindow::CreateGlobal();
        // The list names zazado.exe as a root file and Bin as a root directory, and the project
        // points the uninstall file list at it.
        ASSERT_TRUE(WriteUtf16Xml(m_root.File(L"list.xml"),
                                  L"<RootDirFiles><File><Item Name=\"zazado.exe\"/></File>"
                                  L"<Dir><Item Name=\"Bin\"/></Dir></RootDirFiles>"));
        ASSERT_TRUE(WriteUtf16Xml(m_root.File(L"tapix.qzrprj"),
                                  L"<Setup><UninstallRootDirFileList File=\"list.xml\"/></Setup>"));
        ASSERT_TRUE(m_config.LoadProject(m_root.File(L"tapix.qzrprj")));
    }

    std::wstring Install() const { return m_root.File(L"install"); }
    std::wstring In(const std::wstring& relative) const { return JoinPath(Install(), relative); }

    // Pumps this (the UI) thread's messages until the worker is done, at most 120 s.
    static bool PumpUntilIdle(CUninstaller& uninstaller)
    {
        // Unsigned DWORD subtraction keeps the elapsed time right even if the tick count wraps
        // during the wait.
        DWORD start = ::GetTickCount();
        while (uninstaller.IsRunning()) {
            if (::GetTickCount() - start > 120000)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
        }
        return true;
    }

    // The positions of the lines in the log, -1 for a missing one.
    std::vector<size_t> Positions(const std::vector<std::wstring>& lines) const
    {
        std::string log = LogText();
        std::vector<size_t> positions;
        for (const std::wstring& line : lines)
            positions.push_back(log.find(std::string(line.begin(), line.end())));
        return positions;
    }

    // The log lines of each step, in the order the run must write them.
    std::vector<std::wstring> ProcedureLines() const
    {
        return {L"start call program",
                L"start close all processes",
                L"remove desktop shortcuts",
                L"remove start menu shortcuts",
                L"remove cef cache",
                L"remove file by registry",
                L"remove registry",
                L"remove autorun",
                L"start delete all files in " + Install(),
                L"end delete all files in " + Install(),
                L"start create runonce bat"};
    }

    CRegistrySandbox m_sandbox;
    CSetupConfig m_config;
};

TEST_F(UninstallerTest, RunsEveryStepInOrderAndReportsOnTheUiThread)
{
    MakeFile(In(L"zazado.exe"));
    MakeFile(In(L"Bin\\a.txt"));
    MakeFile(In(L"Bin\\b.txt"));
    MakeFile(In(L"notes.txt"));

    CUninstaller uninstaller(m_config);
    uninstaller.SetInstallDir(Install().c_str());
    RecordingCallback callback(uninstaller);
    ASSERT_TRUE(uninstaller.Start(&callback));
    // The worker is waiting for this thread to take its first callback: a second start is dropped.
    RecordingCallback other(uninstaller);
    EXPECT_FALSE(uninstaller.Start(&other));
    uninstaller.Start(&callback);  // dropped too; puts our callback back
    ASSERT_TRUE(PumpUntilIdle(uninstaller));

    // Step percents before the files. The three counted files then give TickProgress 1, 2 and 3 of
    // 3, i.e. 39, 68 and 98. notes.txt is not in the list, so it is not counted.
    std::vector<std::wstring> expected = {L"start", L"1", L"4", L"5", L"6", L"7", L"8", L"9"};
    // Three counted files: Bin's two and zazado.exe.
    for (int k = 1; k <= 3; ++k)
        expected.push_back(std::to_wstring(CUninstaller::TickProgress(k, 3)));
    for (const wchar_t* tail : {L"97", L"98", L"99", L"end"})
        expected.push_back(tail);
    EXPECT_EQ(callback.m_calls, expected);
    EXPECT_TRUE(other.m_calls.empty());
    EXPECT_FALSE(callback.m_offUiThread);
    EXPECT_TRUE(callback.m_realEnd);
    EXPECT_NE(callback.m_realEndThread, ::GetCurrentThreadId()) << "the last callback runs on the worker";
    EXPECT_FALSE(callback.m_detachWhileInside) << "the last callback runs under the callback lock";

    std::vector<size_t> positions = Positions(ProcedureLines());
    // Each line must be present and must come after the previous one, which checks the order of
    // the steps.
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_NE(positions[i], std::string::npos) << i;
        if (i > 0) {
            EXPECT_GT(positions[i], positions[i - 1]) << i;
        }
    }
    EXPECT_FALSE(PathExists(In(L"zazado.exe")));
    EXPECT_FALSE(PathExists(In(L"Bin")));
    EXPECT_TRUE(PathExists(In(L"notes.txt")));
    // A file the list does not name is kept and logged.
    EXPECT_TRUE(Logged(L"File NOT exists in xml: notes.txt"));
}

TEST_F(UninstallerTest, DetachStopsDeliveriesButEveryStepRuns)
{
    MakeFile(In(L"Bin\\a.txt"));
    CUninstaller uninstaller(m_config);
    uninstaller.SetInstallDir(Install().c_str());
    RecordingCallback callback(uninstaller);
    // Detaching at 5 cuts deliveries after that percent, and OnRealUninstallEnd is never called,
    // yet the step lines below still all appear.
    callback.m_detachAt = 5;
    ASSERT_TRUE(uninstaller.Start(&callback));
    ASSERT_TRUE(PumpUntilIdle(uninstaller));

    EXPECT_EQ(callback.m_calls, (std::vector<std::wstring>{L"start", L"1", L"4", L"5"}));
    EXPECT_FALSE(callback.m_realEnd);
    for (size_t position : Positions(ProcedureLines()))
        EXPECT_NE(position, std::string::npos);
    EXPECT_FALSE(PathExists(In(L"Bin")));
}

TEST_F(UninstallerTest, DataFoldersFollowTheRemoveAppDataFlag)
{
    wchar_t local[MAX_PATH] = {};
    wchar_t roaming[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)));
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, roaming)));
    std::wstring localData = JoinPath(local, L"zazado");
    std::wstring roamingData = JoinPath(roaming, L"zazado");

    // The files are made again on each pass because the previous pass removed some of them.
    for (int removeAppData : {0, 1}) {
        MakeFile(JoinPath(localData, L"cef_cache\\c.bin"));
        MakeFile(JoinPath(localData, L"wallpapers\\w.mp4"));
        MakeFile(JoinPath(roamingData, L"settings.ini"));

        CUninstaller uninstaller(m_config);
        uninstaller.SetInstallDir(Install().c_str());
        uninstaller.SetRemoveAppData(removeAppData);
        // A null callback is accepted, and the run still completes.
        ASSERT_TRUE(uninstaller.Start(nullptr));
        ASSERT_TRUE(PumpUntilIdle(uninstaller));

        // cef_cache and the roaming folder go whatever the flag says; only wallpapers\w.mp4
        // depends on it.
        EXPECT_FALSE(PathExists(JoinPath(localData, L"cef_cache")));
        EXPECT_FALSE(PathExists(roamingData));
        EXPECT_EQ(PathExists(JoinPath(localData, L"wallpapers\\w.mp4")), removeAppData == 0) << removeAppData;
        EXPECT_EQ(Logged(L"remove appdata"), removeAppData == 1);
    }
}

// Folders that must never be emptied: a file the list names stays in each, and the run says why.
TEST_F(UninstallerTest, SystemAndUserFoldersAreNeverEmptied)
{
    wchar_t documents[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents)));
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    // The test's temporary folder, the user's Documents and the system Temp folder, each used as
    // the install folder in turn.
    const std::wstring kFolders[] = {m_temp, documents, JoinPath(windows, L"Temp")};
    for (const std::wstring& folder : kFolders) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
        // Both sentinels are named by the list, so a run that did empty this folder would delete
        // them.
        std::wstring sentinel = JoinPath(folder, L"zazado.exe");
        std::wstring sentinelDir = JoinPath(folder, L"Bin\\keep.txt");
        MakeFile(sentinel);
        MakeFile(sentinelDir);
        MakeFile(JoinPath(folder, L"scratch.tmp"));

        CUninstaller uninstaller(m_config);
        uninstaller.SetInstallDir(folder.c_str());
        ASSERT_TRUE(uninstaller.Start(nullptr));
        ASSERT_TRUE(PumpUntilIdle(uninstaller));

        EXPECT_TRUE(PathExists(sentinel)) << std::string(folder.begin(), folder.end());
        EXPECT_TRUE(PathExists(sentinelDir));
        EXPECT_TRUE(PathExists(JoinPath(folder, L"scratch.tmp")));
        // Refused as a system or user folder, or earlier as a link (Wine links Documents to $HOME).
        EXPECT_TRUE(Logged(L"is a system or user folder: its processes and files are left alone") ||
                    Logged(L"refused: a link; its processes and files are left alone"));
        EXPECT_TRUE(Logged(L"remove autorun")) << "the other steps run";
        ::DeleteFileW(sentinel.c_str());
        ::DeleteFileW(sentinelDir.c_str());
        ::RemoveDirectoryW(JoinPath(folder, L"Bin").c_str());
        ::DeleteFileW(JoinPath(folder, L"scratch.tmp").c_str());
    }
}

}  // namespace
