/*
 * Tests the restore run, which rebuilds shortcuts, the uninstall entry and autorun from a recorded
 * install folder. Each test gets scratch common and per-user desktop and program-menu folders and
 * an install folder whose name has a short form. The install folder holds a versioned main program
 * and an unversioned uninstaller, and registry changes go into a CRegistrySandbox. The logon-task
 * creator is swapped for one that counts its calls and returns 0. The tests record the folder with
 * RepairInstallDir, call RestoreProductIn, and then inspect links through ReadShellLink, registry
 * values, config.set and the Run key. Helpers build version resources by hand to test the size
 * limit of FixedVersionText.
 */
#include "engine/RestoreRun.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/ComPtr.h"
#include "app/Handles.h"
#include "app/PathUtils.h"
#include "config/ProductIdentity.h"
#include "engine/Autorun.h"
#include "engine/FileRemoval.h"

namespace {

const std::wstring kEntryKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zazado";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kDisplayLink = std::wstring(product::kDisplayName) + L".lnk";
const std::wstring kOldLink = std::wstring(product::kChineseShortName) + L".lnk";
const std::wstring kUninstallLink = std::wstring(L"卸载") + product::kDisplayName + L".lnk";

std::wstring ShortPath(const std::wstring& path)
{
    wchar_t text[MAX_PATH] = {};
    ::GetShortPathNameW(path.c_str(), text, MAX_PATH);
    return text;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

std::wstring ReadString(HKEY root, const std::wstring& key, const std::wstring& name)
{
    wchar_t text[1024] = {};
    DWORD type = 0;
    // One wchar_t is held back and the buffer starts zeroed, so the text stays terminated even
    // when the value fills the room.
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    if (::SHGetValueW(root, key.c_str(), name.c_str(), &type, text, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return L"<missing>";
    return text;
}

// A REG_DWORD value; MAXDWORD when missing or of another type.
DWORD ReadNumber(HKEY root, const std::wstring& key, const std::wstring& name)
{
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    // MAXDWORD cannot be confused with any of the values the tests expect.
    if (::SHGetValueW(root, key.c_str(), name.c_str(), &type, &value, &bytes) != ERROR_SUCCESS || type != REG_DWORD)
        return MAXDWORD;
    return value;
}

// The bytes of every file below folder, as a listing of it counts them.
unsigned long long FolderBytes(const std::wstring& folder)
{
    unsigned long long total = 0;
    WIN32_FIND_DATAW entry{};
    CUniqueFind find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find)
        return 0;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // Folders are summed recursively; for a file the 64-bit size is rebuilt from its high and
        // low halves.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += FolderBytes(folder + L"\\" + name);
        else
            total += (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    } while (::FindNextFileW(find.get(), &entry));
    return total;
}

// The folder's creation day as yyyymmdd, local time.
std::wstring InstallDate(const std::wstring& folder)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME day{};
    if (!::GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data) ||
        !::FileTimeToLocalFileTime(&data.ftCreationTime, &local) || !::FileTimeToSystemTime(&local, &day))
        return L"<unreadable>";
    wchar_t text[16] = {};
    // For example, a creation day of 5 March 2021 gives "20210305".
    swprintf(text, 16, L"%04u%02u%02u", day.wYear, day.wMonth, day.wDay);
    return text;
}

bool KeyExists(HKEY root, const std::wstring& key)
{
    CUniqueKey handle;
    return ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS;
}

// A version resource with the given fixed version and a filler value of fillerBytes bytes.
std::vector<BYTE> VersionResource(DWORD versionMS, DWORD versionLS, size_t fillerBytes)
{
    std::vector<BYTE> data;
    // Rounds the size up to a multiple of 4, so 6 becomes 8 and 8 stays 8.
    auto align = [&data] { data.resize((data.size() + 3) & ~size_t(3)); };
    // Writes a block header: a length word left at 0 for close to fill in, the value length, the
    // type (0 for binary, 1 for text) and the null-terminated key, then pads to 4 bytes. It
    // returns where the block starts.
    auto header = [&](WORD valueLength, WORD type, const std::wstring& key) {
        size_t start = data.size();
        data.resize(start + 6);
        memcpy(&data[start + 2], &valueLength, 2);
        memcpy(&data[start + 4], &type, 2);
        const BYTE* text = reinterpret_cast<const BYTE*>(key.c_str());
        data.insert(data.end(), text, text + (key.size() + 1) * sizeof(wchar_t));
        align();
        return start;
    };
    auto close = [&data](size_t start) {
        // The length is everything written since the block began, children included, so inner
        // blocks must be closed before outer ones.
        WORD length = static_cast<WORD>(data.size() - start);
        memcpy(&data[start], &length, 2);
    };

    size_t root = header(sizeof(VS_FIXEDFILEINFO), 0, L"VS_VERSION_INFO");
    VS_FIXEDFILEINFO fixed = {};
    // 0xFEEF04BD is the signature the version API requires in VS_FIXEDFILEINFO.
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x00010000;
    fixed.dwFileVersionMS = versionMS;
    fixed.dwFileVersionLS = versionLS;
    const BYTE* raw = reinterpret_cast<const BYTE*>(&fixed);
    data.insert(data.end(), raw, raw + sizeof(fixed));
    align();
    size_t block = header(0, 1, L"VarFileInfo");
    // The filler's declared value length is cast to WORD. Its bytes are zeros and serve only to
    // make the resource as large as the test needs.
    size_t filler = header(static_cast<WORD>(fillerBytes), 0, L"Filler");
    data.resize(data.size() + fillerBytes);
    align();
    close(filler);
    close(block);
    close(root);
    return data;
}

// Replaces all resources of the module file with the version resource.
bool PutVersionResource(const std::wstring& path, const std::vector<BYTE>& resource)
{
    // TRUE makes the update remove every existing resource, so the version resource built here is
    // the only one left.
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), TRUE);
    if (!update)
        return false;
    // Type 16 is RT_VERSION, and the resource is stored as ID 1 with neutral language.
    BOOL ok = ::UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), const_cast<BYTE*>(resource.data()),
                                static_cast<DWORD>(resource.size()));
    // Changes are discarded when UpdateResourceW failed, and true comes back only when both steps
    // succeeded.
    return ::EndUpdateResourceW(update, !ok) && ok;
}

int g_taskCalls = 0;
int FailingLogonTask(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int)
{
    // Counts calls and returns 0. The tests expect the Run value to be written anyway.
    ++g_taskCalls;
    return 0;
}

// Four special folders, an install folder whose long name has a short form, a scratch HKLM with
// the Run key, and a logon-task creator that fails.
class RestoreRunTest : public RemovalTest
{
protected:
    void SetUp() override
    {
        RemovalTest::SetUp();
        // Every special folder and the install folder must be created before anything is placed in
        // them.
        for (const std::wstring* folder : {&m_commonDesktop, &m_userDesktop, &m_commonPrograms, &m_userPrograms,
                                           &m_install})
            ASSERT_EQ(ERROR_SUCCESS, static_cast<LONG>(::SHCreateDirectoryExW(nullptr, folder->c_str(), nullptr)));
        ASSERT_TRUE(CopyInto(BuildPath(L"fixtures\\VersionFixture.dll"), Program()));
        // The uninstaller is a plain data file without a version resource, which is why its
        // version text is empty.
        MakeFile(Uninstaller());
        // The size of 4 bytes is "x" and its terminator. The extra value ensures the Run key
        // exists and holds something that must survive.
        ASSERT_TRUE(::SHSetValueW(HKEY_LOCAL_MACHINE, kRunKey.c_str(), L"Other", REG_SZ, L"x", 4) == ERROR_SUCCESS);
        g_taskCalls = 0;
        // The previous creator is kept so that TearDown can put it back before the base class
        // clears the logger and COM.
        m_previousTask = SetLogonTaskFunction(&FailingLogonTask);
    }
    void TearDown() override
    {
        SetLogonTaskFunction(m_previousTask);
        RemovalTest::TearDown();
    }

    void RecordInstallFolder(const std::wstring& folder)
    {
        ASSERT_TRUE(RepairInstallDir(HKEY_LOCAL_MACHINE, folder));
    }
    void Restore()
    {
        RestoreProductIn(HKEY_LOCAL_MACHINE, m_commonDesktop, m_userDesktop, m_commonPrograms, m_userPrograms);
    }

    std::wstring Program() const { return JoinPath(m_install, product::kMainExe); }
    std::wstring Uninstaller() const { return JoinPath(m_install, L"Uninstall.exe"); }
    std::wstring MenuFolder() const { return JoinPath(m_commonPrograms, product::kDisplayName); }

    void ExpectLink(const std::wstring& link, const std::wstring& target, int iconIndex)
    {
        SCOPED_TRACE(link.c_str());
        ShellLinkInfo info = ReadShellLink(link);
        ASSERT_TRUE(info.loaded);
        EXPECT_TRUE(SameText(target, info.target));
        EXPECT_TRUE(SameText(m_install, info.directory));
        // Show command 5 is SW_SHOW. The icon is expected as the target's short path.
        EXPECT_EQ(5, info.showCommand);
        EXPECT_TRUE(SameText(ShortPath(target), info.iconPath));
        EXPECT_EQ(iconIndex, info.iconIndex);
    }

    std::wstring Config(const wchar_t* name) const
    {
        wchar_t text[64] = {};
        ::GetPrivateProfileStringW(L"auto_run", name, L"<none>", text, 64,
                                   JoinPath(m_install, L"config.set").c_str());
        return text;
    }
    std::wstring RunValue() const { return ReadString(HKEY_LOCAL_MACHINE, kRunKey, autorun::kName); }
    std::wstring ExpectedRunValue() const { return L"\"" + Program() + L"\" /autorun --from=task"; }

    CRegistrySandbox m_sandbox;
    std::wstring m_commonDesktop = m_root.File(L"Public\\Desktop");
    std::wstring m_userDesktop = m_root.File(L"User\\Desktop");
    std::wstring m_commonPrograms = m_root.File(L"Public\\Programs");
    std::wstring m_userPrograms = m_root.File(L"User\\Programs");
    std::wstring m_install = m_root.File(L"Velu Wallpaper Install");
    LogonTaskFunction m_previousTask = nullptr;
};

TEST_F(RestoreRunTest, LinkCarriesTargetFolderShowCommandAndShortIcon)
{
    // The install folder's name must have a distinct short form, or the short-icon check could not
    // fail.
    ASSERT_FALSE(SameText(ShortPath(Program()), Program()));
    for (int index : {0, 1, 7}) {
        std::wstring link = JoinPath(m_userDesktop, L"link" + std::to_wstring(index) + L".lnk");
        ASSERT_TRUE(CreateShellLink(link, Program(), index));
        ExpectLink(link, Program(), index);
    }

    std::wstring missing = JoinPath(m_userDesktop, L"missing.lnk");
    // A link to a missing target fails and leaves no file behind.
    EXPECT_FALSE(CreateShellLink(missing, JoinPath(m_install, L"absent.exe"), 1));
    EXPECT_FALSE(PathExists(missing));
}

TEST_F(RestoreRunTest, FixedVersionOrEmpty)
{
    EXPECT_EQ(L"9.8.7.6", FixedVersionText(Program()));
    EXPECT_EQ(L"", FixedVersionText(Uninstaller()));
    EXPECT_EQ(L"", FixedVersionText(JoinPath(m_install, L"absent.exe")));
}

TEST_F(RestoreRunTest, VersionResourceOverTheLimitGivesEmptyText)
{
    struct Case
    {
        DWORD ms;
        DWORD ls;
        size_t filler;
        const wchar_t* expected;
    };
    // 0xFFFF0000 and 0x000A9C40 give 65535.0.10.40000, each half read as a decimal part. With
    // 17000 filler bytes the resource still exists, as the size check confirms, yet the text must
    // be empty.
    for (const Case& c : {Case{0x00010002, 0x00030004, 64, L"1.2.3.4"},
                          Case{0xFFFF0000, 0x000A9C40, 4000, L"65535.0.10.40000"},
                          Case{0x00010002, 0x00030004, 17000, L""}}) {
        SCOPED_TRACE(c.expected);
        std::wstring file = m_root.File(L"v" + std::to_wstring(c.filler) + L".exe");
        ASSERT_TRUE(CopyInto(BuildPath(L"fixtures\\VersionFixture.dll"), file));
        ASSERT_TRUE(PutVersionResource(file, VersionResource(c.ms, c.ls, c.filler)));
        DWORD unused = 0;
        ASSERT_NE(0u, ::GetFileVersionInfoSizeW(file.c_str(), &unused));
        EXPECT_EQ(c.expected, FixedVersionText(file));
    }
}

TEST_F(RestoreRunTest, FullRestoreReplacesOldShortcutsWritesEntryAndAutorun)
{
    // Recording the folder first is required; without it the restore does nothing, as the last
    // test shows.
    RecordInstallFolder(m_install);
    // Old and stale shortcuts the run must remove; the siblings stay.
    for (const auto& folder : {m_commonDesktop, m_userDesktop}) {
        MakeFile(JoinPath(folder, kOldLink));
        MakeFile(JoinPath(folder, kDisplayLink));
        MakeFile(JoinPath(folder, L"Other.lnk"));
    }
    MakeFile(JoinPath(m_commonPrograms, std::wstring(product::kChineseShortName) + L"\\sub\\a.lnk"));
    MakeFile(JoinPath(MenuFolder(), L"stale.lnk"));
    MakeFile(JoinPath(m_userPrograms, std::wstring(product::kChineseShortName) + L"\\a.lnk"));
    MakeFile(JoinPath(m_userPrograms, std::wstring(product::kDisplayName) + L"\\keep.lnk"));
    MakeFile(JoinPath(m_commonPrograms, L"Other\\keep.lnk"));

    Restore();

    for (const auto& folder : {m_commonDesktop, m_userDesktop}) {
        EXPECT_FALSE(PathExists(JoinPath(folder, kOldLink)));
        EXPECT_TRUE(PathExists(JoinPath(folder, L"Other.lnk")));
    }
    // The old per-user desktop link is removed and not recreated there. The new desktop link goes
    // to the common desktop.
    EXPECT_FALSE(PathExists(JoinPath(m_userDesktop, kDisplayLink)));
    EXPECT_FALSE(PathExists(JoinPath(m_commonPrograms, product::kChineseShortName)));
    EXPECT_FALSE(PathExists(JoinPath(MenuFolder(), L"stale.lnk")));
    EXPECT_FALSE(PathExists(JoinPath(m_userPrograms, product::kChineseShortName)));
    // In the per-user programs folder, only the old-named menu folder is removed; the folder under
    // the display name stays.
    EXPECT_TRUE(PathExists(JoinPath(m_userPrograms, std::wstring(product::kDisplayName) + L"\\keep.lnk")));
    EXPECT_TRUE(PathExists(JoinPath(m_commonPrograms, L"Other\\keep.lnk")));

    ExpectLink(JoinPath(m_commonDesktop, kDisplayLink), Program(), 1);
    ExpectLink(JoinPath(MenuFolder(), kDisplayLink), Program(), 1);
    ExpectLink(JoinPath(MenuFolder(), kUninstallLink), Uninstaller(), 0);

    const std::pair<const wchar_t*, std::wstring> expected[] = {
        {L"DisplayIcon", m_install + L"\\Utils\\veluwallpaper.ico"},
        {L"DisplayName", L"Velu动态壁纸"},
        {L"DisplayVersion", L"9.8.7.6"},
        {L"InstallLocation", m_install},
        {L"Publisher", product::kMakerName},
        {L"UninstallString", m_install + L"\\Uninstall.exe"},
        {L"URLInfoAbout", product::kHomePage},
        // What the list of installed programs and deployment tools read besides.
        {L"QuietUninstallString", L"\"" + m_install + L"\\Uninstall.exe\" /S"},
        {L"InstallDate", InstallDate(m_install)},
    };
    for (const auto& value : expected)
        EXPECT_EQ(value.second, ReadString(HKEY_LOCAL_MACHINE, kEntryKey, value.first)) << value.first;
    const std::pair<const wchar_t*, DWORD> numbers[] = {
        {L"NoModify", 1},
        {L"NoRepair", 1},
        {L"EstimatedSize", static_cast<DWORD>((FolderBytes(m_install) + 1023) / 1024)},
    };
    for (const auto& value : numbers)
        EXPECT_EQ(value.second, ReadNumber(HKEY_LOCAL_MACHINE, kEntryKey, value.first)) << value.first;
    CUniqueKey entry;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntryKey.c_str(), 0, KEY_READ, entry.put()));
    DWORD count = 0;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryInfoKeyW(entry.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                &count, nullptr, nullptr, nullptr, nullptr));
    // Nine strings plus three numbers make 12, so the entry holds no other values.
    EXPECT_EQ(12u, count);

    EXPECT_EQ(L"1", Config(L"open"));
    // The task creator was tried once, and its failure still left the Run value in place.
    EXPECT_EQ(1, g_taskCalls);
    EXPECT_EQ(ExpectedRunValue(), RunValue());
}

// A missing target stops the links there and leaves the uninstall entry out; autorun still comes.
TEST_F(RestoreRunTest, MissingTargetStopsLinksAndEntry)
{
    struct Case
    {
        const wchar_t* removed;
        bool desktopLink;
        bool menuLink;
    };
    // Without the uninstaller, the program links are still made but the uninstall link and the
    // entry are not. Without the main program, no link is made at all.
    for (const Case& c : {Case{L"Uninstall.exe", true, true}, Case{L"zazado.exe", false, false}}) {
        SCOPED_TRACE(c.removed);
        RecordInstallFolder(m_install);
        std::wstring removed = JoinPath(m_install, c.removed);
        std::wstring saved = removed + L".saved";
        ASSERT_TRUE(::MoveFileW(removed.c_str(), saved.c_str()));

        Restore();

        EXPECT_EQ(c.desktopLink, PathExists(JoinPath(m_commonDesktop, kDisplayLink)));
        EXPECT_EQ(c.menuLink, PathExists(JoinPath(MenuFolder(), kDisplayLink)));
        EXPECT_FALSE(PathExists(JoinPath(MenuFolder(), kUninstallLink)));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
        EXPECT_EQ(L"1", Config(L"open"));
        EXPECT_EQ(ExpectedRunValue(), RunValue());

        // Each case undoes its file, link, menu folder, config and Run value, so the next case
        // starts from the same state.
        ASSERT_TRUE(::MoveFileW(saved.c_str(), removed.c_str()));
        ::DeleteFileW(JoinPath(m_commonDesktop, kDisplayLink).c_str());
        RemoveDirectoryTree(MenuFolder().c_str());
        ::DeleteFileW(JoinPath(m_install, L"config.set").c_str());
        ::SHDeleteValueW(HKEY_LOCAL_MACHINE, kRunKey.c_str(), autorun::kName);
    }
}

TEST_F(RestoreRunTest, EntryOfUnversionedProgramHasEmptyVersion)
{
    ASSERT_TRUE(::DeleteFileW(Program().c_str()));
    // A plain data file replaces the versioned program, so DisplayVersion is written as empty
    // text.
    MakeFile(Program());

    WriteUninstallEntry(HKEY_LOCAL_MACHINE, m_install);

    EXPECT_EQ(L"", ReadString(HKEY_LOCAL_MACHINE, kEntryKey, L"DisplayVersion"));
    EXPECT_EQ(m_install, ReadString(HKEY_LOCAL_MACHINE, kEntryKey, L"InstallLocation"));
}

// A recorded but missing folder touches no shortcut yet still registers autorun; with nothing
// recorded the run does nothing.
TEST_F(RestoreRunTest, MissingOrUnrecordedFolderSkipsShortcuts)
{
    MakeFile(JoinPath(m_userDesktop, kOldLink));
    std::wstring gone = m_root.File(L"gone");
    RecordInstallFolder(gone);

    Restore();

    // The old link stays because a missing folder skips all shortcut work.
    EXPECT_TRUE(PathExists(JoinPath(m_userDesktop, kOldLink)));
    EXPECT_FALSE(PathExists(JoinPath(m_commonDesktop, kDisplayLink)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
    // The Run value is still built from the recorded path even though that folder does not exist.
    EXPECT_EQ(L"\"" + gone + L"\\zazado.exe\" /autorun --from=task", RunValue());

    // Deleting the recorded install path and the Run value leaves nothing recorded for the second
    // restore.
    ASSERT_TRUE(::SHDeleteValueW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, product::kInstallPathValue) == ERROR_SUCCESS);
    ASSERT_TRUE(::SHDeleteValueW(HKEY_LOCAL_MACHINE, kRunKey.c_str(), autorun::kName) == ERROR_SUCCESS);
    g_taskCalls = 0;
    Restore();
    // With nothing recorded, neither the task creator nor the Run key is touched, and the old link
    // remains.
    EXPECT_EQ(0, g_taskCalls);
    EXPECT_EQ(L"<missing>", RunValue());
    EXPECT_TRUE(PathExists(JoinPath(m_userDesktop, kOldLink)));
}

}  // namespace
