/*
 * Tests that CResourceUnpack loads a SETUPCONFIG resource from the test executable, writes it to a
 * file, and extracts it through a CSevenZipLibrary into a new folder under the temporary path.
 * Each fixture test loads its own 7z.dll and points the temporary path at a fresh folder, so a
 * test can list that folder with Entries and see exactly what an unpack leaves behind. Expected
 * bytes come from the archives and their source trees under the fixtures folder, compared with
 * Data and Size through Bytes. Other cases cover missing resources, Reset, a failed extraction
 * that keeps its archive copy, and a target file that already exists.
 */
#include "config/ResourceUnpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourceUnpackTestIds.h"
#include "TempPathOverride.h"
#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Resource type under which the test ids are built into this executable; one negative case passes
// a different type instead.
constexpr const wchar_t* kType = L"SETUPCONFIG";

// Path of an archive as stored on disk, whose bytes the matching resource must equal.
std::wstring Fixture(const std::wstring& name)
{
    return BuildPath(L"fixtures\\archives\\" + name);
}

// Path inside the tree the archives were made from, used to check what extraction wrote.
std::wstring Input(const std::wstring& relative)
{
    return BuildPath(L"fixtures\\archives\\input\\" + relative);
}

// One child of a listed folder, with folder set from the directory attribute.
struct Entry
{
    std::wstring name;
    bool folder;
};

// Lists the direct children of folder without the "." and ".." entries; when FindFirstFileW fails,
// as for a missing folder, the result is empty.
std::vector<Entry> Entries(const std::wstring& folder)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data{};
    CUniqueFind find(::FindFirstFileW(JoinPath(folder, L"*").c_str(), &data));
    if (!find)
        return entries;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(find.get(), &data));
    return entries;
}

// Accepts a 42-character name that opens with a brace and has ".tmp" at offset 38, that is 38
// characters plus 4 for the suffix, the shape the unpack gives its temporary copy and folder.
bool IsTempName(const std::wstring& name)
{
    return name.size() == 42 && name.front() == L'{' && name.compare(38, 4, L".tmp") == 0;
}

std::string Bytes(const CResourceUnpack& unpack)
{
    // A null Data gives an empty string, so this can also be used after a failed Init or a Reset.
    return unpack.Data() ? std::string(reinterpret_cast<const char*>(unpack.Data()), unpack.Size()) : std::string();
}

// The temporary folder is a fresh one of each test's own.
class ResourceUnpackTest : public ::testing::Test
{
protected:
    // Each test gets its own loaded library; the assertion stops the test before any case runs if
    // the DLL can't be loaded.
    void SetUp() override { ASSERT_TRUE(m_library.Load(BuildPath(L"bin\\7z.dll"))); }

    // Looks the id up in this executable's own module; the id is streamed into the failure message
    // to show which resource was missing.
    void Init(CResourceUnpack& unpack, UINT id)
    {
        ASSERT_TRUE(unpack.Init(::GetModuleHandleW(nullptr), id, kType)) << id;
    }

    // Members are built in declaration order, so the folder exists before m_override takes its
    // path, and the override is undone before the folder goes.
    CTempFolder m_temp;
    CTempPathOverride m_override{m_temp.Path()};
    CSevenZipLibrary m_library;
};

TEST_F(ResourceUnpackTest, InitHoldsTheResourceBytes)
{
    CResourceUnpack unpack;
    Init(unpack, IDR_TEST_TREE);
    std::string expected = ReadFileBytes(Fixture(L"tree.7z"));
    // Guards against comparing two empty strings if the fixture can't be read.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(unpack.Size(), expected.size());
    EXPECT_EQ(Bytes(unpack), expected);
}

TEST_F(ResourceUnpackTest, InitWithoutSuchResourceHoldsNothing)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    // Given the full path, GetModuleHandleW finds the copy SetUp already loaded.
    HMODULE sevenZip = ::GetModuleHandleW(BuildPath(L"bin\\7z.dll").c_str());
    ASSERT_NE(sevenZip, nullptr);
    struct Case
    {
        HMODULE module;
        UINT id;
        const wchar_t* type;
    };
    // Three ways to miss: an id not built in, the right id under another type, and the right id
    // and type in a module that lacks them.
    for (const Case& c : {Case{self, IDR_TEST_MISSING, kType}, Case{self, IDR_TEST_TREE, L"OTHERTYPE"},
                          Case{sevenZip, IDR_TEST_TREE, kType}}) {
        CResourceUnpack unpack;
        Init(unpack, IDR_TEST_BIG);  // a held resource is dropped by a failed Init
        EXPECT_FALSE(unpack.Init(c.module, c.id, c.type)) << c.id;
        EXPECT_EQ(unpack.Data(), nullptr);
        EXPECT_EQ(unpack.Size(), 0u);
    }
}

TEST_F(ResourceUnpackTest, UnpackExtractsIntoANewTempFolderAndDeletesTheCopy)
{
    struct Case
    {
        UINT id;
        const wchar_t* item;
        const wchar_t* input;
    };
    for (const Case& c : {Case{IDR_TEST_TREE, L"docs\\deep\\nested\\data.bin", L"tree\\docs\\deep\\nested\\data.bin"},
                          Case{IDR_TEST_BIG, L"random.bin", L"random.bin"}}) {
        // A folder and redirect per case, replacing the fixture's redirect for this iteration, so
        // the counts below see only this case's output.
        CTempFolder temp;
        CTempPathOverride redirect(temp.Path());
        CResourceUnpack unpack;
        Init(unpack, c.id);
        std::wstring output;
        ASSERT_TRUE(unpack.Unpack(output, m_library)) << c.id;

        EXPECT_EQ(FolderOf(output), temp.Path());
        std::vector<Entry> entries = Entries(temp.Path());
        // One entry means the archive copy written for extraction was deleted after it succeeded.
        ASSERT_EQ(entries.size(), 1u) << "only the folder stays, id " << c.id;
        EXPECT_TRUE(entries[0].folder);
        EXPECT_TRUE(IsTempName(entries[0].name));
        std::string expected = ReadFileBytes(Input(c.input));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFileBytes(JoinPath(output, c.item)), expected) << c.id;
    }
}

TEST_F(ResourceUnpackTest, UnpackUsesTheProcessLibrary)
{
    // Unpack without a library argument uses this process-wide instance; the output still lands
    // under m_temp because the fixture's redirect is in force.
    ASSERT_TRUE(CSevenZipLibrary::Instance().Load(BuildPath(L"bin\\7z.dll")));
    CResourceUnpack unpack;
    Init(unpack, IDR_TEST_TREE);
    std::wstring output;
    ASSERT_TRUE(unpack.Unpack(output));
    EXPECT_EQ(FolderOf(output), m_temp.Path());
    EXPECT_EQ(ReadFileBytes(JoinPath(output, L"readme.txt")), ReadFileBytes(Input(L"tree\\readme.txt")));
}

TEST_F(ResourceUnpackTest, FailedUnpackKeepsTheArchiveCopy)
{
    // Never loaded, so it has no CreateObject to give.
    CSevenZipLibrary unloaded;
    struct Case
    {
        const char* name;
        CSevenZipLibrary* library;
        UINT id;
    };
    for (const Case& c : {Case{"no CreateObject", &unloaded, IDR_TEST_TREE},
                          Case{"corrupt archive", &m_library, IDR_TEST_CORRUPT}}) {
        CTempFolder temp;
        CTempPathOverride redirect(temp.Path());
        CResourceUnpack unpack;
        Init(unpack, c.id);
        // A sentinel value shows that a failed Unpack leaves output untouched.
        std::wstring output = L"unchanged";
        EXPECT_FALSE(unpack.Unpack(output, *c.library)) << c.name;
        EXPECT_EQ(output, L"unchanged");

        std::vector<Entry> entries = Entries(temp.Path());
        ASSERT_EQ(entries.size(), 2u) << c.name << ": the copy and the folder";
        for (const Entry& entry : entries) {
            EXPECT_TRUE(IsTempName(entry.name)) << c.name;
            if (!entry.folder) {
                EXPECT_EQ(ReadFileBytes(temp.File(entry.name)), Bytes(unpack)) << c.name;
            }
        }
        EXPECT_NE(entries[0].folder, entries[1].folder) << c.name;
    }
}

TEST_F(ResourceUnpackTest, NothingIsWrittenWithoutAResource)
{
    CResourceUnpack unpack;
    std::wstring output;
    // With nothing held, both calls fail before and after Reset, and the last check shows neither
    // created any file.
    EXPECT_FALSE(unpack.Unpack(output, m_library));
    EXPECT_FALSE(unpack.WriteToFile(m_temp.File(L"out.bin")));

    Init(unpack, IDR_TEST_TREE);
    unpack.Reset();
    EXPECT_EQ(unpack.Data(), nullptr);
    EXPECT_EQ(unpack.Size(), 0u);
    EXPECT_FALSE(unpack.Unpack(output, m_library));
    EXPECT_FALSE(unpack.WriteToFile(m_temp.File(L"out.bin")));
    EXPECT_TRUE(Entries(m_temp.Path()).empty());
}

TEST_F(ResourceUnpackTest, WriteToFileWritesEveryBlock)
{
    struct Case
    {
        UINT id;
        const wchar_t* fixture;
    };
    for (const Case& c : {Case{IDR_TEST_TREE, L"tree.7z"}, Case{IDR_TEST_BIG, L"big.7z"},
                          Case{IDR_TEST_BLOCKS, L"blocks.bin"}}) {
        CResourceUnpack unpack;
        Init(unpack, c.id);
        std::string expected = ReadFileBytes(Fixture(c.fixture));
        // Sizes are checked first so a wrong resource stops this case before any file is written.
        ASSERT_EQ(unpack.Size(), expected.size()) << c.id;
        std::wstring path = m_temp.File(std::wstring(c.fixture) + L".out");
        ASSERT_TRUE(unpack.WriteToFile(path)) << c.id;
        EXPECT_EQ(ReadFileBytes(path), expected) << c.id;
    }
}

TEST_F(ResourceUnpackTest, WriteToFileLeavesAnExistingFile)
{
    CResourceUnpack unpack;
    Init(unpack, IDR_TEST_TREE);
    std::wstring path = m_temp.File(L"existing.bin");
    ASSERT_TRUE(WriteFileBytes(path, "keep"));
    // WriteToFile refuses an existing path and leaves its content as it was.
    EXPECT_FALSE(unpack.WriteToFile(path));
    EXPECT_EQ(ReadFileBytes(path), "keep");
}

}  // namespace
