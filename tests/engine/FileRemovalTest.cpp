/*
 * Exercises the file-removal routines on real folders under the fixture's root. The routines cover
 * list-driven deletion of an install folder, tree deletion that records leftovers, and deletion of
 * registry-named entries. They also cover deleting or scheduling files in use, moving files aside
 * into temporary folders, deletion by extension, and the GUID-name check for relocation folders.
 * Files in use come from OpenLocked (a handle that blocks deletion) and LoadCopy (a loaded
 * library). ScheduledForDeletion checks what was queued for later removal. TearDown clears the
 * schedule function before the base fixture tears down.
 */
#include "engine/FileRemoval.h"

#include <gtest/gtest.h>

#include <winioctl.h>
#include <ddk/mountmgr.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/PathUtils.h"
#include "app/TempNames.h"
#include "config/UninstallRootDirList.h"
#include "engine/RunOnceBatch.h"

namespace {

std::wstring Fixture(const wchar_t* name)
{
    // Resolves a name under "fixtures\" through BuildPath.
    return BuildPath(std::wstring(L"fixtures\\") + name);
}

class FileRemovalTest : public RemovalTest
{
protected:
    void TearDown() override
    {
        SetScheduleFunction(nullptr);
        RemovalTest::TearDown();
    }

    // A root-directory list naming the given folders and files.
    void LoadList(CUninstallRootDirList& list, const std::wstring& dirs, const std::wstring& files)
    {
        std::wstring path = m_root.File(L"list.xml");
        ASSERT_TRUE(WriteUtf16Xml(path, L"<RootDirFiles><Dir>" + dirs + L"</Dir><File>" + files +
                                            L"</File></RootDirFiles>"));
        ASSERT_TRUE(list.Load(path.c_str()));
    }

    std::wstring Install() const { return m_root.File(L"install"); }
    std::wstring In(const std::wstring& relative) const { return JoinPath(Install(), relative); }
};

TEST_F(FileRemovalTest, InstallFolderKeepsWhatTheListDoesNotNameUnlessSigned)
{
    CUninstallRootDirList list;
    // "Bin" is listed as a file and "listed.txt" as an optional folder: only the names matter.
    LoadList(list, L"<Item Name=\"LISTED.txt\" optional=\"1\"/><Item Name=\"Gone\"/>", L"<Item Name=\"bin\"/>");

    MakeFile(In(L"listed.txt"));
    MakeFile(In(L"Unlisted.txt"));
    ASSERT_TRUE(CopyInto(Fixture(L"ZulnetFixtureSigned.dll"), In(L"signed.dll")));
    MakeFile(In(L"Bin\\Other.exe"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"Bin\\sub\\hidden.dat"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CopyInto(Fixture(L"ZulnetFixture.dll"), In(L"Bin\\sub\\unsigned.dll")));
    MakeFile(In(L"Keep\\note.txt"));
    ASSERT_TRUE(CopyInto(Fixture(L"ZulnetFixtureSigned.dll"), In(L"Keep\\signed.dll")));

    std::vector<std::wstring> leftovers;
    int total = 0;
    int ticks = 0;
    // Listed names go whatever their case or kind, and unlisted plain files stay. An unlisted
    // signed library goes, while an unlisted folder stays whole even with a signed library inside.
    // "Gone" is listed but absent and draws no complaint.
    DeleteAllFiles(Install().c_str(), list, leftovers, &total, [&ticks]() { ++ticks; });

    struct
    {
        const wchar_t* path;
        bool stays;
    } const kCases[] = {
        {L"listed.txt", false},      {L"Unlisted.txt", true},    {L"signed.dll", false},
        {L"Bin", false},             {L"Keep\\note.txt", true},  {L"Keep\\signed.dll", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(PathExists(In(c.path)), c.stays) << std::wstring(c.path).size() << " " << c.path[0];

    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ(total, 5) << "listed.txt, signed.dll and the three files below Bin";
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(Logged(L"Delete File: " + In(L"listed.txt")));
    EXPECT_TRUE(Logged(L"Delete File: " + In(L"signed.dll")));
    EXPECT_TRUE(Logged(L"File NOT exists in xml: Unlisted.txt"));
    EXPECT_TRUE(Logged(L"File NOT exists in xml: Keep"));
    // The folder still holds kept files, so removing it fails and is logged; leftovers still stay
    // empty.
    EXPECT_TRUE(Logged(L"remove directory " + Install() + L" failed."));
}

TEST_F(FileRemovalTest, InvalidFoldersAreRefused)
{
    CUninstallRootDirList list;
    std::vector<std::wstring> leftovers;
    int count = 7;
    // MAX_PATH - 3 = 257 letters after "C:\" make 260 characters, one too many for a MAX_PATH
    // buffer with its terminator.
    const std::wstring tooLong = L"C:\\" + std::wstring(MAX_PATH - 3, L'a');  // 260 characters
    // Null, empty and over-long folders are each refused: every call returns 0 and count stays 7.
    for (const wchar_t* folder : {static_cast<const wchar_t*>(nullptr), L"", tooLong.c_str()}) {
        EXPECT_EQ(DeleteTree(folder, leftovers, FileTick()), 0);
        EXPECT_EQ(CountFiles(folder, &count, list), 0);
        EXPECT_EQ(RemoveDirectoryTree(folder), 0);
        EXPECT_EQ(DeleteFilesByExtension(folder, L".tmp"), 0);
        DeleteAllFiles(folder, list, leftovers, &count, FileTick());
    }
    EXPECT_EQ(count, 7);
    // An empty or null extension is refused even for a real folder.
    EXPECT_EQ(DeleteFilesByExtension(m_root.Path().c_str(), L""), 0);
    EXPECT_EQ(DeleteFilesByExtension(m_root.Path().c_str(), nullptr), 0);
    EXPECT_EQ(WriteRunOnceBatch(leftovers, nullptr), 0);
    EXPECT_TRUE(leftovers.empty());
}

TEST_F(FileRemovalTest, DeleteTreeRecordsWhatStaysAndTicksForEveryFile)
{
    MakeFile(In(L"a.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"sub\\b.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(In(L"sub\\locked.txt"));
    CUniqueFile lock = OpenLocked(In(L"sub\\locked.txt"));
    ASSERT_TRUE(lock);

    std::vector<std::wstring> leftovers;
    int ticks = 0;
    // Returns 1 even though a file stayed; the failure shows in leftovers.
    EXPECT_EQ(DeleteTree(Install().c_str(), leftovers, [&ticks]() { ++ticks; }), 1);
    EXPECT_EQ(ticks, 3) << "the tick runs whether or not the file went";
    // Leftovers come in removal order: the locked file, then each folder it kept, innermost first.
    EXPECT_EQ(leftovers, (std::vector<std::wstring>{In(L"sub\\locked.txt"), In(L"sub"), Install()}));
    EXPECT_FALSE(PathExists(In(L"a.txt")));
    EXPECT_FALSE(PathExists(In(L"sub\\b.txt")));
    EXPECT_TRUE(Logged(L"DeleteFile:" + In(L"a.txt") + L" suceesss"));

    lock.reset();
    leftovers.clear();
    EXPECT_EQ(DeleteTree(Install().c_str(), leftovers, FileTick()), 1) << "an empty tick is allowed";
    EXPECT_TRUE(leftovers.empty());
    EXPECT_FALSE(PathExists(Install()));
}

TEST_F(FileRemovalTest, RemoveFilesByRegistryDeletesTheNamedEntries)
{
    CRegistrySandbox sandbox;
    const wchar_t* kSubkey = L"SOFTWARE\\Velu\\Files";
    // Each value name is an entry relative to the install folder; the data is an empty string.
    for (const wchar_t* name : {L"a.txt", L"Dir", L"missing.txt"})
        ASSERT_EQ(static_cast<LONG>(::SHSetValueW(HKEY_LOCAL_MACHINE, kSubkey, name, REG_SZ, L"", sizeof(wchar_t))), static_cast<LONG>(ERROR_SUCCESS));
    MakeFile(In(L"a.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"Dir\\x\\y.txt"));
    MakeFile(In(L"keep.txt"));

    std::vector<std::wstring> leftovers;
    // A named read-only file goes, a named folder goes with its contents, a name with nothing
    // behind it is passed over, and unnamed files stay.
    RemoveFilesByRegistry(HKEY_LOCAL_MACHINE, Install().c_str(), kSubkey, leftovers);
    EXPECT_FALSE(PathExists(In(L"a.txt")));
    EXPECT_FALSE(PathExists(In(L"Dir")));
    EXPECT_TRUE(PathExists(In(L"keep.txt")));
    EXPECT_TRUE(leftovers.empty());

    // A missing or null install folder deletes nothing.
    RemoveFilesByRegistry(HKEY_LOCAL_MACHINE, m_root.File(L"nowhere").c_str(), kSubkey, leftovers);
    RemoveFilesByRegistry(HKEY_LOCAL_MACHINE, nullptr, kSubkey, leftovers);
    EXPECT_TRUE(PathExists(In(L"keep.txt")));
}

TEST_F(FileRemovalTest, RemoveDirectoryTreeSchedulesFilesInUse)
{
    MakeFile(In(L"ro.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"deep\\hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(In(L"deep\\locked.txt"));
    ::SetFileAttributesW(Install().c_str(), FILE_ATTRIBUTE_READONLY);
    CUniqueFile lock = OpenLocked(In(L"deep\\locked.txt"));
    ASSERT_TRUE(lock);

    // Returns 1 even with the locked file left. It is logged with error 32 (sharing violation) and
    // queued for later deletion.
    EXPECT_EQ(RemoveDirectoryTree(Install().c_str()), 1);
    EXPECT_FALSE(PathExists(In(L"ro.txt")));
    EXPECT_FALSE(PathExists(In(L"deep\\hidden.txt")));
    EXPECT_TRUE(PathExists(In(L"deep\\locked.txt")));
    EXPECT_TRUE(Logged(L"delete " + In(L"deep\\locked.txt") + L" failed, error=32"));
    EXPECT_TRUE(ScheduledForDeletion(In(L"deep\\locked.txt")));

    lock.reset();
    // Once the handle closes, a second pass clears the whole tree.
    EXPECT_EQ(RemoveDirectoryTree(Install().c_str()), 1);
    EXPECT_FALSE(PathExists(Install()));
}

TEST_F(FileRemovalTest, TryDeleteAndDeleteOrSchedule)
{
    MakeFile(In(L"ro.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"full\\x.txt"));
    ::CreateDirectoryW(In(L"empty").c_str(), nullptr);
    // Returns 1 for a read-only file, a missing path and an empty folder, and 0 for a folder that
    // still has contents.
    EXPECT_EQ(TryDelete(In(L"ro.txt").c_str()), 1);
    EXPECT_EQ(TryDelete(In(L"missing").c_str()), 1);
    EXPECT_EQ(TryDelete(In(L"empty").c_str()), 1);
    EXPECT_EQ(TryDelete(In(L"full").c_str()), 0);
    EXPECT_FALSE(PathExists(In(L"ro.txt")));
    EXPECT_FALSE(PathExists(In(L"empty")));

    MakeFile(In(L"ro.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(DeleteOrSchedule(In(L"ro.txt").c_str()), 1);
    EXPECT_EQ(DeleteOrSchedule(In(L"missing").c_str()), 1);
    CUniqueModule library = LoadCopy(In(L"loaded.dll"));
    ASSERT_TRUE(library);
    // A loaded library cannot be deleted (error 5, access denied), so the file is logged and
    // queued and 0 comes back.
    EXPECT_EQ(DeleteOrSchedule(In(L"loaded.dll").c_str()), 0);
    EXPECT_TRUE(Logged(L"delete " + In(L"loaded.dll") + L" failed, error=5"));
    EXPECT_TRUE(ScheduledForDeletion(In(L"loaded.dll")));
}

TEST_F(FileRemovalTest, MoveToTempCutsIntoTheUserTemporaryFolderOnTheWindowsDrive)
{
    MakeFile(In(L"a.txt"));
    std::wstring cut;
    // Returns 1 and gives the new path through cut. The file sits directly in the user's temporary
    // folder under a GUID .tmp name, the form IsRelocationFolder accepts.
    ASSERT_EQ(MoveToTemp(In(L"a.txt").c_str(), cut), 1);
    EXPECT_FALSE(PathExists(In(L"a.txt")));
    EXPECT_TRUE(PathExists(cut));
    EXPECT_EQ(_wcsicmp(FolderOf(cut).c_str(), m_temp.c_str()), 0);
    EXPECT_TRUE(IsRelocationFolder(cut)) << "a GUID-named .tmp directly in the temporary folder";

    std::wstring unchanged = L"unchanged";
    // On failure the out string keeps its old value.
    EXPECT_EQ(MoveToTemp(In(L"missing.txt").c_str(), unchanged), 0);
    EXPECT_EQ(MoveToTemp(L"", unchanged), 0);
    EXPECT_EQ(MoveToTemp(nullptr, unchanged), 0);
    EXPECT_EQ(unchanged, L"unchanged");

    MakeFile(In(L"locked.txt"));
    CUniqueFile lock = OpenLocked(In(L"locked.txt"));
    EXPECT_EQ(MoveToTemp(In(L"locked.txt").c_str(), unchanged), 0);
    // The logged target begins with a brace inside the temporary folder, and the move fails with
    // error 32 because the file is locked.
    EXPECT_TRUE(Logged(L"move " + In(L"locked.txt") + L" to " + m_temp + L"\\{"));
    EXPECT_TRUE(Logged(L", failed, error=32"));
}

// Maps a free drive letter to a folder through Wine's mount manager, and removes it at the end.
class CWineDrive
{
public:
    // wine_get_unix_file_name is looked up at run time. Without it, without a free letter or
    // without the mount manager, the constructor returns with m_defined false and no drive.
    explicit CWineDrive(const std::wstring& folder)
    {
        using UnixName = char*(CDECL*)(const wchar_t*);
        auto unixName = reinterpret_cast<UnixName>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
        // A letter that was defined and removed again still counts in GetLogicalDrives.
        for (wchar_t letter = L'P'; letter <= L'Y' && !m_letter; ++letter) {
            if (!PathExists(std::wstring(1, letter) + L":\\"))
                m_letter = letter;
        }
        m_manager.reset(::CreateFileW(MOUNTMGR_DOS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!unixName || !m_letter || !m_manager)
            return;
        // The Unix path comes from the process heap, hence HeapFree after use.
        char* unixPath = unixName(folder.c_str());
        if (!unixPath)
            return;
        m_defined = Define(unixPath);
        ::HeapFree(::GetProcessHeap(), 0, unixPath);
    }
    ~CWineDrive()
    {
        // Removes the drive only if this object defined it.
        if (m_defined)
            Define(nullptr);
    }
    CWineDrive(const CWineDrive&) = delete;
    CWineDrive& operator=(const CWineDrive&) = delete;

    // Also requires that the root answers, not just that the request succeeded.
    bool Defined() const { return m_defined && PathExists(Root()); }
    std::wstring Root() const { return std::wstring(1, m_letter) + L":\\"; }

private:
    // Wine 8's request layout; a null mount point removes the drive.
    struct Request
    {
        ULONG size;
        ULONG type;
        ULONG fsType;
        DWORD serial;
        ULONGLONG unixDevice;
        WCHAR letter;
        // Offsets count bytes from the request's start; the buffer is zero-filled, so any field
        // left unset is 0.
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };

    // Sends the header followed by the Unix path and its terminating zero; a 20-character path
    // adds 21 bytes after sizeof(Request). With no path only the header goes, which removes the
    // drive.
    bool Define(const char* unixPath)
    {
        std::string buffer(sizeof(Request) + (unixPath ? strlen(unixPath) + 1 : 0), '\0');
        auto* request = reinterpret_cast<Request*>(&buffer[0]);
        request->size = static_cast<ULONG>(buffer.size());
        request->type = DRIVE_FIXED;
        request->letter = static_cast<WCHAR>(towlower(m_letter));
        if (unixPath) {
            request->mountPointOffset = sizeof(Request);
            memcpy(&buffer[sizeof(Request)], unixPath, strlen(unixPath));
        }
        DWORD returned = 0;
        return ::DeviceIoControl(m_manager.get(), IOCTL_MOUNTMGR_DEFINE_UNIX_DRIVE, &buffer[0],
                                 static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != FALSE;
    }

    wchar_t m_letter = 0;
    CUniqueFile m_manager;
    bool m_defined = false;
};

TEST_F(FileRemovalTest, MoveToTempCutsIntoAHiddenTempFolderOnAnotherDrive)
{
    std::wstring driveFolder = m_root.File(L"drive");
    ::CreateDirectoryW(driveFolder.c_str(), nullptr);
    CWineDrive drive(driveFolder);
    // Skipped outside Wine or when no letter from P to Y is free.
    if (!drive.Defined())
        GTEST_SKIP() << "no second drive (Wine's mount manager)";

    MakeFile(drive.Root() + L"file.txt");
    std::wstring cut;
    ASSERT_EQ(MoveToTemp((drive.Root() + L"file.txt").c_str(), cut), 1);
    std::wstring dotTemp = drive.Root() + L".temp";
    // On another drive the file goes to a .temp folder at that drive's root rather than to the
    // user's temporary folder.
    EXPECT_EQ(FolderOf(cut), dotTemp);
    EXPECT_TRUE(PathExists(cut));
    DWORD attributes = ::GetFileAttributesW(dotTemp.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);  // Wine shows every dot-name hidden anyway
    EXPECT_FALSE(IsRelocationFolder(cut)) << "not in the user's temporary folder";

    // The existing .temp is used again.
    std::wstring first = cut;
    MakeFile(drive.Root() + L"second.txt");
    ASSERT_EQ(MoveToTemp((drive.Root() + L"second.txt").c_str(), cut), 1);
    EXPECT_EQ(FolderOf(cut), dotTemp);
    // Each move takes a new name, and the first moved file stays in place.
    EXPECT_NE(cut, first);
    EXPECT_TRUE(PathExists(first));
}

// Matching is on the extension, without regard to case and through subfolders. "B.TMP" and
// "loaded.Tmp" go, while "keep.tmpx" and a file named just "tmp" stay.
TEST_F(FileRemovalTest, DeleteFilesByExtensionReachesSubfoldersAndFilesInUse)
{
    MakeFile(In(L"a.tmp"), FILE_ATTRIBUTE_READONLY);
    MakeFile(In(L"sub\\B.TMP"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(In(L"sub\\keep.txt"));
    MakeFile(In(L"sub\\keep.tmpx"));
    MakeFile(In(L"tmp"));
    MakeFile(In(L"locked.tmp"));
    CUniqueFile lock = OpenLocked(In(L"locked.tmp"));
    CUniqueModule library = LoadCopy(In(L"sub\\loaded.Tmp"));
    ASSERT_TRUE(library);

    // Returns 1 even though the locked file is still present.
    EXPECT_EQ(DeleteFilesByExtension(Install().c_str(), L".tmp"), 1);
    for (const wchar_t* gone : {L"a.tmp", L"sub\\B.TMP", L"sub\\loaded.Tmp"})
        EXPECT_FALSE(PathExists(In(gone))) << gone[0];
    for (const wchar_t* stays : {L"sub\\keep.txt", L"sub\\keep.tmpx", L"tmp", L"locked.tmp"})
        EXPECT_TRUE(PathExists(In(stays))) << stays[0];

    // In use: the loaded library is cut and its cut name scheduled; the locked file in place.
    EXPECT_TRUE(Logged(L"delete file:" + In(L"locked.tmp") + L" by pending:" + In(L"locked.tmp")));
    EXPECT_TRUE(ScheduledForDeletion(In(L"locked.tmp")));
    std::string log = LogText();
    std::wstring prefix = L"delete file:" + In(L"sub\\loaded.Tmp") + L" by pending:";
    size_t at = log.find(std::string(prefix.begin(), prefix.end()));
    ASSERT_NE(at, std::string::npos);
    // Takes the cut path from just after the prefix up to the end of the log line; the narrowed
    // prefix has the same length as the wide one.
    std::string cutNarrow = log.substr(at + prefix.size(), log.find_first_of("\r\n", at) - at - prefix.size());
    std::wstring cut(cutNarrow.begin(), cutNarrow.end());
    // The loaded library's file was moved into a GUID-named .tmp in the temporary folder and stays
    // there until its scheduled deletion.
    EXPECT_TRUE(IsRelocationFolder(cut)) << cutNarrow;
    EXPECT_TRUE(PathExists(cut));
    EXPECT_TRUE(ScheduledForDeletion(cut));
}

// Only "{8-4-4-4-12 hex digits}.tmp" whose parent, once normalised, is the temporary folder
// passes. Case does not matter anywhere, and a trailing backslash or a dot segment that leads back
// to the temporary folder is allowed.
TEST_F(FileRemovalTest, IsRelocationFolderAcceptsOnlyGuidTmpNamesDirectlyInTemp)
{
    const std::wstring guid = L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD}.tmp";
    std::wstring upperTemp = m_temp;
    // Given a buffer pointer, CharUpperW upper-cases the string in place.
    CharUpperW(&upperTemp[0]);
    struct
    {
        std::wstring folder;
        bool expected;
    } const kCases[] = {
        {JoinPath(m_temp, guid), true},
        {JoinPath(m_temp, L"{0a1b2c3d-e4f5-abcd-ef01-23456789abcd}.TMP"), true},
        {JoinPath(upperTemp, guid) + L"\\", true},
        {JoinPath(m_temp, L"sub\\..\\" + guid), true},
        {JoinPath(m_temp, L"sub\\" + guid), false},
        {JoinPath(m_root.Path(), guid), false},
        {JoinPath(m_temp, L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCG}.tmp"), false},
        {JoinPath(m_temp, L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD}.tm"), false},
        {JoinPath(m_temp, L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD}.tmp.tmp"), false},
        {JoinPath(m_temp, L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD.tmp"), false},
        {JoinPath(m_temp, L"0A1B2C3D-E4F5-abcd-EF01-23456789ABCDE.tmp"), false},
        {JoinPath(m_temp, L"{0A1B2C3D+E4F5-abcd-EF01-23456789ABCD}.tmp"), false},
        {m_temp, false},
        {L"", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(IsRelocationFolder(c.folder), c.expected) << std::string(c.folder.begin(), c.folder.end());
}

}  // namespace
