/*
 * Tests ExtractArchive with 7z.dll loaded from the build folder and fixture archives whose items
 * were made from files under fixtures\archives\input. Each test extracts into a folder under a
 * CTempFolder, then checks the result by listing folders, comparing bytes with the input files,
 * and reading write times and attributes. A return of 0 means success and -1 means failure. The
 * failure cases also check that the output folder exists and that nothing was written outside it.
 */
#include "config/ArchiveExtractor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

std::wstring Fixture(const std::wstring& name)
{
    return BuildPath(L"fixtures\\archives\\" + name);
}

// The file an archive item was made from.
std::wstring Input(const std::wstring& relative)
{
    return BuildPath(L"fixtures\\archives\\input\\" + relative);
}

// Lists only the direct children, skipping the "." and ".." entries, and gives an empty set when
// the folder is missing. The first entry comes from FindFirstFileW, so the do/while handles it
// before asking for the next one.
std::set<std::wstring> Entries(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &data));
    if (!find)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (::FindNextFileW(find.get(), &data));
    return names;
}

// Every file named name in the tree under folder.
int CountNamed(const std::wstring& folder, const std::wstring& name)
{
    int count = 0;
    // Recurses into folders without comparing their names, so a folder called name is not counted,
    // only files.
    for (const std::wstring& entry : Entries(folder)) {
        std::wstring path = JoinPath(folder, entry);
        if (FolderExists(path))
            count += CountNamed(path, name);
        else if (entry == name)
            ++count;
    }
    return count;
}

FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // Field order is year, month, day of week, day, hour, minute, second, milliseconds. The day of
    // week stays 0 because the conversion ignores it, and the time is taken as UTC with no local
    // adjustment.
    SYSTEMTIME time{year, month, 0, day, hour, minute, second, 0};
    FILETIME result{};
    ::SystemTimeToFileTime(&time, &result);
    return result;
}

unsigned long long Ticks(const FILETIME& time)
{
    // Joins the two halves into one count of 100-nanosecond ticks, so EXPECT_EQ compares and
    // prints a single number.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

WIN32_FILE_ATTRIBUTE_DATA Attributes(const std::wstring& path)
{
    // If the call fails, the times stay zero, so a time comparison against a real date fails.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
    ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data;
}

class ArchiveExtractorTest : public ::testing::Test
{
protected:
    // An ASSERT failure here stops the test before its body runs, so no test runs without the
    // library.
    void SetUp() override { ASSERT_TRUE(m_library.Load(BuildPath(L"bin\\7z.dll"))); }

    // Checks that the extracted file holds exactly the bytes of the file the item was made from.
    static void ExpectSameFile(const std::wstring& extracted, const std::wstring& input, bool empty = false)
    {
        ASSERT_TRUE(PathExists(input)) << input;
        ASSERT_TRUE(PathExists(extracted)) << extracted;
        std::string expected = ReadFileBytes(input);
        // Ties the expected emptiness to the input file, so an empty input cannot make an empty
        // output pass by accident.
        EXPECT_EQ(expected.empty(), empty) << input;
        EXPECT_EQ(ReadFileBytes(extracted), expected) << extracted;
    }

    // Each test gets a fresh library and temporary folder from the fixture.
    CSevenZipLibrary m_library;
    CTempFolder m_temp;
};

TEST_F(ArchiveExtractorTest, ExtractsFilesFoldersTimesAndAttributes)
{
    // Two levels do not exist yet; the test expects ExtractArchive to create both.
    std::wstring out = m_temp.File(L"missing\\out");  // made with its parent
    ASSERT_EQ(ExtractArchive(m_library, Fixture(L"tree.7z"), out), 0);

    EXPECT_EQ(Entries(out),
              (std::set<std::wstring>{L"readme.txt", L"docs", L"emptydir", L"配置.xml", L"empty.txt", L"locked.txt"}));
    EXPECT_EQ(Entries(JoinPath(out, L"docs\\deep")), std::set<std::wstring>{L"nested"});

    struct File
    {
        const wchar_t* path;
        bool empty;
    };
    for (const File& file : {File{L"readme.txt", false}, File{L"docs\\guide.txt", false},
                             File{L"docs\\deep\\nested\\data.bin", false}, File{L"配置.xml", false},
                             File{L"empty.txt", true}, File{L"locked.txt", false}})
        ExpectSameFile(JoinPath(out, file.path), Input(std::wstring(L"tree\\") + file.path), file.empty);
    EXPECT_TRUE(FolderExists(JoinPath(out, L"emptydir")));
    EXPECT_TRUE(Entries(JoinPath(out, L"emptydir")).empty());

    // The write time must be the one stored in the archive, compared tick for tick with the UTC
    // date.
    EXPECT_EQ(Ticks(Attributes(JoinPath(out, L"docs\\deep\\nested\\data.bin")).ftLastWriteTime),
              Ticks(Utc(2019, 7, 8, 9, 10, 11)));
    EXPECT_EQ(Ticks(Attributes(JoinPath(out, L"readme.txt")).ftLastWriteTime), Ticks(Utc(2020, 1, 2, 3, 4, 5)));

    // The read-only attribute comes over from the archive for locked.txt only.
    EXPECT_TRUE(Attributes(JoinPath(out, L"locked.txt")).dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(Attributes(JoinPath(out, L"readme.txt")).dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(ArchiveExtractorTest, ExistingReadOnlyFileIsReplaced)
{
    std::wstring out = m_temp.File(L"out");
    std::wstring readme = JoinPath(out, L"readme.txt");
    ASSERT_TRUE(::CreateDirectoryW(out.c_str(), nullptr));
    // A 5000-byte read-only file stands where the archive's readme goes. Extraction must replace
    // its bytes and clear the attribute, since the archived readme is not read-only.
    ASSERT_TRUE(WriteFileBytes(readme, std::string(5000, 'o')));
    ASSERT_TRUE(::SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_READONLY));

    ASSERT_EQ(ExtractArchive(m_library, Fixture(L"tree.7z"), out), 0);
    ExpectSameFile(readme, Input(L"tree\\readme.txt"));
    EXPECT_FALSE(Attributes(readme).dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(ArchiveExtractorTest, ItemWithoutAPathIsNamedContent)
{
    std::wstring out = m_temp.File(L"out");
    ASSERT_EQ(ExtractArchive(m_library, Fixture(L"stdin.7z"), out), 0);
    // An item with no stored name is written as "[Content]", holding the bytes of the input
    // readme.
    EXPECT_EQ(Entries(out), std::set<std::wstring>{L"[Content]"});
    ExpectSameFile(JoinPath(out, L"[Content]"), Input(L"tree\\readme.txt"));
}

TEST_F(ArchiveExtractorTest, DamagedOrLockedArchivesFail)
{
    const wchar_t* const fixtures[] = {
        L"notarchive.7z",        // text
        L"truncated.7z",         // first half of tree.7z
        L"corrupt.7z",           // tree.7z with damaged packed data; opens, decodes wrongly
        L"password.7z",          // encrypted data, readable names
        L"password-headers.7z",  // encrypted names too
        L"absent.7z",
    };
    for (const wchar_t* fixture : fixtures) {
        // Each fixture gets its own temporary folder, so leftovers from one case cannot hide
        // another.
        CTempFolder temp;
        std::wstring out = temp.File(L"out");
        EXPECT_EQ(ExtractArchive(m_library, Fixture(fixture), out), -1) << fixture;
        // Even for absent.7z the output folder is expected to exist, so it is made before the
        // archive is opened.
        EXPECT_TRUE(FolderExists(out)) << fixture;
    }
}

TEST_F(ArchiveExtractorTest, ItemPathsLeavingTheFolderAreRefused)
{
    const wchar_t* const fixtures[] = {
        L"escape-parent.7z",     // ../evil.txt
        L"escape-nested.7z",     // sub/../../evil.txt
        L"escape-rooted.7z",     // /evil.txt
        L"escape-drive.7z",      // C:evil.txt
        L"escape-stream.7z",     // a:evil.txt
    };
    for (const wchar_t* fixture : fixtures) {
        CTempFolder temp;
        // From out, two ".." steps land on temp itself, so an escaping item would still fall
        // inside the folder CountNamed searches.
        std::wstring out = temp.File(L"a\\b\\out");  // room for two levels up inside temp
        EXPECT_EQ(ExtractArchive(m_library, Fixture(fixture), out), -1) << fixture;
        EXPECT_EQ(CountNamed(temp.Path(), L"evil.txt"), 0) << fixture;
        EXPECT_TRUE(Entries(out).empty()) << fixture;
        // Rooted and drive-relative names would resolve against the current drive's root and C:\,
        // so both are checked as well.
        EXPECT_FALSE(PathExists(L"\\evil.txt")) << fixture;
        EXPECT_FALSE(PathExists(L"C:\\evil.txt")) << fixture;
    }
}

// 7z archives separate with "/"; 7z.dll hands a stored "\" out as U+F05C, so a name made with
// backslashes on Linux stays one name inside the folder.
TEST_F(ArchiveExtractorTest, StoredBackslashesStayInTheName)
{
    std::wstring out = m_temp.File(L"a\\b\\out");
    ASSERT_EQ(ExtractArchive(m_library, Fixture(L"backslash.7z"), out), 0);  // a\..\..\evil.txt
    EXPECT_EQ(Entries(out), std::set<std::wstring>{L"a\uF05C..\uF05C..\uF05Cevil.txt"});
    EXPECT_EQ(CountNamed(m_temp.Path(), L"evil.txt"), 0);
}

TEST_F(ArchiveExtractorTest, LibraryWithoutCreateObjectExtractsNothing)
{
    CSevenZipLibrary empty;
    CSevenZipLibrary other;
    // Loads a DLL that, by the test's name, lacks CreateObject. The empty library is never loaded
    // at all; both must give -1 and leave an empty output folder.
    ASSERT_TRUE(other.Load(BuildPath(L"fixtures\\ZulnetFixture.dll")));
    for (CSevenZipLibrary* library : {&empty, &other}) {
        CTempFolder temp;
        std::wstring out = temp.File(L"out");
        EXPECT_EQ(ExtractArchive(*library, Fixture(L"tree.7z"), out), -1);
        EXPECT_TRUE(FolderExists(out));
        EXPECT_TRUE(Entries(out).empty());
    }
}

}  // namespace
