#include "report/HttpLibrary.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

class HttpLibraryTest : public ::testing::Test
{
protected:
    // Puts a fixture beside a fresh "executable folder" under the library's real name.
    std::wstring Place(const wchar_t* fixture)
    {
        std::wstring path = HttpLibraryPathBeside(m_folder.Path());
        EXPECT_TRUE(CopyInto(BuildPath(std::wstring(L"fixtures\\") + fixture), path));
        return path;
    }

    static bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

    CTempFolder m_folder;
};

TEST_F(HttpLibraryTest, SignedLibraryGivesAFactoryWhoseTasksAreReleasedByTheirDeleter)
{
    std::wstring path = Place(L"ZulnetFixtureSigned.dll");
    CHttpLibrary library;
    ASSERT_TRUE(library.Load(path));
    ASSERT_NE(library.Factory(), nullptr);
    EXPECT_NE(library.Uninit(), nullptr);

    HMODULE module = ::GetModuleHandleW(path.c_str());
    ASSERT_NE(module, nullptr);
    auto released = reinterpret_cast<LONG (*)()>(
        reinterpret_cast<void*>(::GetProcAddress(module, "FixtureReleasedTasks")));
    ASSERT_NE(released, nullptr);

    LONG before = released();
    {
        std::shared_ptr<IHttpTask> task = library.CreateTask();
        ASSERT_TRUE(task);
        std::shared_ptr<IHttpTask> copy = task;
        task->SetOption("gzip", 0);
    }
    EXPECT_EQ(released(), before + 1);

    IHttpTaskFactory* factory = library.Factory();
    EXPECT_TRUE(library.Load(path)) << "a loaded library stays";
    EXPECT_EQ(library.Factory(), factory);
}

TEST_F(HttpLibraryTest, LibrariesThatMustNotBeUsedLeaveNoFactory)
{
    struct Case
    {
        const wchar_t* fixture;
        bool loadedAfterwards;
    };
    const Case cases[] = {
        {L"ZulnetFixture.dll", false},           // unsigned: never loaded
        {L"ZulnetNoInitSigned.dll", true},       // no "HttpInit"
        {L"ZulnetNullFactorySigned.dll", true},  // "HttpInit" gives nothing
    };
    for (const Case& c : cases) {
        std::wstring path = Place(c.fixture);
        {
            CHttpLibrary library;
            EXPECT_FALSE(library.Load(path)) << c.fixture;
            EXPECT_EQ(library.Factory(), nullptr);
            EXPECT_FALSE(library.CreateTask());
            EXPECT_EQ(IsLoaded(path), c.loadedAfterwards) << c.fixture;
        }
        EXPECT_FALSE(IsLoaded(path)) << "freed with its binding: " << c.fixture;
        ASSERT_TRUE(::DeleteFileW(path.c_str()));
    }
}

TEST_F(HttpLibraryTest, MissingLibraryLeavesNoFactory)
{
    CHttpLibrary library;
    EXPECT_FALSE(library.Load(HttpLibraryPathBeside(m_folder.Path())));
    EXPECT_EQ(library.Factory(), nullptr);
    EXPECT_FALSE(library.CreateTask());
}

TEST(HttpLibraryPath, JoinsTheFolderAndTheLibraryName)
{
    EXPECT_EQ(HttpLibraryPathBeside(L"C:\\x"), L"C:\\x\\Zulnet.dll");
    EXPECT_EQ(HttpLibraryPathBeside(L"C:\\x\\"), L"C:\\x\\Zulnet.dll");
}

}  // namespace
