/*
 * Tests for the process-termination functions, using copies of small fixture programs started
 * below a fresh temporary folder. Each test places executables or a helper library inside a fake
 * install folder and a sibling folder. It then starts them through CFixtureProcess and calls
 * GetProcessPath, IsProcessRunning, KillProcessByPath, KillMultiProcesses, KillModuleUsers or
 * KillProcessesInInstallPath. Exit codes, still-running checks and the log lines captured by
 * CLogCapture show which processes were stopped, how they were stopped and what the functions
 * logged. Matching is checked against case, short names, folder boundaries, exception lists and
 * the calling process itself.
 */
#include "engine/ProcessTermination.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FixtureProcess.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "app/Handles.h"
#include "app/SmartLogger.h"
#include "app/StringUtils.h"
#include "engine/ProcessQuery.h"

namespace {

std::wstring Fixture(const wchar_t* name)
{
    return BuildPath(std::wstring(L"fixtures\\") + name);
}

std::string Narrow(const std::wstring& text)
{
    // Each wchar_t is cut to a char, so only ASCII text comes out readable.
    return std::string(text.begin(), text.end());  // the tests log ASCII paths only
}

std::wstring ShortPath(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // Gives an empty string when the call fails or the short form would not fit in MAX_PATH, so
    // callers can assert on emptiness.
    return length > 0 && length < MAX_PATH ? shortPath : L"";
}

// Copies a fixture to folder\relative, creating the folders on the way.
std::wstring Place(const wchar_t* fixture, const std::wstring& folder, const std::wstring& relative)
{
    // The folder-creation result is ignored because the folder may already exist from an earlier
    // Place call. Only the copy is checked.
    std::wstring target = JoinPath(folder, relative);
    ::SHCreateDirectoryExW(nullptr, FolderOf(target).c_str(), nullptr);
    EXPECT_TRUE(CopyInto(Fixture(fixture), target)) << Narrow(target);
    return target;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A fake install folder and a folder beside it, both below a fresh temporary folder.
class ProcessTerminationTest : public ::testing::Test
{
protected:
    std::wstring InstallFolder() const { return m_root.File(L"Velu Wallpaper"); }
    std::wstring OutsideFolder() const { return m_root.File(L"Elsewhere"); }

    CTempFolder m_root;
};

TEST_F(ProcessTerminationTest, GetProcessPathRejectsSmallBuffersAndReadsTheMainModule)
{
    wchar_t buffer[1024] = {};
    // A null buffer and a 99-character buffer both give 0. The truncation check below shows 100
    // characters are accepted.
    EXPECT_EQ(GetProcessPath(::GetCurrentProcessId(), nullptr, 1024), 0);
    EXPECT_EQ(GetProcessPath(::GetCurrentProcessId(), buffer, 99), 0);

    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    int length = GetProcessPath(::GetCurrentProcessId(), buffer, 1024);
    // The return value is the length of the text written, without the terminator.
    EXPECT_EQ(length, static_cast<int>(wcslen(buffer)));
    EXPECT_EQ(_wcsicmp(buffer, self), 0) << Narrow(buffer);

    // Truncated to the caller's size, terminator included.
    wchar_t small[100];
    // Filling with '#' means a missing terminator would make wcslen run past the 99 copied
    // characters and fail the check below.
    std::fill(std::begin(small), std::end(small), L'#');
    EXPECT_GT(GetProcessPath(::GetCurrentProcessId(), small, 100), 0);
    EXPECT_EQ(wcsncmp(small, buffer, 99), 0);
    EXPECT_LE(wcslen(small), 99u);
}

TEST_F(ProcessTerminationTest, GetProcessPathLogsAProcessThatCannotBeOpened)
{
    CLogCapture log;
    // Passing an ID that cannot be opened must make GetProcessPath return 0 and write exactly one
    // log line.
    const DWORD unused = 0x7FFFFFF0;  // process IDs are far smaller
    wchar_t buffer[1024] = {};
    EXPECT_EQ(GetProcessPath(unused, buffer, 1024), 0);
    std::vector<std::string> lines = log.Lines(true);
    ASSERT_EQ(lines.size(), 1u) << JoinLines(lines);
    // Only the prefix is compared because the error number that follows depends on the system.
    std::string expected = "[kill] OpenProcess Failed: pid = " + std::to_string(unused) + ", error = ";
    EXPECT_EQ(lines[0].compare(0, expected.size(), expected), 0) << lines[0];
}

TEST_F(ProcessTerminationTest, AShortNameIsReadAsItsLongForm)
{
    std::wstring exe = Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado long name.exe");
    std::wstring shortExe = ShortPath(exe);
    // Both asserts make sure the volume really produced a distinct short name; otherwise the test
    // would prove nothing.
    ASSERT_NE(shortExe, L"");
    ASSERT_NE(_wcsicmp(shortExe.c_str(), exe.c_str()), 0);
    CFixtureProcess child;
    ASSERT_TRUE(child.StartReady(shortExe));

    wchar_t buffer[1024] = {};
    ASSERT_GT(GetProcessPath(child.Id(), buffer, 1024), 0);
    // The path read back is the long form even though the child was started through its short
    // form.
    EXPECT_EQ(_wcsicmp(buffer, exe.c_str()), 0) << Narrow(buffer);

    // And a folder given in its long form matches it.
    int count = -1;
    // The child was started by its short path, yet a long-form folder still matches it, so the
    // comparison works on the long path GetProcessPath returns.
    KillMultiProcesses(InstallFolder().c_str(), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(child.ExitCode(), 0u);
}

TEST_F(ProcessTerminationTest, IsProcessRunningByWholePathOrFileName)
{
    std::wstring exe = Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe");
    CFixtureProcess child;
    ASSERT_TRUE(child.StartReady(exe));
    std::wstring lower = exe;
    // A lower-cased copy checks that whole-path matching ignores case.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    // The GUID in the name makes sure no process with this name is running.
    std::wstring unique = L"ut-not-running-" + NewGuidText() + L".exe";

    struct Case
    {
        std::wstring path;
        bool wholePath;
        // With wholePath false, only the file name is compared, so a path in OutsideFolder still
        // finds the running zazado.exe. With wholePath true, that same path gives 0. "zazado"
        // without its extension matches nothing, so names are compared whole.
        int expected;
    } cases[] = {
        {exe, true, 1},
        {lower, true, 1},
        {L"ZAZADO.EXE", false, 1},
        {JoinPath(OutsideFolder(), L"zazado.exe"), false, 1},
        {JoinPath(OutsideFolder(), L"zazado.exe"), true, 0},
        {L"zazado", false, 0},
        {unique, false, 0},
        {JoinPath(InstallFolder(), unique), true, 0},
    };
    for (const Case& c : cases) {
        CLogCapture log;
        EXPECT_EQ(IsProcessRunning(c.path.c_str(), c.wholePath), c.expected) << Narrow(c.path);
        std::vector<std::string> lines = log.Lines();
        if (c.expected) {
            // A hit writes one line. For whole-path queries that line carries the running
            // process's path in upper case.
            ASSERT_EQ(lines.size(), 1u) << JoinLines(lines);
            if (c.wholePath) {
                EXPECT_EQ(lines[0], "process: " + Narrow(ToUpper(exe)) + " is running");
            }
        } else {
            EXPECT_TRUE(lines.empty()) << JoinLines(lines);
        }
    }
    EXPECT_EQ(IsProcessRunning(nullptr, true), 0);
    // Querying must not disturb the process it finds.
    EXPECT_TRUE(child.Running());
}

TEST_F(ProcessTerminationTest, KillProcessByPathStopsOnlyThatPath)
{
    CFixtureProcess target;
    CFixtureProcess sameName;
    CFixtureProcess sameFolder;
    std::wstring exe = Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe");
    ASSERT_TRUE(target.StartReady(exe));
    ASSERT_TRUE(sameName.StartReady(Place(L"ProcessSleeper.exe", OutsideFolder(), L"zazado.exe")));
    ASSERT_TRUE(sameFolder.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"web_helper.exe")));

    CLogCapture log;
    // The folder is upper-cased and the name mixed-cased, so the match is case-insensitive. The
    // same name in another folder and another name in the same folder must survive.
    std::wstring mixedCase = ToUpper(InstallFolder()) + L"\\Zazado.Exe";
    EXPECT_EQ(KillProcessByPath(mixedCase.c_str()), 0);
    EXPECT_EQ(target.ExitCode(), 0u);
    EXPECT_TRUE(sameName.Running());
    EXPECT_TRUE(sameFolder.Running());
    // Exactly one log line, and it holds the killed path in upper case.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Kill process: " + Narrow(ToUpper(exe))});
}

TEST_F(ProcessTerminationTest, KillProcessByPathIgnoresNullAndOverlongPaths)
{
    CFixtureProcess child;
    std::wstring exe = Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe");
    ASSERT_TRUE(child.StartReady(exe));
    CLogCapture log;
    // Padded with "\.\" so the over-long text still names the same file.
    std::wstring padded = InstallFolder();
    // Each "\." step leaves the named file the same, so the call is refused for its length alone:
    // the text is more than 260 characters, past MAX_PATH.
    while (padded.size() < 250)
        padded += L"\\.";
    padded += L"\\zazado.exe";
    ASSERT_GT(padded.size(), 260u);
    EXPECT_EQ(KillProcessByPath(nullptr), 0);
    EXPECT_EQ(KillProcessByPath(padded.c_str()), 0);
    EXPECT_TRUE(child.Running());
    // Neither refused call kills or logs anything.
    EXPECT_TRUE(log.Lines().empty()) << JoinLines(log.Lines());
}

TEST_F(ProcessTerminationTest, KillMultiProcessesStopsEverythingBelowTheFolderOnly)
{
    CFixtureProcess product;
    CFixtureProcess nested;
    CFixtureProcess outside;
    std::wstring productExe = Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe");
    // QuitIgnoring.exe in a subfolder shows that nested folders are covered and that the process
    // is stopped even though it does not quit by itself.
    std::wstring nestedExe = Place(L"QuitIgnoring.exe", InstallFolder(), L"bin\\web_helper.exe");
    ASSERT_TRUE(product.StartReady(productExe));
    ASSERT_TRUE(nested.StartReady(nestedExe, L"ut-quit-" + NewGuidText()));
    ASSERT_TRUE(outside.StartReady(Place(L"ProcessSleeper.exe", OutsideFolder(), L"zazado.exe")));

    CLogCapture log;
    int count = -1;
    std::wstring folder = InstallFolder();
    // Lower-casing the folder checks case-insensitive folder matching.
    std::transform(folder.begin(), folder.end(), folder.begin(), ::towlower);
    EXPECT_EQ(KillMultiProcesses(folder.c_str(), &count), 0);
    // count reports the two processes stopped. The sibling folder's zazado.exe is excluded.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(product.ExitCode(), 0u);
    EXPECT_EQ(nested.ExitCode(), 0u);
    EXPECT_TRUE(outside.Running());

    std::vector<std::string> lines = log.Lines();
    // Four lines: enter, one kill line per process, end.
    ASSERT_EQ(lines.size(), 4u) << JoinLines(lines);
    EXPECT_EQ(lines.front(), "enter KillMultiProcesses");
    EXPECT_EQ(lines.back(), "end KillMultiProcesses");
    std::vector<std::string> kills(lines.begin() + 1, lines.end() - 1);
    // The kill lines are sorted because the order in which processes are found is not fixed.
    std::sort(kills.begin(), kills.end());
    EXPECT_EQ(kills, (std::vector<std::string>{"Kill process: " + Narrow(ToUpper(nestedExe)),
                                               "Kill process: " + Narrow(ToUpper(productExe))}));
}

TEST_F(ProcessTerminationTest, KillMultiProcessesSparesFoldersThatOnlyStartLikeTheFolder)
{
    // "...\Velu" is not "...\Velu Wallpaper": a folder is matched whole.
    CFixtureProcess child;
    ASSERT_TRUE(child.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe")));
    int count = -1;
    // m_root\Velu is a text prefix of the install folder but not a parent of it, so nothing is
    // killed and count is 0.
    KillMultiProcesses(m_root.File(L"Velu").c_str(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(child.Running());
    // count is reused; the earlier call set it to 0, so a 1 here comes from this call.
    KillMultiProcesses((InstallFolder() + L"\\").c_str(), &count);
    EXPECT_EQ(count, 1) << "a trailing backslash still covers the folder";
    EXPECT_EQ(child.ExitCode(), 0u);
}

TEST_F(ProcessTerminationTest, KillMultiProcessesSparesTheExceptionList)
{
    CFixtureProcess spared;
    CFixtureProcess killed;
    std::wstring sparedExe = Place(L"ProcessSleeper.exe", InstallFolder(), L"keep.exe");
    ASSERT_TRUE(spared.StartReady(sparedExe));
    ASSERT_TRUE(killed.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe")));

    CLogCapture log;
    int count = -1;
    // The exception list holds file names compared without regard to case. The empty entry must
    // not spare everything, since zazado.exe is still stopped.
    KillMultiProcesses(InstallFolder().c_str(), &count, {L"", L"KEEP.EXE"});
    EXPECT_EQ(count, 1);
    EXPECT_EQ(killed.ExitCode(), 0u);
    EXPECT_TRUE(spared.Running());
    EXPECT_TRUE(log.Has("Ignore process : " + Narrow(ToUpper(sparedExe)))) << JoinLines(log.Lines());
}

TEST_F(ProcessTerminationTest, KillMultiProcessesRejectsBadFolders)
{
    CFixtureProcess child;
    ASSERT_TRUE(child.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe")));
    std::wstring overlong = InstallFolder();
    while (overlong.size() <= 260)
        overlong += L"\\.";
    // A null pointer, an empty string, a drive root and a folder longer than 260 characters are
    // all refused.
    const wchar_t* folders[] = {nullptr, L"", L"C:\\", overlong.c_str()};
    for (const wchar_t* folder : folders) {
        CLogCapture log;
        int count = 42;
        EXPECT_EQ(KillMultiProcesses(folder, &count), 0);
        // On refusal count keeps its value (42 here), and only the entry line is logged.
        EXPECT_EQ(count, 42);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"enter KillMultiProcesses"});
    }
    EXPECT_TRUE(child.Running());
}

TEST_F(ProcessTerminationTest, KillMultiProcessesNeverStopsItsCallerOrTheCallersParent)
{
    // The test process itself lies in the folder of the test programs.
    int count = -1;
    std::wstring tests = BuildPath(L"tests");
    // The test program's own folder yields a count of 0, so the caller is never among the
    // processes stopped.
    KillMultiProcesses(tests.c_str(), &count);
    EXPECT_EQ(count, 0);

    // launcher.exe starts Uninstall.exe, both in the install folder; Uninstall.exe clears the
    // folder and reports 100 + its count through the launcher.
    std::wstring launcher = Place(L"KillRunner.exe", InstallFolder(), L"launcher.exe");
    std::wstring runner = Place(L"KillRunner.exe", InstallFolder(), L"Uninstall.exe");
    CFixtureProcess product;
    ASSERT_TRUE(product.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe")));
    CFixtureProcess chain;
    // The inner arguments are quoted with \" so that the launcher receives them as one argument
    // and passes them on to Uninstall.exe. The wait is 30000 ms.
    ASSERT_TRUE(chain.Start(launcher, L"launch \"\\\"" + runner + L"\\\" multi \\\"" + InstallFolder() + L"\\\"\""));
    // 101 is 100 plus a count of 1: only zazado.exe is stopped, while Uninstall.exe and the
    // launcher that started it both survive.
    EXPECT_EQ(chain.ExitCode(30000), 101u);
    EXPECT_EQ(product.ExitCode(), 0u);
}

class ModuleUsersTest : public ProcessTerminationTest
{
protected:
    // The same fixture library is placed under Utils in both folders. Only the install folder's
    // copy should mark a process for stopping.
    void SetUp() override
    {
        m_library = Place(L"VeluHpFixture.dll", InstallFolder(), L"Utils\\VeluHp.dll");
        m_otherLibrary = Place(L"VeluHpFixture.dll", OutsideFolder(), L"Utils\\VeluHp.dll");
    }

    std::wstring m_library;
    std::wstring m_otherLibrary;
};

TEST_F(ModuleUsersTest, StopsProcessesOfAnyNameThatLoadedTheHelperLibrary)
{
    CFixtureProcess byLongName;
    CFixtureProcess byShortName;
    CFixtureProcess otherCopy;
    CFixtureProcess withoutLibrary;
    std::wstring shortLibrary = ShortPath(m_library);
    ASSERT_NE(shortLibrary, L"");
    ASSERT_NE(_wcsicmp(shortLibrary.c_str(), m_library.c_str()), 0);
    // The long path is quoted because it contains spaces, while the short path below has none.
    ASSERT_TRUE(byLongName.StartReady(Place(L"LibraryUser.exe", OutsideFolder(), L"any.exe"), L"\"" + m_library + L"\""));
    ASSERT_TRUE(byShortName.StartReady(Place(L"LibraryUser.exe", OutsideFolder(), L"other.exe"), shortLibrary));
    ASSERT_TRUE(otherCopy.StartReady(Place(L"LibraryUser.exe", OutsideFolder(), L"third.exe"),
                                     L"\"" + m_otherLibrary + L"\""));
    ASSERT_TRUE(withoutLibrary.StartReady(Place(L"ProcessSleeper.exe", InstallFolder(), L"zazado.exe")));

    CLogCapture log;
    KillModuleUsers(InstallFolder());
    // Processes stopped by KillModuleUsers end with exit code 0xFFFFFFFF, unlike the 0 seen from
    // KillMultiProcesses.
    EXPECT_EQ(byLongName.ExitCode(), 0xFFFFFFFFu);
    EXPECT_EQ(byShortName.ExitCode(), 0xFFFFFFFFu);
    // otherCopy loaded a library with the same name from the other folder and survives.
    // withoutLibrary lives in the install folder but never loaded the library, and also survives.
    EXPECT_TRUE(otherCopy.Running());
    EXPECT_TRUE(withoutLibrary.Running());
    // Nothing is captured even when Lines is called with true.
    EXPECT_TRUE(log.Lines(true).empty()) << JoinLines(log.Lines(true));
}

TEST_F(ModuleUsersTest, NeverStopsTheCallerOrTheCallersParent)
{
    {
        // This process has the library loaded too.
        CUniqueModule loaded(::LoadLibraryW(m_library.c_str()));
        // The scope frees the module on exit, so this process no longer holds the library during
        // the second half.
        ASSERT_TRUE(loaded);
        CFixtureProcess user;
        ASSERT_TRUE(user.StartReady(Place(L"LibraryUser.exe", OutsideFolder(), L"user.exe"), L"\"" + m_library + L"\""));
        // Reaching the next check shows this process, which also has the library loaded, was not
        // stopped.
        KillModuleUsers(InstallFolder());
        EXPECT_EQ(user.ExitCode(), 0xFFFFFFFFu);
    }

    // launcher.exe starts Uninstall.exe, both with the library loaded; Uninstall.exe stops the
    // library's users and exits with 100, which the launcher passes on.
    std::wstring launcher = Place(L"KillRunner.exe", OutsideFolder(), L"launcher.exe");
    std::wstring runner = Place(L"KillRunner.exe", OutsideFolder(), L"Uninstall.exe");
    CFixtureProcess user;
    ASSERT_TRUE(user.StartReady(Place(L"LibraryUser.exe", OutsideFolder(), L"user2.exe"), L"\"" + m_library + L"\""));
    std::wstring load = L"--load \"" + m_library + L"\" ";
    std::wstring loadQuoted = L"--load \\\"" + m_library + L"\\\" ";
    CFixtureProcess chain;
    // Both the launcher and Uninstall.exe load the library through --load before Uninstall.exe
    // runs the modules command, so both are library users.
    ASSERT_TRUE(chain.Start(launcher, load + L"launch \"\\\"" + runner + L"\\\" " + loadQuoted + L"modules \\\"" +
                                          InstallFolder() + L"\\\"\""));
    // Exit code 100 passed on by the launcher shows that Uninstall.exe and its parent both
    // survived, while user2.exe was stopped.
    EXPECT_EQ(chain.ExitCode(30000), 100u);
    EXPECT_EQ(user.ExitCode(), 0xFFFFFFFFu);
}

class InstallPathTest : public ProcessTerminationTest
{
protected:
    // A GUID makes each test's quit event name unique, so fixtures from other tests or runs do not
    // react to it.
    std::wstring m_quitEvent = L"ut-quit-" + NewGuidText();
};

TEST_F(InstallPathTest, WithTheProductStoppedNothingWaits)
{
    ASSERT_TRUE(FolderExists(m_root.Path()));
    CLogCapture log;
    DWORD start = ::GetTickCount();
    KillProcessesInInstallPath(InstallFolder(), m_quitEvent.c_str(), 20000);
    // With no process in the folder, the call returns well within 10000 ms although up to 20000 ms
    // are allowed.
    EXPECT_LT(::GetTickCount() - start, 10000u);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"enter KillProcessesInInstallPath szTargetDir=" + Narrow(InstallFolder()),
                                                      "enter KillMultiProcesses", "end KillMultiProcesses",
                                                      "end KillProcessesInInstallPath"}));
}

TEST_F(InstallPathTest, FoldersOfFourCharactersOrLessAreLeftAlone)
{
    // Each folder has at most four characters ("C:\a" has exactly four), and each one stops
    // processing right after the entry line.
    for (const wchar_t* folder : {L"", L"C:\\a", L"C:\\"}) {
        CLogCapture log;
        KillProcessesInInstallPath(folder, m_quitEvent.c_str(), 20000);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"enter KillProcessesInInstallPath szTargetDir=" + Narrow(folder)});
    }
}

TEST_F(InstallPathTest, TheProductExitsByItselfWhenAskedAndTheRestIsStopped)
{
    CFixtureProcess product;
    CFixtureProcess stray;
    // QuitHonouring.exe waits on the named event. The test expects it to end with exit code 7 once
    // the event is set.
    ASSERT_TRUE(product.StartReady(Place(L"QuitHonouring.exe", InstallFolder(), L"zazado.exe"), m_quitEvent));
    std::wstring strayExe = Place(L"ProcessSleeper.exe", InstallFolder(), L"player.exe");
    ASSERT_TRUE(stray.StartReady(strayExe));

    CLogCapture log;
    DWORD start = ::GetTickCount();
    KillProcessesInInstallPath(InstallFolder(), m_quitEvent.c_str(), 20000);
    // The call must finish in under 15000 ms although the limit passed is 20000 ms.
    EXPECT_LT(::GetTickCount() - start, 15000u);
    EXPECT_EQ(product.ExitCode(), 7u);
    // The stray process ignores the event and is stopped, ending with exit code 0.
    EXPECT_EQ(stray.ExitCode(), 0u);
    EXPECT_TRUE(log.Has("Kill process: " + Narrow(ToUpper(strayExe)))) << JoinLines(log.Lines());
    EXPECT_EQ(log.Lines().back(), "end KillProcessesInInstallPath");
}

TEST_F(InstallPathTest, AProductThatIgnoresTheEventIsStoppedAfterTheWait)
{
    CFixtureProcess product;
    CFixtureProcess helper;
    std::wstring helperExe = Place(L"QuitIgnoring.exe", InstallFolder(), L"web_helper.exe");
    ASSERT_TRUE(product.StartReady(Place(L"QuitHonouring.exe", InstallFolder(), L"zazado.exe"), m_quitEvent));
    ASSERT_TRUE(helper.StartReady(helperExe, m_quitEvent));

    CLogCapture log;
    DWORD start = ::GetTickCount();
    // A wait of 1500 ms keeps the test short. The helper ignores the event, so the call must use
    // the whole wait before stopping it.
    KillProcessesInInstallPath(InstallFolder(), m_quitEvent.c_str(), 1500);
    DWORD elapsed = ::GetTickCount() - start;
    // Elapsed time of at least 1500 ms shows the full wait was spent.
    EXPECT_GE(elapsed, 1500u);
    EXPECT_EQ(product.ExitCode(), 7u);
    EXPECT_EQ(helper.ExitCode(), 0u);

    std::vector<std::string> lines = log.Lines();
    std::string running = "process: " + Narrow(ToUpper(helperExe)) + " is running";
    // The helper is first reported as running, then killed.
    EXPECT_TRUE(log.Has(running)) << JoinLines(lines);
    EXPECT_TRUE(log.Has("Kill process: " + Narrow(ToUpper(helperExe)))) << JoinLines(lines);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "enter KillProcessesInInstallPath szTargetDir=" + Narrow(InstallFolder()));
    EXPECT_EQ(lines.back(), "end KillProcessesInInstallPath");
}

TEST_F(InstallPathTest, OtherQuitEventsAreNotDisturbed)
{
    // Processes outside the folder keep running even when they wait on the same event name
    // style; only the named event is set.
    std::wstring otherEvent = L"ut-quit-" + NewGuidText();
    CFixtureProcess outside;
    ASSERT_TRUE(outside.StartReady(Place(L"QuitHonouring.exe", OutsideFolder(), L"zazado.exe"), otherEvent));
    // The outside process waits on a different event and lives in another folder. Only m_quitEvent
    // is set, so it keeps running.
    KillProcessesInInstallPath(InstallFolder(), m_quitEvent.c_str(), 1000);
    EXPECT_TRUE(outside.Running());
}

}  // namespace
