/*
 * Tests the calls made into plugin libraries and helper programs. RunProgram and CallExe start
 * programs, while CallDllEntry and CallDllInterfaceEx load a library and call one of its exports.
 * CallProgramsOnUninst, CallRundllUnregister, CallRunList and CallFilePeList drive those calls
 * from record lists or registry keys. The fixture copies signed and unsigned fixture binaries into
 * a scratch install folder and points two environment variables at record files. Each fixture call
 * or program start then appends a line that the tests read back, and log output is captured with
 * CLogCapture and compared line by line.
 */
#include "engine/PluginCalls.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "app/Handles.h"
#include "app/SmartLogger.h"
#include "config/SystemInfo.h"
#include "engine/ProcessTermination.h"

namespace {

// Signer names passed as signType. The records below expect the "other" library to match
// kOtherSigner and not kSigner.
constexpr const wchar_t* kOtherSigner = L"Another Test Signer";
constexpr const wchar_t* kSigner = L"Velu Wallpaper Test Signer";

// Fixture binaries are looked up in a fixtures folder resolved through BuildPath.
std::wstring Fixture(const wchar_t* name)
{
    return BuildPath(std::wstring(L"fixtures\\") + name);
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());  // the tests use ASCII paths only
}

// Needs an exact whole-line match, not a substring.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& each : lines) {
        if (each == line)
            return true;
    }
    return false;
}

// A scratch install folder; the fixtures record their calls into files of a second folder.
class PluginCallsTest : public ::testing::Test
{
protected:
    // The fixtures read these variables to learn which file to append their record lines to. They
    // are set before any fixture is placed or run.
    void SetUp() override
    {
        ::SetEnvironmentVariableW(L"UT_PLUGIN_RECORD", m_records.File(L"plugin.txt").c_str());
        ::SetEnvironmentVariableW(L"UT_PROGRAM_RECORD", m_records.File(L"program.txt").c_str());
    }
    void TearDown() override
    {
        // Kills every placed program by path, because some runs sleep for 30 or 60 seconds and are
        // left running. The variables are then cleared.
        for (const std::wstring& program : m_programs)
            KillProcessByPath(program.c_str());
        ::SetEnvironmentVariableW(L"UT_PLUGIN_RECORD", nullptr);
        ::SetEnvironmentVariableW(L"UT_PROGRAM_RECORD", nullptr);
    }

    // Copies a fixture to install\relative, creating the folders on the way.
    std::wstring Place(const wchar_t* fixture, const std::wstring& relative)
    {
        std::wstring target = JoinPath(m_install.Path(), relative);
        ::SHCreateDirectoryExW(nullptr, FolderOf(target).c_str(), nullptr);
        EXPECT_TRUE(CopyInto(Fixture(fixture), target)) << Narrow(target);
        // Only names ending in .exe, compared ignoring case, are tracked for killing. The size
        // check keeps the pointer arithmetic inside the string.
        if (target.size() > 4 && _wcsicmp(target.c_str() + target.size() - 4, L".exe") == 0)
            m_programs.push_back(target);
        return target;
    }

    // Splits the record file on newlines. Tests that expect nothing to have run check for no
    // lines.
    std::vector<std::string> PluginCalls() const { return SplitLines(ReadFileBytes(m_records.File(L"plugin.txt")), "\n"); }
    std::vector<std::string> ProgramRuns() const
    {
        return SplitLines(ReadFileBytes(m_records.File(L"program.txt")), "\n");
    }

    // m_install is the scratch install folder and m_records holds the two record files.
    CTempFolder m_install;
    CTempFolder m_records;
    std::vector<std::wstring> m_programs;
};

// Fills each text field with lstrcpynW, which cuts the text to kRecordTextChars including the
// null. sync defaults to 1; a record with sync 0 is not waited for, as the wait test shows.
PluginRecord Program(const wchar_t* file, const wchar_t* type, const wchar_t* func, const wchar_t* parameter,
                     const wchar_t* commandLine, const wchar_t* signType, int32_t waitTime = 0, int32_t sync = 1)
{
    PluginRecord record{};
    ::lstrcpynW(record.fileName, file, kRecordTextChars);
    ::lstrcpynW(record.type, type, kRecordTextChars);
    ::lstrcpynW(record.funcName, func, kRecordTextChars);
    ::lstrcpynW(record.parameter, parameter, kRecordTextChars);
    ::lstrcpynW(record.commandLine, commandLine, kRecordTextChars);
    ::lstrcpynW(record.signType, signType, kRecordTextChars);
    record.waitTime = waitTime;
    record.sync = sync;
    return record;
}

// The same for an unregister record: library file, entry name, command line and wait time.
UnregisterRecord Unregister(const wchar_t* file, const wchar_t* entry, const wchar_t* commandLine, int32_t waitTime)
{
    UnregisterRecord record{};
    ::lstrcpynW(record.fileName, file, kRecordTextChars);
    ::lstrcpynW(record.entry, entry, kRecordTextChars);
    ::lstrcpynW(record.commandLine, commandLine, kRecordTextChars);
    record.waitTime = waitTime;
    return record;
}

// A scratch key standing in for HKEY_LOCAL_MACHINE (an overridden HKLM would also hide the
// trust providers the signature check needs), deleted at the end.
class CScratchRoot
{
public:
    // A fresh GUID in the key name keeps separate runs from sharing the key.
    CScratchRoot() : m_name(L"Software\\ut-plugin-" + NewGuidText())
    {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_key.put(),
                          nullptr);
    }
    ~CScratchRoot()
    {
        // Closes the handle before the key tree is deleted.
        m_key.reset();
        ::SHDeleteKeyW(HKEY_CURRENT_USER, m_name.c_str());
    }
    CScratchRoot(const CScratchRoot&) = delete;
    CScratchRoot& operator=(const CScratchRoot&) = delete;

    HKEY Get() const { return m_key.get(); }

    // Creates the subkey if needed, then writes the text as REG_SZ. The byte size counts the
    // terminating null, so "-q" takes (2 + 1) * 2 = 6 bytes.
    void SetValue(const wchar_t* key, const wchar_t* name, const wchar_t* text)
    {
        CUniqueKey handle;
        ASSERT_EQ(::RegCreateKeyExW(m_key.get(), key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(handle.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>((::wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

private:
    std::wstring m_name;
    CUniqueKey m_key;
};

// ---- RunProgram ----

TEST_F(PluginCallsTest, RunProgramRefusesBadPathsAndMissingFiles)
{
    std::wstring longPath = L"C:\\" + std::wstring(258, L'a');  // 261 characters
    DWORD code = 12345;
    // Null, empty, over-long and missing paths each return 0 without starting anything. code
    // starts at 12345 to show it is left untouched.
    EXPECT_EQ(RunProgram(nullptr, L"", SW_HIDE, false, true, &code, 1000), 0);
    EXPECT_EQ(RunProgram(L"", L"", SW_HIDE, false, true, &code, 1000), 0);
    EXPECT_EQ(RunProgram(longPath.c_str(), L"", SW_HIDE, false, true, &code, 1000), 0);
    EXPECT_EQ(RunProgram(m_install.File(L"missing.exe").c_str(), L"", SW_HIDE, false, true, &code, 1000), 0);
    EXPECT_EQ(code, 12345u) << "no exit code without a start";
    EXPECT_TRUE(ProgramRuns().empty());
}

TEST_F(PluginCallsTest, RunProgramStartsQuotedWithParametersAndReportsTheExitCode)
{
    std::wstring program = Place(L"ProgramFixtureSigned.exe", L"sub dir\\prog.exe");
    DWORD code = 0;
    // The path contains a space, so the recorded command line proves the program path is quoted,
    // followed by the parameters as given.
    EXPECT_EQ(RunProgram(program.c_str(), L"--exit=7 a b", SW_HIDE, true, true, &code, 20000), 1);
    EXPECT_EQ(code, 7u);
    std::vector<std::string> runs = ProgramRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "\"" + Narrow(program) + "\" --exit=7 a b");
}

TEST_F(PluginCallsTest, RunProgramChecksTheSignatureOnlyWhenAsked)
{
    // The unsigned copy is refused with the check on, leaving code at 99 and recording no run, and
    // is started once the check is off.
    std::wstring program = Place(L"ProgramFixture.exe", L"prog.exe");
    DWORD code = 99;
    EXPECT_EQ(RunProgram(program.c_str(), L"--exit=3", SW_HIDE, true, true, &code, 20000), 0);
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(ProgramRuns().empty());
    EXPECT_EQ(RunProgram(program.c_str(), L"--exit=3", SW_HIDE, false, true, &code, 20000), 1);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(ProgramRuns().size(), 1u);
}

TEST_F(PluginCallsTest, RunProgramWaitsNoLongerThanItsTime)
{
    std::wstring program = Place(L"ProgramFixtureSigned.exe", L"prog.exe");
    DWORD code = 0;
    DWORD start = ::GetTickCount();
    // The program sleeps 30 s but the wait is 300 ms. Returning in well under 10 s shows the wait
    // was bounded, and the exit code then reads STILL_ACTIVE.
    EXPECT_EQ(RunProgram(program.c_str(), L"--sleep=30000", SW_HIDE, false, true, &code, 300), 1);
    EXPECT_LT(::GetTickCount() - start, 10000u);
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "the program is left running";
}

// ---- CallExe ----

TEST_F(PluginCallsTest, CallExeStopsARunningCopyAndLogsAroundTheStart)
{
    std::wstring program = Place(L"ProgramFixtureSigned.exe", L"prog.exe");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    std::wstring line = L"\"" + program + L"\" --sleep=60000";
    // Starts a long-sleeping copy first, then polls up to 100 times at 50 ms (5 s) until its
    // record line appears, so the copy is running before CallExe.
    ASSERT_TRUE(::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CUniqueHandle running(info.hProcess);
    CUniqueHandle thread(info.hThread);
    for (int i = 0; i < 100 && ProgramRuns().empty(); ++i)
        ::Sleep(50);

    CLogCapture log;
    // CallExe must stop the running copy of the same path before starting its own. The old process
    // ends within 5 s, and the second recorded run carries --exit=0.
    CallExe(program.c_str(), L"--exit=0", true, true, 20000);
    EXPECT_EQ(::WaitForSingleObject(running.get(), 5000), WAIT_OBJECT_0) << "the old copy was stopped";
    std::vector<std::string> runs = ProgramRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[1].find("--exit=0"), std::string::npos);
    std::vector<std::string> lines = log.Lines();
    std::string path = Narrow(program);
    // The begin and return log lines carry path, parameters, result and sync flag in these exact
    // formats.
    EXPECT_TRUE(Contains(lines, "call exe begin, path=[" + path + "] cmd=[--exit=0]"));
    EXPECT_TRUE(Contains(lines, "call exe return [1], path=[" + path + "], cmd=[--exit=0], sync[1]"));
}

TEST_F(PluginCallsTest, CallExeOfAMissingFileDoesNothing)
{
    CLogCapture log;
    CallExe(m_install.File(L"missing.exe").c_str(), L"", false, true, 1000);
    CallExe(nullptr, L"", false, true, 1000);
    // A missing file and a null path both return before any logging.
    EXPECT_TRUE(log.Lines().empty());
}

// ---- CallDllEntry ----

TEST_F(PluginCallsTest, CallDllEntryCallsTheOneArgumentEntry)
{
    std::wstring library = Place(L"PluginFixtureSigned.dll", L"plug.dll");
    CLogCapture log;
    // The second call names an export the library lacks. Per the expected lists, it records no
    // call and adds no log lines.
    CallDllEntry(library.c_str(), "PluginEntry", L"p1 p2", true);
    CallDllEntry(library.c_str(), "Missing", L"x", true);
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"PluginEntry param=p1 p2"});
    std::string path = Narrow(library);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"call dll func start, path=[" + path + "]", "call dll fun end, path=[" + path + "]"}));
    // Once the calls are done, the library must no longer be loaded in this process.
    EXPECT_EQ(::GetModuleHandleW(library.c_str()), nullptr) << "the library was freed";
}

TEST_F(PluginCallsTest, CallDllEntrySkipsAnUnsignedLibraryWhenChecking)
{
    std::wstring library = Place(L"PluginFixture.dll", L"plug.dll");
    CLogCapture log;
    // The fixture records the "Uninst" entry as "Uninst1". With checking on, the unsigned library
    // is skipped and logged; with it off, the call goes through.
    CallDllEntry(library.c_str(), "Uninst", L"checked", true);
    EXPECT_TRUE(PluginCalls().empty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"file[" + Narrow(library) + "] check sign fail."});
    CallDllEntry(library.c_str(), "Uninst", L"waived", false);
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"Uninst1 param=waived"});
}

// ---- CallDllInterfaceEx ----

TEST_F(PluginCallsTest, CallDllInterfaceExCallsAgainWithTheAskedSize)
{
    std::wstring library = Place(L"PluginTextFixtureSigned.dll", L"plug.tpi");
    // Each case gives the parameter, the calls the fixture should record, and the text expected
    // back.
    struct Case
    {
        const wchar_t* parameter;
        std::vector<std::string> calls;
        std::wstring answer;
    } cases[] = {
        {L"plain", {"Uninst3 size=260 param=plain"}, L"ok"},
        {L"need=100", {"Uninst3 size=260 param=need=100"}, std::wstring(100, L'x')},
        {L"need=500", {"Uninst3 size=260 param=need=500", "Uninst3 size=501 param=need=500"}, std::wstring(500, L'x')},
        {L"fill", {"Uninst3 size=260 param=fill"}, std::wstring(260, L'f')},
        {L"huge", {"Uninst3 size=260 param=huge"}, L""},
    };
    // The fixture first gets a 260-character buffer. When the parameter asks for more, as with
    // need=500, CallDllInterfaceEx calls again with 501 (the asked size plus one) and returns the
    // 500 characters. need=100 fits in one call, fill uses all 260, and huge yields empty text
    // after one call.
    for (const Case& c : cases) {
        ::DeleteFileW(m_records.File(L"plugin.txt").c_str());
        EXPECT_EQ(CallDllInterfaceEx(library.c_str(), "Uninst", c.parameter, true), c.answer) << Narrow(c.parameter);
        EXPECT_EQ(PluginCalls(), c.calls) << Narrow(c.parameter);
    }
}

TEST_F(PluginCallsTest, CallDllInterfaceExLogsAndGivesNothingWhenNotCalled)
{
    std::wstring unsignedLibrary = Place(L"PluginTextFixture.dll", L"plug.dll");
    std::wstring signedLibrary = Place(L"PluginTextFixtureSigned.dll", L"signed.dll");
    CLogCapture log;
    // Three cases return empty text with no fixture call: an unsigned library with checking on, a
    // signed one lacking the export, and a null path. Each still logs its opening line, and only
    // the unsigned one logs a signature failure.
    EXPECT_EQ(CallDllInterfaceEx(unsignedLibrary.c_str(), "Uninst", L"plain", true), L"");
    EXPECT_EQ(CallDllInterfaceEx(signedLibrary.c_str(), "Missing", L"plain", true), L"");
    EXPECT_EQ(CallDllInterfaceEx(nullptr, "Uninst", L"plain", false), L"");
    EXPECT_TRUE(PluginCalls().empty());
    std::string u = Narrow(unsignedLibrary);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Call Dll Interface Ex ,path=[" + u + "]",
                                                     "file[" + u + "] check sign fail",
                                                     "Call Dll Interface Ex ,path=[" + Narrow(signedLibrary) + "]",
                                                     "Call Dll Interface Ex ,path=[]"}));
    // With checking off, the same unsigned library answers.
    EXPECT_EQ(CallDllInterfaceEx(unsignedLibrary.c_str(), "Uninst", L"plain", false), L"ok");
}

// ---- Is64BitSystem ----

TEST(PluginCallsSystemTest, Is64BitSystemMatchesTheNativeArchitecture)
{
    SYSTEM_INFO info{};
    ::GetNativeSystemInfo(&info);
    // Expected from the native architecture rather than the process's own, so a 32-bit test
    // process on a 64-bit system expects true.
    bool expected = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                    info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64 || info.wProcessorArchitecture == 12;
    EXPECT_EQ(Is64BitSystem(), expected);
}

// ---- CallProgramsOnUninst ----

TEST(PluginCallsWaitTest, ProgramWaitTimeIsCapped)
{
    struct Case
    {
        int32_t waitTime;
        DWORD expected;
    } cases[] = {{0, 50000}, {60000, 50000}, {20000, 20000}, {50000, 50000}, {50001, 50000}, {1, 1}, {-1, 50000}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgramWaitTime(c.waitTime), c.expected) << c.waitTime;
    // A second argument sets a lower cap, so both 0 and 20000 give 300.
    EXPECT_EQ(ProgramWaitTime(0, 300), 300u);
    EXPECT_EQ(ProgramWaitTime(20000, 300), 300u);
}

TEST_F(PluginCallsTest, CallProgramsOnUninstCallsEachEntryInOrder)
{
    Place(L"PluginFixtureSigned.dll", L"plug\\a.dll");
    Place(L"PluginFixtureOther.dll", L"plug\\other.dll");
    std::wstring program = Place(L"ProgramFixtureSigned.exe", L"prog.exe");
    // In order: a missing library (logged, skipped), then dll types in any letter case. "exe "
    // with a trailing blank matches no type. Next come a signer mismatch then a match, a second
    // export, a second program, and an unknown type. Only three library calls and one run result.
    std::vector<PluginRecord> programs = {
        Program(L"plug\\missing.dll", L"dll", L"PluginEntry", L"m", L"", L""),
        Program(L"plug\\a.dll", L"DLL", L"PluginEntry", L"first", L"", L""),
        Program(L"prog.exe", L"exe ", L"", L"", L"--exit=1", L""),
        Program(L"plug\\other.dll", L"dll", L"PluginEntry", L"wrong signer", L"", kSigner),
        Program(L"plug\\other.dll", L"dll", L"PluginEntry", L"right signer", L"", kOtherSigner),
        Program(L"plug\\a.dll", L"Dll", L"Uninst", L"second", L"", L""),
        Program(L"prog.exe", L"eXe", L"", L"", L"--exit=2", L"", 0, 1),
        Program(L"plug\\a.dll", L"other", L"PluginEntry", L"none", L"", L""),
    };
    // The folder passed has an extra "\ignored" part. With the length argument set to the install
    // path's length, entries still resolve under the install folder, as the logged paths show.
    std::wstring folder = m_install.Path() + L"\\ignored";
    CLogCapture log;
    // Returns 1 here and 0 with a null folder.
    EXPECT_EQ(CallProgramsOnUninst(programs, folder.c_str(), static_cast<int>(m_install.Path().size())), 1);
    EXPECT_EQ(PluginCalls(), (std::vector<std::string>{"PluginEntry param=first", "PluginEntry param=right signer",
                                                       "Uninst1 param=second"}));
    std::vector<std::string> runs = ProgramRuns();
    ASSERT_EQ(runs.size(), 1u) << "\"exe \" is no type";
    EXPECT_EQ(runs[0], "\"" + Narrow(program) + "\" --exit=2");
    std::vector<std::string> lines = log.Lines();
    std::string install = Narrow(m_install.Path());
    EXPECT_TRUE(Contains(lines, "file[" + install + "\\plug\\missing.dll] is not exist"));
    // A signType that does not match the signer logs the type and the full path.
    EXPECT_TRUE(Contains(lines, "check sign fail, signType[" + Narrow(kSigner) + "], filepath[" + install +
                                    "\\plug\\other.dll]"));
    EXPECT_TRUE(Contains(lines, "call exe return [1], path=[" + Narrow(program) + "], cmd=[--exit=2], sync[1]"));
    EXPECT_EQ(CallProgramsOnUninst(programs, nullptr, 10), 0);
}

TEST_F(PluginCallsTest, CallProgramsOnUninstRequiresASignatureWithoutSignType)
{
    Place(L"PluginFixture.dll", L"plug.dll");
    CLogCapture log;
    // Even with an empty signType the library needs a valid signature, so the unsigned one is
    // skipped and logged with signType[].
    CallProgramsOnUninst({Program(L"plug.dll", L"dll", L"PluginEntry", L"x", L"", L"")}, m_install.Path().c_str(),
                         static_cast<int>(m_install.Path().size()));
    EXPECT_TRUE(PluginCalls().empty());
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"check sign fail, signType[], filepath[" + Narrow(m_install.File(L"plug.dll")) + "]"});
}

TEST_F(PluginCallsTest, CallProgramsOnUninstWaitsAtMostTheCapAndNotWithoutSync)
{
    Place(L"ProgramFixtureSigned.exe", L"prog.exe");
    struct Case
    {
        int32_t waitTime;
        int32_t sync;
    } cases[] = {{0, 1}, {60000, 1}, {20000, 1}, {20000, 0}};
    for (const Case& c : cases) {
        DWORD start = ::GetTickCount();
        // The final 300 caps the wait. The 30 s sleeper returns in under 10 s for zero, large and
        // in-range wait times, and with sync 0 it is not waited for at all.
        CallProgramsOnUninst({Program(L"prog.exe", L"exe", L"", L"", L"--sleep=30000", L"", c.waitTime, c.sync)},
                             m_install.Path().c_str(), static_cast<int>(m_install.Path().size()), 300);
        EXPECT_LT(::GetTickCount() - start, 10000u) << c.waitTime << " " << c.sync;
    }
    // Polls up to 5 s for all four runs to record themselves.
    for (int i = 0; i < 100 && ProgramRuns().size() < 4; ++i)
        ::Sleep(50);  // the last one was not awaited
    EXPECT_EQ(ProgramRuns().size(), 4u);
}

// ---- CallRundllUnregister ----

TEST_F(PluginCallsTest, CallRundllUnregisterRunsItemsThroughTheSignedHost)
{
    // The host matching the system's bitness is the signed copy and the other is unsigned, so the
    // recorded run proves the right host was picked.
    bool is64 = Is64BitSystem();
    std::wstring host = Place(L"ProgramFixtureSigned.exe", is64 ? L"Utils\\rundll64.exe" : L"Utils\\rundll.exe");
    Place(L"ProgramFixture.exe", is64 ? L"Utils\\rundll.exe" : L"Utils\\rundll64.exe");
    std::wstring library = Place(L"PluginFixture.dll", L"plug.dll");
    std::vector<UnregisterRecord> items = {Unregister(L"missing.dll", L"Reg", L"x", 1000),
                                           Unregister(L"plug.dll", L"DllUnregisterServer", L"--exit=0 /s", 20000)};
    CLogCapture log;
    // The missing library is logged and skipped. The existing one, though unsigned itself, runs
    // through the host with --dll="path" --entry=name followed by its command line.
    EXPECT_EQ(CallRundllUnregister(items, m_install.Path().c_str()), 1);
    EXPECT_EQ(ProgramRuns(), std::vector<std::string>{"\"" + Narrow(host) + "\" --dll=\"" + Narrow(library) +
                                                      "\" --entry=DllUnregisterServer --exit=0 /s"});
    EXPECT_TRUE(Contains(log.Lines(), "file[" + Narrow(m_install.File(L"missing.dll")) + "] is not exist"));
    EXPECT_EQ(CallRundllUnregister(items, nullptr), 0);
}

TEST_F(PluginCallsTest, CallRundllUnregisterRunsNothingWithAnUnsignedHost)
{
    Place(L"ProgramFixture.exe", L"Utils\\rundll64.exe");
    Place(L"ProgramFixture.exe", L"Utils\\rundll.exe");
    Place(L"PluginFixture.dll", L"plug.dll");
    CLogCapture log;
    // With both hosts unsigned nothing runs and nothing is logged, not even the missing-library
    // line, and the result is 0.
    EXPECT_EQ(CallRundllUnregister({Unregister(L"plug.dll", L"E", L"", 1000), Unregister(L"missing.dll", L"E", L"", 1000)},
                                   m_install.Path().c_str()),
              0);
    EXPECT_TRUE(ProgramRuns().empty());
    EXPECT_TRUE(log.Lines().empty());
}

// ---- CallRunList ----

TEST_F(PluginCallsTest, CallRunListCallsLibrariesAndPrograms)
{
    // CScratchRoot is passed in as the root key that CallRunList reads kRunListKey from.
    CScratchRoot root;
    Place(L"PluginTextFixtureSigned.dll", L"plug\\text.DLL");
    std::wstring unsignedTpi = Place(L"PluginTextFixture.dll", L"plug\\uns.tpi");
    std::wstring regtest = Place(L"ProgramFixture.exe", L"tool\\regtest.exe");
    Place(L"ProgramFixture.exe", L"tool\\unsigned.exe");
    Place(L"PluginTextFixtureSigned.dll", L"plug\\ignored.txt");
    // kRunListKey values map a name relative to the install folder to its parameter text.
    root.SetValue(kRunListKey, L"plug\\text.DLL", L"need=300");
    root.SetValue(kRunListKey, L"plug\\uns.tpi", L"plain");
    root.SetValue(kRunListKey, L"tool\\regtest.exe", L"--exit=0 /Regtest");
    root.SetValue(kRunListKey, L"tool\\unsigned.exe", L"--exit=0");
    root.SetValue(kRunListKey, L"plug\\missing.dll", L"plain");
    root.SetValue(kRunListKey, L"plug\\ignored.txt", L"plain");

    CLogCapture log;
    // The last three texts show up appended to program command lines as --PRODUCT= and --PID=.
    CallRunList(root.Get(), m_install.Path().c_str(), L"zazado", L"1234", 20000);
    // Only the signed library is called, twice because it asks for 300 characters. Its upper-case
    // .DLL extension still counts as a library.
    EXPECT_EQ(PluginCalls(),
              (std::vector<std::string>{"Uninst3 size=260 param=need=300", "Uninst3 size=301 param=need=300"}));
    // Only regtest.exe runs, since its /Regtest parameter skips the signature check. unsigned.exe
    // returns 0 without a recorded run.
    EXPECT_EQ(ProgramRuns(), std::vector<std::string>{"\"" + Narrow(regtest) +
                                                      "\" --exit=0 /Regtest --PRODUCT=zazado --PID=1234"});
    std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(Contains(lines, "Regtest, no need to check sign."));
    // Extensions are logged as read, so .tpi and .txt both appear, yet the .txt entry leads to no
    // call.
    EXPECT_TRUE(Contains(lines, "file extension:.tpi"));
    EXPECT_TRUE(Contains(lines, "file extension:.txt"));
    EXPECT_TRUE(Contains(lines, "file[" + Narrow(unsignedTpi) + "] check sign fail"));
    EXPECT_TRUE(Contains(lines, "CallDllInterfaceEx return value=" + std::string(300, 'x')));
    EXPECT_TRUE(Contains(lines, "call exe begin, path=[" + Narrow(regtest) +
                                    "] ,cmd=[--exit=0 /Regtest --PRODUCT=zazado --PID=1234]"));
    EXPECT_TRUE(Contains(lines, "call exe return [0], path=[" + Narrow(m_install.File(L"tool\\unsigned.exe")) +
                                    "], cmd=[--exit=0 --PRODUCT=zazado --PID=1234], sync[1]"));
}

TEST_F(PluginCallsTest, CallRunListWithoutKeyOrFolderDoesNothing)
{
    CScratchRoot root;
    CLogCapture log;
    // Runs first with the list key absent, then with it present but the folder missing or null.
    // None of these logs anything.
    CallRunList(root.Get(), m_install.Path().c_str(), L"", L"", 1000);
    root.SetValue(kRunListKey, L"plug.dll", L"plain");
    CallRunList(root.Get(), m_install.File(L"missing").c_str(), L"", L"", 1000);
    CallRunList(root.Get(), nullptr, L"", L"", 1000);
    EXPECT_TRUE(log.Lines().empty());
}

// ---- CallFilePeList ----

TEST_F(PluginCallsTest, CallFilePeListCallsSignedLibrariesAndProgramsWithTheSwitch)
{
    CScratchRoot root;
    Place(L"PluginFixtureSigned.dll", L"a.dll");
    std::wstring unsignedLibrary = Place(L"PluginFixture.dll", L"b.DLL");
    std::wstring program = Place(L"ProgramFixtureSigned.exe", L"p.exe");
    Place(L"ProgramFixture.exe", L"u.exe");
    root.SetValue(kFilePeKey, L"a.dll", L"library text");
    root.SetValue(kFilePeKey, L"b.DLL", L"unsigned text");
    root.SetValue(kFilePeKey, L"p.exe", L"-q");
    root.SetValue(kFilePeKey, L"u.exe", L"-q");
    root.SetValue(kFilePeKey, L"missing.exe", L"-q");

    CLogCapture log;
    // The signed library gets its value text, while unsigned b.DLL is skipped and logged. Only the
    // signed program runs, with /uninstall and a fixed product switch appended. u.exe and
    // missing.exe run nothing.
    CallFilePeList(root.Get(), m_install.Path().c_str(), 20000);
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"Uninst1 param=library text"});
    EXPECT_EQ(ProgramRuns(), std::vector<std::string>{"\"" + Narrow(program) + "\" -q /uninstall /product=tapix"});
    EXPECT_TRUE(Contains(log.Lines(), "file[" + Narrow(unsignedLibrary) + "] check sign fail."));
}

// ---- Wallpaper helper ----

TEST_F(PluginCallsTest, WallpaperHelperEntryIsCalledWhenSigned)
{
    CallWallpaperHelper(m_install.Path());  // missing: nothing
    // An unsigned helper placed under kWallpaperHelper is not called. The signed one is then
    // called once with an empty parameter, recorded as Uninst1.
    Place(L"PluginFixture.dll", kWallpaperHelper);
    CallWallpaperHelper(m_install.Path());
    EXPECT_TRUE(PluginCalls().empty());
    Place(L"PluginFixtureSigned.dll", kWallpaperHelper);
    CallWallpaperHelper(m_install.Path());
    EXPECT_EQ(PluginCalls(), std::vector<std::string>{"Uninst1 param="});
}

}  // namespace
