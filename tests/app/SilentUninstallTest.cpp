// A whole silent uninstall by the real Uninstall.exe, relocated as the first stage relocates it,
// against an installation laid out in the prefix with running product processes.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <regex>
#include <string>
#include <vector>

#include "FixtureProcess.h"
#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/PathUtils.h"
#include "engine/ProcessTermination.h"

namespace {

std::vector<int> ProgressValues(const std::string& log)
{
    std::vector<int> values;
    std::regex line("Progress: (-?[0-9]+)\r\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1].str()));
    return values;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(SilentUninstall, StopsTheProductEmptiesItsFolderAndDefersWhatIsInUse)
{
    AppPathsValue appPaths;
    CTempFolder temp;
    CTempFolder install;
    CTempFolder outside;
    appPaths.Set(install.Path());
    auto in = [&](const wchar_t* relative) { return JoinPath(install.Path(), relative); };

    // The product's processes: one honours the quit event, one ignores it, one elsewhere has the
    // helper library loaded.
    ASSERT_TRUE(PlaceFixture(L"QuitHonouring.exe", in(L"zazado.exe")));
    ASSERT_TRUE(PlaceFixture(L"QuitIgnoring.exe", in(L"web_helper.exe")));
    ASSERT_TRUE(PlaceFixture(L"VeluHpFixture.dll", in(L"Utils\\VeluHp.dll")));
    ASSERT_TRUE(PlaceFixture(L"LibraryUser.exe", outside.File(L"host.exe")));
    CFixtureProcess honouring;
    CFixtureProcess ignoring;
    CFixtureProcess libraryUser;
    ASSERT_TRUE(honouring.StartReady(in(L"zazado.exe"), kProductQuitEvent));
    ASSERT_TRUE(ignoring.StartReady(in(L"web_helper.exe"), kProductQuitEvent));
    ASSERT_TRUE(libraryUser.StartReady(outside.File(L"host.exe"), L"\"" + in(L"Utils\\VeluHp.dll") + L"\""));

    // Listed files and folders, an unlisted unsigned file, an unlisted signed one, a library in use.
    ASSERT_TRUE(MakeDataFile(in(L"chrome_100_percent.pak")));
    ASSERT_TRUE(MakeDataFile(in(L"resources\\deep\\er\\a.txt")));
    ASSERT_TRUE(MakeDataFile(in(L"notes.txt")));
    ASSERT_TRUE(PlaceFixture(L"PluginFixtureSigned.dll", in(L"extra.dll")));
    ASSERT_TRUE(PlaceFixture(L"ZulnetFixture.dll", in(L"locales\\engine.dll")));
    CUniqueModule inUse(::LoadLibraryW(in(L"locales\\engine.dll").c_str()));
    ASSERT_TRUE(inUse);

    // The relocated copy.
    std::wstring copyFolder = temp.File(NewGuidText() + L".tmp");
    ASSERT_TRUE(::CreateDirectoryW(copyFolder.c_str(), nullptr));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copyFolder, L"Uninstall.exe")));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copyFolder, L"7z.dll")));
    ASSERT_TRUE(PlaceInstalledSevenZip(install.Path()));

    DWORD started = ::GetTickCount();
    CChild child(JoinPath(copyFolder, L"Uninstall.exe"), SilentSecondStage(), temp.Path());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitExit(120000));
    DWORD elapsed = ::GetTickCount() - started;
    EXPECT_EQ(child.ExitCode(), 0u);
    std::string log = ReadFileBytes(temp.File(L"tapix_uninst.log"));

    // Processes: the honouring one left by itself; the other was killed after the 30 s wait.
    ASSERT_TRUE(honouring.Ended());
    EXPECT_EQ(honouring.ExitCode(), 7u);
    ASSERT_TRUE(ignoring.Ended());
    EXPECT_EQ(ignoring.ExitCode(), 0u);
    EXPECT_GE(elapsed, 29000u);
    ASSERT_TRUE(libraryUser.Ended());
    EXPECT_EQ(libraryUser.ExitCode(), 0xFFFFFFFFu);

    // The procedure's lines, in order.
    const std::wstring lines[] = {L"OnUninstallStart callback...",
                                  L"start call program",
                                  L"start close all processes",
                                  L"remove desktop shortcuts",
                                  L"remove start menu shortcuts",
                                  L"remove cef cache",
                                  L"remove file by registry",
                                  L"remove registry",
                                  L"remove autorun",
                                  L"start delete all files in " + install.Path(),
                                  L"File NOT exists in xml: notes.txt",
                                  L"end delete all files in " + install.Path(),
                                  L"start create runonce bat",
                                  L"CMainWnd::OnClose",
                                  L"CMainWnd::OnClose finish"};
    size_t previous = 0;
    for (const std::wstring& line : lines) {
        size_t at = log.find(Narrow(line), previous);
        EXPECT_NE(at, std::string::npos) << Narrow(line) << "\n" << log;
        if (at != std::string::npos)
            previous = at;
    }

    EXPECT_NE(log.find("CInstallingModel::OnRealInstallEnd"), std::string::npos);
    // Processes of the other bitness are read by their image name, not reported as failures.
    EXPECT_EQ(log.find("GetModuleFileNameEx Failed"), std::string::npos) << log.substr(0, 4000);

    // Progress: the stages, the file ticks between 10 and 98, then 97, 98, 99.
    std::vector<int> progress = ProgressValues(log);
    ASSERT_GE(progress.size(), 11u) << log;
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 7), (std::vector<int>{1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(std::vector<int>(progress.end() - 3, progress.end()), (std::vector<int>{97, 98, 99}));
    for (size_t i = 7; i + 3 < progress.size(); ++i) {
        EXPECT_GE(progress[i], 10);
        EXPECT_LE(progress[i], 98);
        if (i > 7) {
            EXPECT_GE(progress[i], progress[i - 1]);
        }
    }

    // Files: listed and signed ones gone, the unlisted unsigned one kept, the library in use cut.
    EXPECT_FALSE(PathExists(in(L"chrome_100_percent.pak")));
    EXPECT_FALSE(PathExists(in(L"resources")));
    EXPECT_FALSE(PathExists(in(L"zazado.exe")));
    EXPECT_FALSE(PathExists(in(L"Utils")));
    EXPECT_FALSE(PathExists(in(L"extra.dll")));
    EXPECT_TRUE(PathExists(in(L"notes.txt")));
    EXPECT_FALSE(PathExists(in(L"locales")));
    std::smatch cut;
    std::string cutPrefix = "cut " + Narrow(in(L"locales\\engine.dll")) + " to ";
    size_t cutAt = log.find(cutPrefix);
    ASSERT_NE(cutAt, std::string::npos) << log;
    std::string cutPath = log.substr(cutAt + cutPrefix.size(), log.find(" success", cutAt) - cutAt - cutPrefix.size());
    std::wstring cutFile(cutPath.begin(), cutPath.end());
    EXPECT_TRUE(PathExists(cutFile));

    // The uninstall date was recorded.
    wchar_t date[64] = {};
    DWORD size = sizeof(date);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\VeluWallPaperEver", L"unistdate", RRF_RT_REG_SZ, nullptr,
                             date, &size),
              ERROR_SUCCESS);
    EXPECT_TRUE(std::regex_match(Narrow(date), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << Narrow(date);

    // The relocated copy's folder waits for the restart (its program was running), like the cut
    // library; the restart removes both.
    inUse.reset();
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    CChild restart(JoinPath(system, L"wineboot.exe"), L"-r", temp.Path());
    ASSERT_TRUE(restart.Started());
    ASSERT_TRUE(restart.WaitExit(60000));
    EXPECT_FALSE(PathExists(cutFile));
    EXPECT_FALSE(PathExists(copyFolder));
    EXPECT_TRUE(PathExists(in(L"notes.txt"))) << "the user's own file stays";
}

}  // namespace
