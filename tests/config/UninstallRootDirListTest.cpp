/*
 * Tests for CUninstallRootDirList. Each test loads a name table from an embedded resource or from
 * UTF-16 XML files written to a temporary folder, then checks it through Contains, GetCount,
 * GetItem and Remove. The fixture wraps every test in CoInitialize and CoUninitialize. Items reads
 * entries by index until GetItem refuses one, so the tests see the table in its stored order,
 * which is ascending by case-insensitive name.
 */
#include "config/UninstallRootDirList.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// The embedded list, compiled into this test program as resource 310 (UninstallRootDirListTest.rc).
constexpr UINT kEmbeddedListResource = 310;

class UninstallRootDirListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr))); }
    void TearDown() override { ::CoUninitialize(); }

    // Each call makes a new file name from the counter (list1.xml, list2.xml, ...), so a later
    // load never reads an earlier body. A failed write is only a non-fatal expectation, and the
    // path is still returned.
    std::wstring Write(const std::wstring& body)
    {
        std::wstring path = m_folder.File(L"list" + std::to_wstring(++m_files) + L".xml");
        EXPECT_TRUE(WriteUtf16Xml(path, body));
        return path;
    }

    // Walks indexes from 0 and relies on GetItem returning false past the end. The last test case
    // below checks this with index 3 on a three-item table.
    static std::vector<RootDirItemRecord> Items(const CUninstallRootDirList& list)
    {
        std::vector<RootDirItemRecord> items;
        RootDirItemRecord item{};
        for (int i = 0; list.GetItem(i, &item); ++i)
            items.push_back(item);
        return items;
    }

    CTempFolder m_folder;
    int m_files = 0;
};

TEST_F(UninstallRootDirListTest, EmbeddedListLoadsFromAResource)
{
    CUninstallRootDirList list;
    ASSERT_TRUE(list.LoadFromResource(::GetModuleHandleW(nullptr), kEmbeddedListResource, L"XMLLIST"));
    EXPECT_EQ(list.GetCount(), 40) << "8 folders, 30 files and two names of other products";

    // These spellings differ in case from the stored names (for example "zazado.EXE" against the
    // stored "Zazado.exe"), so Contains must match without regard to case.
    for (const wchar_t* name : {L"zazado.EXE", L"UPDATE", L"update.dll", L"update.exe", L"provider", L"config.set",
                                L"RunDll32.exe", L"LICENSE"})
        EXPECT_TRUE(list.Contains(name)) << std::wstring(name).size();
    // A name without its extension is not found, so matching compares the whole name and not a
    // prefix.
    EXPECT_FALSE(list.Contains(L"Zazado"));
    EXPECT_FALSE(list.Contains(L"wallpaper"));

    std::vector<RootDirItemRecord> items = Items(list);
    ASSERT_EQ(items.size(), 40u);
    // The order must be strictly ascending under _wcsicmp, so no two entries may differ only in
    // case.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_LT(_wcsicmp(items[i - 1].name, items[i].name), 0) << "key order";
    for (const RootDirItemRecord& item : items) {
        if (_wcsicmp(item.name, L"update") == 0) {
            EXPECT_EQ(item.isFolder, 1);
        }
        if (_wcsicmp(item.name, L"Zazado.exe") == 0) {
            EXPECT_STREQ(item.name, L"Zazado.exe") << "the name as written";
            EXPECT_EQ(item.isFolder, 0);
        }
        EXPECT_EQ(item.optional, 0);
    }
}

TEST_F(UninstallRootDirListTest, LaterItemsWinAndFilesComeAfterFolders)
{
    CUninstallRootDirList list;
    // The Dir group is read before the File group. The File item "Both" (optional 0x10, read as
    // 16) therefore replaces the Dir item "both" (optional 3). Only the first Dir group is read,
    // and the Item without a Name is kept.
    ASSERT_TRUE(list.Load(Write(LR"(<RootDirFiles>
      <File><Item Name="Both" optional="0x10"/><Item/></File>
      <Dir><Item Name="both" optional="3"/><Item Name="Only"/></Dir>
      <Dir><Item Name="SecondGroup"/></Dir>
    </RootDirFiles>)").c_str()));
    EXPECT_EQ(list.GetCount(), 3) << "Both, the unnamed item, Only; the second Dir group is not read";
    EXPECT_FALSE(list.Contains(L"SecondGroup"));
    // The unnamed Item is stored and can be found.
    EXPECT_TRUE(list.Contains(L""));

    RootDirItemRecord item{};
    // In sorted order the unnamed entry is index 0, "Both" is 1 and "Only" is 2.
    ASSERT_TRUE(list.GetItem(1, &item));
    EXPECT_STREQ(item.name, L"Both");
    EXPECT_EQ(item.isFolder, 0);
    EXPECT_EQ(item.optional, 16);
    // An index equal to the count, a negative index and a null output pointer are each rejected.
    EXPECT_FALSE(list.GetItem(3, &item));
    EXPECT_FALSE(list.GetItem(-1, &item));
    EXPECT_FALSE(list.GetItem(0, nullptr));

    // Remove matches names without regard to case, just as Contains does, and shrinks the count
    // from 3 to 2.
    list.Remove(L"BOTH");
    EXPECT_FALSE(list.Contains(L"both"));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(UninstallRootDirListTest, ListWithoutFilesAndOverLongNames)
{
    CUninstallRootDirList list;
    // A 260-character name is dropped, while the 259-character one built from it is kept.
    std::wstring longName(260, L'n');
    ASSERT_TRUE(list.Load(Write(L"<RootDirFiles><Dir><Item Name=\"a\"/><Item Name=\"" + longName + L"\"/><Item Name=\"" +
                                longName.substr(1) + L"\"/></Dir></RootDirFiles>")
                              .c_str()));
    std::vector<RootDirItemRecord> items = Items(list);
    ASSERT_EQ(items.size(), 2u) << "a name no file can have is dropped";
    // Items come only from a Dir group, and "a" sorts before the run of 'n' characters.
    EXPECT_EQ(items[0].isFolder, 1);
    EXPECT_EQ(wcslen(items[1].name), 259u);
}

TEST_F(UninstallRootDirListTest, AFileThatDoesNotLoadKeepsTheOldTable)
{
    CUninstallRootDirList list;
    ASSERT_TRUE(list.Load(Write(L"<RootDirFiles><File><Item Name=\"kept\"/></File></RootDirFiles>").c_str()));
    // A truncated body, a missing file and a null path each return false.
    EXPECT_FALSE(list.Load(Write(L"<RootDirFiles><File>").c_str()));
    EXPECT_FALSE(list.Load(m_folder.File(L"missing.xml").c_str()));
    EXPECT_FALSE(list.Load(nullptr));
    EXPECT_TRUE(list.Contains(L"KEPT"));
    // The resource id 9999 is not in this module, so the load fails and the table from the first
    // load stays.
    EXPECT_FALSE(list.LoadFromResource(::GetModuleHandleW(nullptr), 9999, L"XMLLIST"));
    EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
