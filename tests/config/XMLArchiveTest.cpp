/*
 * Tests for CXMLArchive. The fixture opens UTF-16 documents written to numbered temporary files,
 * inside a COM initialization. The tests cover path lookups with slash or backslash separators,
 * element depth, limits on path length, and reading attributes as integers or strings with
 * defaults. kDocument has one Main directly under Setup that holds all the integer-parsing cases,
 * plus a second Main nested under Group/Deep.
 */
#include "config/XMLArchive.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

#include "TestSupport.h"

namespace {

class XMLArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr))); }
    void TearDown() override { ::CoUninitialize(); }

    // Opens a UTF-16 document with the given body.
    bool OpenXml(CXMLArchive& archive, const std::wstring& body)
    {
        // The result of Open is returned, so a malformed body shows up as false even though the
        // file was written.
        std::wstring path = m_folder.File(L"doc" + std::to_wstring(++m_files) + L".xml");
        EXPECT_TRUE(WriteUtf16Xml(path, body));
        return archive.Open(path);
    }

    CTempFolder m_folder;
    int m_files = 0;
};

// The Tab attribute holds a literal tab character before "17abc".
const wchar_t* kDocument = LR"(<Setup>
  <Main Version="1.0" Hex=" 0x1F" Bare="0x" Eleven="0x123456789" Empty="" Signed="  -42" Tab="	17abc"
        Upper="0XfF" Full="0xFFFFFFFF" Word="abc" Stop="0x1G" />
  <Group><Deep><Main Version="2.0" /></Deep></Group>
</Setup>)";

TEST_F(XMLArchiveTest, FailsOnMissingOrMalformedFilesAndThenFindsNothing)
{
    CXMLArchive archive;
    EXPECT_FALSE(archive.Open(m_folder.File(L"missing.xml")));
    EXPECT_FALSE(OpenXml(archive, L"<Setup><Main></Setup>"));
    // After a failed open, lookups return an empty list and an empty item instead of failing.
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetItems(L"Setup").GetCount(), 0);
    EXPECT_TRUE(archive.GetItem(L"Setup").IsEmpty());
}

TEST_F(XMLArchiveTest, PathLookUpSearchesBelowTheFirstMatchOfEachComponent)
{
    CXMLArchive archive;
    ASSERT_TRUE(OpenXml(archive, kDocument));

    // "Setup/Main" matches the Main directly under Setup (depth 2) and the one under Group/Deep
    // (depth 4). GetItem(1) is the second one in document order.
    CXMLArchiveItemList mains = archive.GetItems(L"Setup/Main");
    ASSERT_EQ(mains.GetCount(), 2) << "every Main below Setup, at any depth";
    std::wstring version;
    mains.GetItem(1).GetAttributeString(L"Version", version);
    EXPECT_EQ(version, L"2.0");
    // A backslash works as a separator just like a slash.
    EXPECT_EQ(archive.GetItems(L"Setup\\Main").GetCount(), 2);
    EXPECT_EQ(archive.GetItem(L"Setup/Main").GetDepth(), 2);
    EXPECT_EQ(archive.GetItem(L"Setup/Group/Deep/Main").GetDepth(), 4);

    CXMLArchiveItemList none = archive.GetItems(L"Nothing/Main");
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_TRUE(none.GetItem(0).IsEmpty());
    EXPECT_TRUE(mains.GetItem(2).IsEmpty());
    EXPECT_TRUE(mains.GetItem(-1).IsEmpty());

    // An empty path finds nothing.
    EXPECT_EQ(archive.GetItems(L"").GetCount(), 0);
    // Repeated separators are skipped, so "Setup" followed by slashes finds Setup itself. The path
    // length is checked first: 2048 characters are rejected and 2047 are accepted.
    EXPECT_EQ(archive.GetItems(L"Setup" + std::wstring(2043, L'/')).GetCount(), 0) << "2048 characters";
    EXPECT_EQ(archive.GetItems(L"Setup" + std::wstring(2042, L'/')).GetCount(), 1) << "2047 characters";
}

TEST_F(XMLArchiveTest, OnlyTheFirstTopElementIsSearched)
{
    CXMLArchive archive;
    // Only the first Setup under Root is searched, so B, which sits in the second Setup, is not
    // found.
    ASSERT_TRUE(OpenXml(archive, L"<Root><Setup><A/></Setup><Setup><B/></Setup></Root>"));
    EXPECT_EQ(archive.GetItems(L"Setup/A").GetCount(), 1);
    EXPECT_EQ(archive.GetItems(L"Setup/B").GetCount(), 0);
}

// One attribute read: the value expected after the call and the expected return value.
struct IntCase
{
    const wchar_t* attribute;
    int expected;
    int found;
};

TEST_F(XMLArchiveTest, IntegerReadingRules)
{
    CXMLArchive archive;
    ASSERT_TRUE(OpenXml(archive, kDocument));
    CXMLArchiveItem main = archive.GetItem(L"Setup/Main");
    // Traced cases: a leading space is skipped (" 0x1F" gives 31). A bare "0x", an empty value and
    // "abc" give 0 but still count as found. Nine hex digits give 0. A sign after spaces gives
    // -42. A tab is skipped and parsing stops at "abc" (17). The prefix and digits may be upper
    // case (255). "0xFFFFFFFF" wraps to -1. Parsing stops at G (1). A missing attribute gives the
    // default and returns 0.
    const IntCase cases[] = {
        {L"Hex", 31, 1},     {L"Bare", 0, 1},  {L"Eleven", 0, 1}, {L"Empty", 0, 1},
        {L"Signed", -42, 1}, {L"Tab", 17, 1},  {L"Upper", 255, 1}, {L"Full", -1, 1},
        {L"Word", 0, 1},     {L"Stop", 1, 1},  {L"Missing", 100, 0},
    };
    for (const IntCase& c : cases) {
        // Starting from -7 shows that every case writes the output, including the default for a
        // missing attribute.
        int value = -7;
        EXPECT_EQ(main.GetAttributeInt(c.attribute, value, 100), c.found) << std::wstring(c.attribute).size();
        EXPECT_EQ(value, c.expected) << "attribute " << std::string(c.attribute, c.attribute + wcslen(c.attribute));
    }
    int value = -7;
    // A default-constructed item has no element, so it returns 0 and still writes the default.
    EXPECT_EQ(CXMLArchiveItem().GetAttributeInt(L"Hex", value, 5), 0);
    EXPECT_EQ(value, 5);
}

TEST_F(XMLArchiveTest, StringReadingDefaults)
{
    CXMLArchive archive;
    ASSERT_TRUE(OpenXml(archive, kDocument));
    CXMLArchiveItem main = archive.GetItem(L"Setup/Main");
    std::wstring text = L"old";
    // A missing attribute yields the given fallback, or an empty string when no fallback is
    // passed.
    main.GetAttributeString(L"Missing", text, L"fallback");
    EXPECT_EQ(text, L"fallback");
    main.GetAttributeString(L"Missing", text);
    EXPECT_EQ(text, L"");
    text = L"old";
    main.GetAttributeString(L"", text, L"fallback");
    EXPECT_EQ(text, L"old") << "an empty name changes nothing";
    // An attribute that is present but empty yields "" and not the fallback.
    main.GetAttributeString(L"Empty", text, L"fallback");
    EXPECT_EQ(text, L"");
    CXMLArchiveItem().GetAttributeString(L"Version", text, L"d");
    EXPECT_EQ(text, L"d");
}

TEST_F(XMLArchiveTest, ReadsUtf8DocumentsToo)
{
    std::wstring path = m_folder.File(L"utf8.xml");
    // The file is written as raw UTF-8 bytes with an encoding declaration. The multi-byte value
    // must come back as the single UTF-16 unit expected below.
    ASSERT_TRUE(WriteFileBytes(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?><Setup><Main Version=\"\xE7\x89\x88\"/></Setup>"));
    CXMLArchive archive;
    ASSERT_TRUE(archive.Open(path));
    std::wstring version;
    archive.GetItem(L"Setup/Main").GetAttributeString(L"Version", version);
    EXPECT_EQ(version, L"\x7248");
}

}  // namespace
