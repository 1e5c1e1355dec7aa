/*
 * Tests how install-folder paths are vetted. LexicalInstallFolder judges a raw spelling by its
 * text alone. CanonicalInstallFolder checks the path on disk and resolves it to its final long
 * form. ConfinedPath and IsInsideFolder keep listed names inside the folder, and ForEachListEntry
 * applies those checks while walking a registry value list. The fixture builds a scratch install
 * folder with two files and a third file in a sibling folder outside it, and drops any folder
 * links it made before the base teardown.
 */
#include "engine/InstallFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/PathUtils.h"

namespace {

// Copies each wide character into a char one by one, so the text only reads right for ASCII; it
// labels failing cases.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring ShortForm(const std::wstring& path)
{
    // Zero-filled so the buffer holds an empty string if the call writes nothing.
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // GetShortPathNameW returns 0 on failure and the needed size when the buffer is too small, so
    // in both cases the path is returned unchanged.
    return length > 0 && length < MAX_PATH ? shortPath : path;
}

// Every spelling a damaged or hostile "path" value has been seen in, and what becomes of it.
TEST(InstallFolderSpelling, OnlyAbsoluteFoldersBelowARootAreTaken)
{
    // Each case pairs a raw value with the folder expected back, or with null when the value must
    // be refused.
    struct
    {
        std::wstring raw;
        const wchar_t* expected;  // null: refused
    } const kCases[] = {
        {L"", nullptr},
        {L"C:", nullptr},                                  // the drive's current folder
        {L"C:Velu", nullptr},                              // relative to it
        {L"C:\\", nullptr},                                // a drive root
        {L"c:/", nullptr},
        {L"C:\\Velu\\..", nullptr},                        // the root again
        {L"C:\\.", nullptr},
        {L"\\\\?\\C:\\users\\someone", nullptr},           // namespace prefixes
        {L"\\\\.\\C:\\users\\someone", nullptr},
        {L"\\??\\C:\\windows", nullptr},
        {L"//?/C:/windows", nullptr},
        {L"\\\\?\\UNC\\server\\share\\Velu", nullptr},
        {L"Velu", nullptr},                                // relative
        {L"..\\Velu", nullptr},
        {L"\\Program Files\\Velu", nullptr},               // relative to the current drive
        {L"\\\\server", nullptr},                          // a server, a share
        {L"\\\\server\\share", nullptr},
        {L"\\\\server\\share\\", nullptr},
        {L"C:\\Velu*", nullptr},                           // wildcards, quotes, pipes, control characters
        {L"C:\\Velu?", nullptr},
        {L"\"C:\\Velu\"", nullptr},
        {L"C:\\Velu|x", nullptr},
        {L"C:\\Velu\tx", nullptr},
        {L"C:\\" + std::wstring(300, L'v'), nullptr},     // too long
        {L"C:\\Program Files\\Velu", L"C:\\Program Files\\Velu"},
        {L"C:\\Program Files\\Velu\\", L"C:\\Program Files\\Velu"},      // trailing separators,
        {L"C:\\Program Files\\Velu\\\\", L"C:\\Program Files\\Velu"},
        {L"C:\\Program Files\\Velu  ", L"C:\\Program Files\\Velu"},      // blanks and dots
        {L"C:\\Program Files\\Velu. .", L"C:\\Program Files\\Velu"},
        {L"C:/Program Files/Velu/", L"C:\\Program Files\\Velu"},
        {L"C:\\Program Files\\x\\..\\Velu", L"C:\\Program Files\\Velu"},
        {L"\\\\server\\share\\Velu\\", L"\\\\server\\share\\Velu"},
    };
    for (const auto& c : kCases) {
        // Preset to non-empty text; only accepted cases check what the function left in it.
        std::wstring folder = L"unchanged";
        std::wstring why;
        bool taken = LexicalInstallFolder(c.raw, folder, why);
        // Acceptance must match whether an expected folder is given, and the raw value labels any
        // failure.
        EXPECT_EQ(taken, c.expected != nullptr) << Narrow(c.raw);
        if (c.expected)
            EXPECT_EQ(folder, c.expected) << Narrow(c.raw);
        else
            EXPECT_FALSE(why.empty()) << Narrow(c.raw);
    }
}

// The install folder is a named child of m_root, and the sibling "outside" folder is where the
// link and escape cases point.
class InstallFolderTest : public RemovalTest
{
protected:
    void SetUp() override
    {
        RemovalTest::SetUp();
        // One file at the top and one in a subfolder of the install folder, plus one outside it
        // that the escaping names aim at.
        MakeFile(In(L"zazado.exe"));
        MakeFile(In(L"Utils\\tool.dll"));
        MakeFile(m_root.File(L"outside\\tool.exe"));
    }
    void TearDown() override
    {
        // Links made through Link are dropped before the base class tears down.
        for (const std::wstring& link : m_links)
            DropLink(link);
        RemovalTest::TearDown();
    }
    std::wstring Install() const { return m_root.File(L"Velu Wallpaper"); }
    std::wstring In(const std::wstring& relative) const { return JoinPath(Install(), relative); }
    // Records the link only when it was made, so TearDown drops just the links that exist. It
    // returns false so that callers can ASSERT on it.
    bool Link(const std::wstring& link, const std::wstring& target)
    {
        if (!MakeFolderLink(link, target))
            return false;
        m_links.push_back(link);
        return true;
    }

    // Links made by Link, in order of creation.
    std::vector<std::wstring> m_links;
};

TEST_F(InstallFolderTest, ExistingFoldersResolveToTheirFinalLongPath)
{
    std::wstring folder;
    std::wstring why;
    // Passes the short spelling with a trailing separator. Success shows both are normalized away:
    // the result must equal the long path ignoring case, and must equal FinalPathOf exactly.
    ASSERT_TRUE(CanonicalInstallFolder(ShortForm(Install()) + L"\\", folder, why)) << Narrow(why);
    EXPECT_EQ(_wcsicmp(folder.c_str(), Install().c_str()), 0) << Narrow(folder);
    EXPECT_EQ(folder, FinalPathOf(Install()));

    // Each refusal names its own reason: a missing path gives "does not exist" and a file gives
    // "not a folder".
    EXPECT_FALSE(CanonicalInstallFolder(m_root.File(L"missing"), folder, why));
    EXPECT_EQ(why, L"does not exist");
    EXPECT_FALSE(CanonicalInstallFolder(In(L"zazado.exe"), folder, why));
    EXPECT_EQ(why, L"not a folder");
    // A bare drive spelling is refused here just as in the lexical table.
    EXPECT_FALSE(CanonicalInstallFolder(L"C:", folder, why));
}

TEST_F(InstallFolderTest, AFolderThatIsALinkIsRefused)
{
    // A folder link in m_root pointing at the outside folder.
    std::wstring link = m_root.File(L"linked");
    ASSERT_TRUE(Link(link, m_root.File(L"outside")));
    std::wstring folder;
    std::wstring why;
    EXPECT_FALSE(CanonicalInstallFolder(link, folder, why));
    EXPECT_EQ(why, L"a link");
    // A trailing separator does not get the link past the check.
    EXPECT_FALSE(CanonicalInstallFolder(link + L"\\", folder, why));
}

// Paths named by the registry lists and the setup project stay inside the install folder.
TEST_F(InstallFolderTest, ListedPathsMustStayInsideTheFolder)
{
    // A link inside the install folder that leads to the outside folder, used by the last case.
    ASSERT_TRUE(Link(In(L"Escape"), m_root.File(L"outside")));
    struct
    {
        const wchar_t* name;
        bool inside;
    } const kCases[] = {
        {L"zazado.exe", true},
        {L"Utils\\tool.dll", true},
        {L"Utils\\..\\zazado.exe", true},
        {L"not-there.exe", true},  // inside; whether it exists is the caller's question
        {L"..\\outside\\tool.exe", false},
        {L"Utils\\..\\..\\outside\\tool.exe", false},
        {L"..\\Velu Wallpaper2\\x.exe", false},
        {L"C:\\windows\\system32\\cmd.exe", false},
        {L"\\\\server\\share\\x.exe", false},
        {L"zazado.exe:stream", false},
        {L"*.exe", false},
        {L".", false},
        {L"..", false},
        {L"", false},
        {L"Escape\\tool.exe", false},  // through a link that leads out
    };
    for (const auto& c : kCases) {
        std::wstring path;
        // The output path must be filled for each accepted name and left empty for each refused
        // one. The description text opens the log line, as the check below shows.
        EXPECT_EQ(ConfinedPath(Install(), c.name, L"test entry", path), c.inside) << Narrow(c.name) << " -> " << Narrow(path);
        if (c.inside)
            EXPECT_TRUE(IsInsideFolder(path, Install())) << Narrow(path);
        else
            EXPECT_TRUE(path.empty());
    }
    // Only the first escaping entry's log line is checked. It shows the format: description,
    // reason, then the name as given rather than resolved.
    EXPECT_TRUE(Logged(L"test entry outside the install folder, skipped: ..\\outside\\tool.exe"));
}

TEST_F(InstallFolderTest, ListEnumerationSkipsLongAndOutsideNamesAndGoesOn)
{
    CRegistrySandbox sandbox;
    const wchar_t* kKey = L"SOFTWARE\\VeluTest\\file_list";
    CUniqueKey key;
    // Only KEY_SET_VALUE is asked for, since the test just writes values.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // Values enumerate sorted by name: "zazado.exe" comes after the long one.
    const std::wstring names[] = {L"a" + std::wstring(400, L'x'), L"..\\outside\\tool.exe", L"zazado.exe",
                                  L"Utils\\tool.dll"};
    // Each value is an empty REG_SZ of 2 bytes, just the terminating wide null; only the names
    // matter.
    for (const std::wstring& name : names)
        ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2),
                  ERROR_SUCCESS);

    std::vector<std::wstring> visited;
    // The callback gets each accepted name with its path joined under the install folder. The
    // over-long name and the one leading out are skipped without stopping the walk.
    ForEachListEntry(HKEY_LOCAL_MACHINE, kKey, Install(), L"file_list entry",
                     [&](HKEY, const wchar_t* name, const std::wstring& path) {
                         visited.push_back(name);
                         EXPECT_EQ(path, JoinPath(Install(), name));
                     });
    // Sorted so that the comparison does not depend on the order of enumeration.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<std::wstring>{L"Utils\\tool.dll", L"zazado.exe"}));
    // The long name is "a" plus 400 "x", hence 401 characters in the log text.
    EXPECT_TRUE(Logged(L"file_list entry: a value name of 401 characters is too long for a path, skipped"));
}

}  // namespace
