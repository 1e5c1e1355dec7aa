/*
 * Checks the names made for temporary files: how a GUID is turned into a name, and how a name is
 * picked in a folder. MakeTempNameIn takes its GUIDs from FakeGuid, which hands out the entries of
 * g_guids in order and counts each call. A test fills g_guids first, and may take some of the
 * names, then asks for a name. It then checks the chosen path and how many GUIDs were drawn. SetUp
 * empties both globals, so no test sees GUIDs left over from another.
 */
#include "app/TempNames.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "TempPathOverride.h"
#include "TestSupport.h"

namespace {

// GUIDs handed out in order by FakeGuid; failing once they run out.
std::vector<GUID> g_guids;
// Index of the next GUID to hand out, and so also the number of calls so far; tests compare it
// with the number of attempts they expect.
size_t g_guidCalls = 0;

HRESULT WINAPI FakeGuid(GUID* guid)
{
    // Running out returns E_FAIL, so an empty list stands for a GUID source that fails at once.
    if (g_guidCalls >= g_guids.size())
        return E_FAIL;
    *guid = g_guids[g_guidCalls++];
    return S_OK;
}

GUID Numbered(unsigned long n)
{
    // Only Data1 changes, so Numbered(3) becomes {00000003-E4F5-abcd-EF01-23456789ABCD}.tmp.
    return {n, 0xE4F5, 0xABCD, {0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
}

// "{8 hex}-{4}-{4 lower}-{4}-{12}.tmp", hex upper-case but in the third group.
bool IsTempName(const std::wstring& name)
{
    // 'X' stands for an upper-case hex digit and 'x' for a lower-case one; every other character
    // must match exactly.
    const std::wstring shape = L"{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}.tmp";
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        wchar_t c = name[i];
        if (shape[i] == L'X') {
            // Digits are neither lower nor upper case, so they pass both the 'X' and the 'x' test.
            if (!std::iswxdigit(c) || std::iswlower(c))
                return false;
        } else if (shape[i] == L'x') {
            if (!std::iswxdigit(c) || std::iswupper(c))
                return false;
        } else if (c != shape[i]) {
            return false;
        }
    }
    return true;
}

class TempNamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_guids.clear();
        g_guidCalls = 0;
    }

    CTempFolder m_folder;
};

TEST_F(TempNamesTest, NameIsTheGuidWithALowerCaseThirdGroup)
{
    EXPECT_EQ(TempNameOf({0x0A1B2C3D, 0xE4F5, 0xABCD, {0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}}),
              L"{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD}.tmp");
    // Each field is zero-padded to its full width: 0x1 becomes 00000001, 0x2 becomes 0002, and the
    // final byte 0x4 ends the last group as ...04.
    EXPECT_EQ(TempNameOf({0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 0x4}}), L"{00000001-0002-0003-0000-000000000004}.tmp");
}

TEST_F(TempNamesTest, TakenNamesAreSkipped)
{
    g_guids = {Numbered(1), Numbered(2), Numbered(3)};
    // One name is taken by a file and the next by a folder, showing that both count as taken; the
    // third GUID gives the result after three calls.
    ASSERT_TRUE(WriteFileBytes(m_folder.File(TempNameOf(g_guids[0])), "taken"));
    ASSERT_TRUE(::CreateDirectoryW(m_folder.File(TempNameOf(g_guids[1])).c_str(), nullptr));

    std::wstring path;
    ASSERT_TRUE(MakeTempNameIn(m_folder.Path(), path, &FakeGuid));
    EXPECT_EQ(path, m_folder.File(L"{00000003-E4F5-abcd-EF01-23456789ABCD}.tmp"));
    EXPECT_EQ(g_guidCalls, 3u);
    EXPECT_FALSE(PathExists(path)) << "only a name is made";
}

TEST_F(TempNamesTest, GivesUpAfterTenTakenNames)
{
    // Eleven GUIDs are supplied, so stopping at ten comes from the limit and not from the list
    // running out.
    for (unsigned long n = 1; n <= 11; ++n)
        g_guids.push_back(Numbered(n));
    for (size_t i = 0; i < 10; ++i)
        ASSERT_TRUE(WriteFileBytes(m_folder.File(TempNameOf(g_guids[i])), "taken"));

    std::wstring path = L"unchanged";
    EXPECT_FALSE(MakeTempNameIn(m_folder.Path(), path, &FakeGuid));
    EXPECT_EQ(path, L"unchanged");
    EXPECT_EQ(g_guidCalls, 10u) << "the eleventh name would have been free";
}

TEST_F(TempNamesTest, FailingGuidSourceGivesNoName)
{
    std::wstring path = L"unchanged";
    // g_guids is empty here, so the very first GUID request fails.
    EXPECT_FALSE(MakeTempNameIn(m_folder.Path(), path, &FakeGuid));
    EXPECT_EQ(path, L"unchanged");
}

TEST_F(TempNamesTest, NamesAreInTheUsersTemporaryFolder)
{
    CTempPathOverride temp(m_folder.Path());
    std::wstring first;
    std::wstring second;
    ASSERT_TRUE(MakeTempName(first));
    ASSERT_TRUE(MakeTempName(second));
    EXPECT_EQ(FolderOf(first), m_folder.Path());
    EXPECT_TRUE(IsTempName(first.substr(first.find_last_of(L'\\') + 1))) << first.c_str();
    // Two calls in a row draw real GUIDs and so give different names.
    EXPECT_NE(first, second);
    EXPECT_FALSE(PathExists(first));
}

}  // namespace
