/*
 * Checks that the HTTP library is loaded from beside the executable folder only when its signature
 * check passes, and that a factory comes only from a library whose "HttpInit" export returns one.
 * It also checks that tasks made by the factory are freed through their deleter. Each test copies
 * a fixture DLL into a fresh temporary folder under the library's real name, loads it through
 * CHttpLibrary, and then checks whether the module is still mapped. One test swaps in its own
 * trust-verify function to force an untrusted-root verdict, so only the pinned signer passes.
 */
#include "report/HttpLibrary.h"

#include <gtest/gtest.h>

#include <wintrust.h>

#include "TestSupport.h"
#include "app/Handles.h"
#include "engine/SignatureCheck.h"

namespace {

class HttpLibraryTest : public ::testing::Test
{
protected:
    // Puts a fixture beside a fresh "executable folder" under the library's real name.
    std::wstring Place(const wchar_t* fixture)
    {
        // The target name comes from HttpLibraryPathBeside, so Load sees the same path the program
        // would use. EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a
        // function that returns a value.
        std::wstring path = HttpLibraryPathBeside(m_folder.Path());
        EXPECT_TRUE(CopyInto(BuildPath(std::wstring(L"fixtures\\") + fixture), path));
        return path;
    }

    // GetModuleHandleW with a full path is non-null only while that module is mapped in this
    // process.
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
    // The signed fixture exports a count of the tasks it has released. Reading the count before
    // and after the block shows the task was freed exactly once when both shared pointers went
    // away, not once per copy.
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
    // Loading again on a loaded library succeeds and keeps the same factory pointer.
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
    // The unsigned fixture fails the check before it is mapped. The other two are mapped during
    // Load but must be freed together with their CHttpLibrary.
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
        // Deleting the copy frees the path so the next case's fixture can be copied there.
        ASSERT_TRUE(::DeleteFileW(path.c_str()));
    }
}

// The verdict Windows gives for the build's self-made certificates, which Wine trusts.
LONG WINAPI UntrustedRootVerify(HWND window, GUID* action, LPVOID data)
{
    LONG real = ::WinVerifyTrust(window, action, data);
    // The close call and any real failure pass through unchanged. Only a success becomes
    // CERT_E_UNTRUSTEDROOT, so the library is judged as if its chain had no trusted root.
    if (static_cast<WINTRUST_DATA*>(data)->dwStateAction == WTD_STATEACTION_CLOSE || real != ERROR_SUCCESS)
        return real;
    return static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
}

TEST_F(HttpLibraryTest, OnlyThePinnedSignerPassesWithoutATrustedRoot)
{
    SetTrustVerifyFunction(&UntrustedRootVerify);
    // Restores the default verifier even when an assertion leaves the test early.
    CScopeExit restore([] { SetTrustVerifyFunction(nullptr); });
    std::wstring path = Place(L"ZulnetFixtureOther.dll");
    {
        CHttpLibrary library;
        EXPECT_FALSE(library.Load(path));
        EXPECT_FALSE(IsLoaded(path)) << "never loaded";
    }
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
    // The built library replaces the rejected fixture at the same path.
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Zulnet.dll"), path));
    CHttpLibrary library;
    EXPECT_TRUE(library.Load(path)) << "the built library carries the pinned signature";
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
    // A trailing backslash on the folder is not doubled.
    EXPECT_EQ(HttpLibraryPathBeside(L"C:\\x\\"), L"C:\\x\\Zulnet.dll");
}

}  // namespace
