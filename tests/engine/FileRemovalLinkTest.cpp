/*
 * Checks that every removal routine, and the run-once batch writer, treats a folder link inside an
 * install folder as one entry and never touches what it points at. The fixture builds a target
 * folder with two files and a root-directory list naming "Bin" and "Link". Link places a folder
 * link below the install folder and records it. TearDown drops every recorded link before
 * RemovalTest cleans up the root.
 */
#include "engine/FileRemoval.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RemovalTestSupport.h"
#include "app/PathUtils.h"
#include "config/UninstallRootDirList.h"
#include "engine/RunOnceBatch.h"

namespace {

// Reads the reparse-point attribute of the path itself; a missing path counts as no link.
bool IsLinkPath(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class FileRemovalLinkTest : public RemovalTest
{
protected:
    void SetUp() override
    {
        RemovalTest::SetUp();
        MakeFile(Target(L"keep.txt"));
        MakeFile(Target(L"sub\\keep.txt"));
        // Both names are listed, so DeleteAllFiles acts on a link at the top level or inside Bin
        // rather than keeping it as unlisted.
        ASSERT_TRUE(WriteUtf16Xml(m_root.File(L"list.xml"),
                                  L"<RootDirFiles><Dir><Item Name=\"Bin\"/><Item Name=\"Link\"/></Dir></RootDirFiles>"));
        ASSERT_TRUE(m_list.Load(m_root.File(L"list.xml").c_str()));
    }
    void TearDown() override
    {
        for (const std::wstring& link : m_links)
            DropLink(link);
        RemovalTest::TearDown();
    }

    void Link(const std::wstring& relative)
    {
        std::wstring link = In(relative);
        ::SHCreateDirectoryExW(nullptr, FolderOf(link).c_str(), nullptr);
        ASSERT_TRUE(MakeFolderLink(link, Target()));
        ASSERT_TRUE(IsLinkPath(link));
        m_links.push_back(link);
    }

    std::wstring Install() const { return m_root.File(L"install"); }
    std::wstring In(const std::wstring& relative) const { return JoinPath(Install(), relative); }
    std::wstring Target(const std::wstring& relative = L"") const
    {
        return relative.empty() ? m_root.File(L"target") : JoinPath(m_root.File(L"target"), relative);
    }
    bool TargetIntact() const { return PathExists(Target(L"keep.txt")) && PathExists(Target(L"sub\\keep.txt")); }

    CUninstallRootDirList m_list;
    std::vector<std::wstring> m_links;
};

// The link goes where the system can remove a link; Wine cannot, and then the link stays as it
// was. The target is never entered, moved or changed.
TEST_F(FileRemovalLinkTest, RemovalNeverReachesTheTarget)
{
    std::vector<std::wstring> leftovers;
    int total = 0;
    // Each case places one link and runs one routine; the "of the link" cases aim the routine at
    // the link itself.
    struct
    {
        const char* name;
        const wchar_t* link;  // relative to the install folder
        std::function<void()> remove;
    } const kCases[] = {
        {"DeleteTree", L"Bin\\deep\\link", [&]() { DeleteTree(Install().c_str(), leftovers, FileTick()); }},
        {"DeleteTree of the link", L"Bin\\link", [&]() { DeleteTree(In(L"Bin\\link").c_str(), leftovers, FileTick()); }},
        {"DeleteOne", L"Bin\\deep\\link", [&]() { DeleteOne(Install().c_str(), leftovers); }},
        {"ShellDelete", L"Bin\\link", [&]() { ShellDelete(Install().c_str()); }},
        {"RemoveDirectoryTree", L"Bin\\deep\\link", [&]() { RemoveDirectoryTree(Install().c_str()); }},
        {"RemoveDirectoryTree of the link", L"Bin\\link", [&]() { RemoveDirectoryTree(In(L"Bin\\link").c_str()); }},
        {"DeleteAllFiles below", L"Bin\\link",
         [&]() { DeleteAllFiles(Install().c_str(), m_list, leftovers, &total, FileTick()); }},
        {"DeleteAllFiles top level", L"Link",
         [&]() { DeleteAllFiles(Install().c_str(), m_list, leftovers, &total, FileTick()); }},
        {"DeleteFilesByExtension", L"Bin\\link", [&]() { DeleteFilesByExtension(Install().c_str(), L".txt"); }},
        {"WriteRunOnceBatch", L"Link",
         [&]() {
             std::vector<std::wstring> linkOnly = {In(L"Link")};
             WriteRunOnceBatch(linkOnly, Install().c_str());
         }},
    };
    // Every case rebuilds the install folder and its link and then removes both, so no case sees
    // another's leftovers.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeFile(In(L"Bin\\deep\\file.txt"));
        Link(c.link);
        leftovers.clear();

        c.remove();
        EXPECT_TRUE(TargetIntact());
        // Either the link is gone or it is still a link; it must not remain as an ordinary folder.
        EXPECT_TRUE(!PathExists(In(c.link)) || IsLinkPath(In(c.link)));
        // Only routines aimed at the whole install folder must remove the file beside the link;
        // the cases aimed at the link and WriteRunOnceBatch are exempt.
        if (std::string(c.name).find("of the link") == std::string::npos && std::string(c.name) != "WriteRunOnceBatch") {
            EXPECT_FALSE(PathExists(In(L"Bin\\deep\\file.txt"))) << "what is around the link goes";
        }

        // An ASSERT stops the loop, so a changed target never carries into the next case.
        ASSERT_TRUE(TargetIntact());
        DropLink(In(c.link));
        RemoveDirectoryTree(Install().c_str());
        ASSERT_FALSE(PathExists(Install()));
    }
}

TEST_F(FileRemovalLinkTest, CountingTakesALinkAsOneEntry)
{
    MakeFile(In(L"Bin\\a.txt"));
    Link(L"Bin\\inner");
    Link(L"Link");

    int count = 0;
    // count reaches 3: a.txt plus each link once, with nothing from the target's two files.
    EXPECT_EQ(CountFiles(Install().c_str(), &count, m_list), 1);
    EXPECT_EQ(count, 3);
    std::vector<std::wstring> leftovers;
    int total = 0;
    int ticks = 0;
    DeleteAllFiles(Install().c_str(), m_list, leftovers, &total, [&ticks]() { ++ticks; });
    EXPECT_EQ(total, 3);
    EXPECT_EQ(ticks, total) << "one tick per counted entry";
    EXPECT_FALSE(PathExists(In(L"Bin\\a.txt")));
    EXPECT_TRUE(TargetIntact());
}

}  // namespace
