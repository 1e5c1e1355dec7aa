/*
 * Tests drive CProgressWnd through CRecordingTask and a CMessageSink window, once with the silent
 * switch on the command line and once without. The main test follows the callback order the task
 * uses. Show starts the task; then come the start, progress and end callbacks; last,
 * OnRealUninstallEnd arrives from another thread and sets what WaitForEnd waits on. Along the way
 * it checks what reached the notify window and what was written to the registry.
 */
#include "ui/wizard/ProgressWnd.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "WizardTestSupport.h"
#include "app/CommandParser.h"
#include "config/ProductIdentity.h"
#include "ui/wizard/WizardMessages.h"

namespace {

std::wstring ReadString(HKEY root, const wchar_t* key, const wchar_t* value)
{
    wchar_t text[128] = {};
    // RegGetValueW takes the buffer size in bytes, and one character is held back so the text
    // stays terminated: 128 characters give 254 bytes.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    if (::RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

class ProgressWndTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { CCommandParser::Instance().Parse(GetParam() ? L"/READYUNINSTALL /S" : L"/READYUNINSTALL"); }
    // The parser is a singleton, so each test resets it to an empty command line and leaves no
    // switch behind for the next test.
    void TearDown() override { CCommandParser::Instance().Parse(L""); }

    CRegistrySandbox m_sandbox;
    CRecordingTask m_task;
    CMessageSink m_sink;
};

TEST_P(ProgressWndTest, CallbacksReachTheNotifyWindowAndTheEndSignal)
{
    const bool silent = GetParam();
    // The last argument is in bytes: 19 characters plus the terminator make 20 wide characters,
    // which is 40 bytes.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"InstallDate", REG_SZ,
                                L"2024-03-01 10:20:30", 40),
              ERROR_SUCCESS);
    CProgressWnd progress(&m_task);
    progress.SetNotifyWindow(m_sink.Handle());
    progress.Show();
    ASSERT_EQ(m_task.starts, 1);
    ASSERT_EQ(m_task.callback, static_cast<IUninstallCallback*>(&progress));

    progress.SetRemoveAppData(true);
    EXPECT_EQ(m_task.removeAppData, 1);

    // Closing before the end is reported does not wait.
    DWORD before = ::GetTickCount();
    EXPECT_FALSE(progress.WaitForEnd());
    EXPECT_LT(::GetTickCount() - before, 1000u);

    m_task.callback->OnUninstallStart();
    EXPECT_EQ(progress.InstallDate(), L"2024-03-01 10:20:30");
    m_task.callback->OnUninstallProgress(57);
    // After this callback EndReported holds, yet the end signal stays clear until
    // OnRealUninstallEnd is called, as the next checks show.
    m_task.callback->OnUninstallEnd();
    EXPECT_TRUE(progress.EndReported());
    EXPECT_FALSE(progress.WaitForEnd(0)) << "created, not yet set";

    std::wstring date = ReadString(HKEY_CURRENT_USER, CProgressWnd::kDateKey, CProgressWnd::kDateValue);
    EXPECT_TRUE(std::regex_match(std::string(date.begin(), date.end()),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << std::string(date.begin(), date.end());

    // Received first dispatches what was posted to the sink, so notifications appear here whether
    // they were posted or sent.
    const auto& received = m_sink.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, UM_UNINSTALL_PROGRESS);
    EXPECT_EQ(received[0].wParam, 57u);
    if (silent) {
        EXPECT_EQ(received[1].message, UM_WIZARD_STEP);
        EXPECT_EQ(received[1].wParam, 4u);
        EXPECT_EQ(received[1].lParam, 0);
    } else {
        EXPECT_EQ(received[1].message, UM_UNINSTALL_END);
    }

    // The last callback comes from the worker; the waiting UI thread sees it.
    std::thread worker([&] {
        ::Sleep(100);
        m_task.callback->OnRealUninstallEnd();
    });
    EXPECT_TRUE(progress.WaitForEnd(10000));
    worker.join();
}

TEST_P(ProgressWndTest, MissingInstallDateLeavesItEmpty)
{
    CProgressWnd progress(&m_task);
    progress.OnUninstallStart();
    EXPECT_TRUE(progress.InstallDate().empty());
}

INSTANTIATE_TEST_SUITE_P(SilentAndInteractive, ProgressWndTest, ::testing::Bool());

TEST(ProgressWndFormat, DateTime)
{
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 14;
    time.wMinute = 7;
    time.wSecond = 9;
    EXPECT_EQ(CProgressWnd::FormatDateTime(time), L"2024-03-05 14:07:09");
}

}  // namespace
