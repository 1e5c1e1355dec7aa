/*
 * Checks IsDangerousInstallFolder and NormaliseFolder against real paths on this machine. The
 * refused cases are shell and known folders, the folders that hold them, drive and share roots,
 * and folder links. The allowed cases are ordinary product folders beside or below them. Local
 * helpers fetch paths from the shell, the Windows directory and the temporary path, then respell
 * them: upper case, 8.3 short form, with and without a trailing backslash. Each expectation
 * therefore shows that the check follows the folder itself rather than how its path is written.
 */
#include "engine/DangerousFolder.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// Narrows each UTF-16 unit to one char, so only ASCII comes through intact; it is used only to
// label a failing expectation.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// CSIDL_FLAG_CREATE makes the shell create the folder if it is absent. On failure the zeroed
// buffer gives an empty string, which is why the first test asserts its key paths are not empty.
std::wstring Shell(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// Upper-cases the copy in place, so expectations can show that case does not matter.
std::wstring Upper(std::wstring text)
{
    ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// GetShortPathNameW returns zero on failure and the needed size when the buffer is too small. Only
// a length from 1 to MAX_PATH - 1 means shortPath holds the result; otherwise the long path is
// returned unchanged.
std::wstring ShortForm(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? shortPath : path;
}

std::wstring Temp()
{
    wchar_t path[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, path);
    return path;  // with its trailing backslash
}

std::wstring Windows()
{
    wchar_t path[MAX_PATH] = {};
    ::GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

// Every entry must be refused: empty and blank text, drive roots including an unmapped letter,
// share roots and a bare server name, and system and profile folders in several spellings.
TEST(DangerousFolder, SystemAndUserFoldersAreDangerous)
{
    std::wstring programFiles = Shell(CSIDL_PROGRAM_FILES);
    std::wstring programFilesX86 = Shell(CSIDL_PROGRAM_FILESX86);
    std::wstring profile = Shell(CSIDL_PROFILE);
    // The folder holding the current profile, that is, the folder of all profiles.
    std::wstring users = FolderOf(profile);
    ASSERT_NE(programFiles, L"");
    ASSERT_NE(profile, L"");
    ASSERT_NE(users, L"");

    std::vector<std::wstring> folders = {
        L"",
        L"   ",
        L"C:\\",
        L"c:/",
        L"Q:\\",
        L"\\\\server\\share",
        L"\\\\server\\share\\",
        L"\\\\server",
        Windows(),
        Windows() + L"\\",
        Upper(Windows()) + L"\\System32",
        Windows() + L"\\Temp\\Velu",
        programFiles + L"\\..\\" + Windows().substr(3),  // C:\Program Files\..\windows
        programFiles,
        programFiles + L"\\",
        Upper(programFiles),
        ShortForm(programFiles),
        programFilesX86,
        ShortForm(programFilesX86) + L"\\",
        users,
        users + L"\\",
        profile,
        JoinPath(users, L"Public"),
        JoinPath(users, L"someone who never logged on"),
        Shell(CSIDL_DESKTOPDIRECTORY),
        Shell(CSIDL_COMMON_DESKTOPDIRECTORY),
        Shell(CSIDL_PERSONAL),
        Shell(CSIDL_COMMON_DOCUMENTS),
        Shell(CSIDL_APPDATA),
        Shell(CSIDL_LOCAL_APPDATA),
        Shell(CSIDL_COMMON_APPDATA),
        Temp(),
        Temp().substr(0, Temp().size() - 1),
        ShortForm(Temp()),
    };
    // ProgramW6432 is added only when the variable is set.
    wchar_t program6432[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"ProgramW6432", program6432, MAX_PATH) > 0)
        folders.push_back(program6432);
    for (const std::wstring& folder : folders) {
        EXPECT_TRUE(IsDangerousInstallFolder(folder)) << Narrow(folder);
    }
}

// Every folder the machine's known-folder manager reports, and every folder that holds one, is
// refused; so are the user folders an earlier fixed list missed.
TEST(DangerousFolder, EveryKnownFolderAndWhatHoldsOneIsDangerous)
{
    // COM must be initialised on this thread before the known-folder manager can be created. It is
    // uninitialised once the paths are read, since the checks below use only strings.
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
    std::vector<std::wstring> known;
    {
        IKnownFolderManager* manager = nullptr;
        ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                                 IID_IKnownFolderManager, reinterpret_cast<void**>(&manager))));
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        // GetFolderIds allocates the id array with COM's task allocator, hence CoTaskMemFree
        // below.
        ASSERT_TRUE(SUCCEEDED(manager->GetFolderIds(&ids, &count)));
        for (UINT i = 0; i < count; ++i) {
            std::wstring path = KnownFolderPath(ids[i]);
            // Empty results are skipped, so only folders with a path here are checked.
            if (!path.empty())
                known.push_back(path);
        }
        ::CoTaskMemFree(ids);
        manager->Release();
    }
    ::CoUninitialize();
    // Without this, a failed enumeration would leave the list empty and the loop below would pass
    // with nothing checked.
    ASSERT_GT(known.size(), 20u) << "the machine reports its known folders";

    // Added even when the manager's list lacks them.
    const KNOWNFOLDERID kUserFolders[] = {FOLDERID_Downloads,   FOLDERID_Pictures,    FOLDERID_Music,
                                          FOLDERID_Videos,      FOLDERID_Favorites,   FOLDERID_SavedGames,
                                          FOLDERID_Links,       FOLDERID_SkyDrive,    FOLDERID_ProgramFilesCommon,
                                          FOLDERID_Contacts,    FOLDERID_Fonts,       FOLDERID_ProgramData};
    for (const KNOWNFOLDERID& id : kUserFolders) {
        std::wstring path = KnownFolderPath(id);
        if (!path.empty())
            known.push_back(path);
    }
    for (const std::wstring& folder : known) {
        EXPECT_TRUE(IsDangerousInstallFolder(folder)) << Narrow(folder);
        EXPECT_TRUE(IsDangerousInstallFolder(folder + L"\\")) << Narrow(folder);
        // A holder of three characters or fewer, such as "C:\", is skipped here; drive roots are
        // covered by the first test.
        if (FolderOf(folder).size() > 3) {
            EXPECT_TRUE(IsDangerousInstallFolder(FolderOf(folder))) << "holds " << Narrow(folder);
        }
    }
    // Below a known folder is where products live.
    EXPECT_FALSE(IsDangerousInstallFolder(KnownFolderPath(FOLDERID_Downloads) + L"\\Velu"));
    // Below ProgramData is allowed even though ProgramData itself is refused.
    EXPECT_FALSE(IsDangerousInstallFolder(KnownFolderPath(FOLDERID_ProgramData) + L"\\Velu"));
}

// Another user's folders are refused too, though this user's known folders point elsewhere.
TEST(DangerousFolder, AnotherProfilesFoldersAreDangerous)
{
    // A sibling of the current profile, created on disk so the check sees a real folder.
    std::wstring users = FolderOf(Shell(CSIDL_PROFILE));
    std::wstring other = JoinPath(users, L"velu-test-other-user");
    ::CreateDirectoryW(other.c_str(), nullptr);
    std::wstring downloads = JoinPath(other, L"Downloads");
    ::CreateDirectoryW(downloads.c_str(), nullptr);
    // Downloads relative to this profile. For example, "\Downloads" when it sits directly in the
    // profile; appended to the other profile, it names that user's equivalent folder.
    std::wstring relative = KnownFolderPath(FOLDERID_Downloads).substr(Shell(CSIDL_PROFILE).size());
    EXPECT_TRUE(IsDangerousInstallFolder(other));
    EXPECT_TRUE(IsDangerousInstallFolder(other + relative)) << Narrow(other + relative);
    // A product folder below another profile stays allowed.
    EXPECT_FALSE(IsDangerousInstallFolder(JoinPath(other, L"Tools\\Velu")));
    ::RemoveDirectoryW(downloads.c_str());
    ::RemoveDirectoryW(other.c_str());
}

// A folder link is refused even though its target is an ordinary temporary folder.
TEST(DangerousFolder, AFolderLinkIsDangerous)
{
    CTempFolder temp;
    std::wstring link = temp.File(L"link");
    ASSERT_TRUE(::CreateDirectoryW(temp.File(L"target").c_str(), nullptr));
    ASSERT_TRUE(MakeFolderLink(link, temp.File(L"target")));
    EXPECT_TRUE(IsDangerousInstallFolder(link));
    // The link is removed before CTempFolder cleans up the folder that holds it.
    DropLink(link);
}

// Folders beside or below refused ones are allowed. These include a name with non-ASCII
// characters, names that only share a prefix ("Program Files Extra", the Windows folder plus
// ".old"), the temporary test folder, another drive and a folder below a share.
TEST(DangerousFolder, OrdinaryInstallFoldersAreNot)
{
    CTempFolder temp;
    std::wstring programFiles = Shell(CSIDL_PROGRAM_FILES);
    std::wstring profile = Shell(CSIDL_PROFILE);
    // Created so ShortForm has a real folder to shorten.
    std::wstring existing = JoinPath(temp.Path(), L"Velu Wallpaper");
    ::CreateDirectoryW(existing.c_str(), nullptr);

    const std::wstring folders[] = {
        programFiles + L"\\Velu\x52A8\x6001\x58C1\x7EB8",  // Velu动态壁纸
        programFiles + L"\\Velu Wallpaper\\bin\\",
        Shell(CSIDL_PROGRAM_FILESX86) + L"\\Velu",
        programFiles + L" Extra",
        Windows() + L".old",
        Shell(CSIDL_PERSONAL) + L"\\Velu",
        Shell(CSIDL_APPDATA) + L"\\Velu",
        JoinPath(profile, L"Velu"),
        temp.Path(),
        ShortForm(existing),
        L"D:\\Velu",
        L"\\\\server\\share\\Velu",
    };
    for (const std::wstring& folder : folders) {
        EXPECT_FALSE(IsDangerousInstallFolder(folder)) << Narrow(folder);
    }
}

// Short names are expanded and dot segments resolved. Forward slashes become backslashes, doubled
// separators collapse and the trailing backslash goes, even for missing folders. "C:\" becomes
// "C:" and empty stays empty.
TEST(DangerousFolder, NormalisedToTheFullLongPathWithoutTrailingBackslash)
{
    CTempFolder temp;
    std::wstring existing = JoinPath(temp.Path(), L"Velu Wallpaper");
    ASSERT_TRUE(::CreateDirectoryW(existing.c_str(), nullptr));
    std::wstring shortForm = ShortForm(existing);
    // Without a distinct short name the first check below would prove nothing.
    ASSERT_NE(shortForm, existing);

    EXPECT_EQ(NormaliseFolder(shortForm + L"\\"), existing);
    EXPECT_EQ(NormaliseFolder(existing + L"\\sub\\..\\"), existing);
    EXPECT_EQ(NormaliseFolder(L"C:/Missing/Folder//"), L"C:\\Missing\\Folder");
    EXPECT_EQ(NormaliseFolder(L"C:\\"), L"C:");
    EXPECT_EQ(NormaliseFolder(L""), L"");
}

}  // namespace
