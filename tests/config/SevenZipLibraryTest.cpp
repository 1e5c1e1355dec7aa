/*
 * Tests CSevenZipLibrary, which holds one loaded DLL, answers IsLoaded and hands out its
 * CreateObject export, and frees the module when the holder is destroyed. Each test copies the DLL
 * into its own temporary folder through Place and loads it from there, so GetModuleHandleW on that
 * full path shows whether this holder alone has it loaded. The cases are a working DLL whose
 * function makes a 7z archive handler, a missing file that leaves room for a later load, and a DLL
 * without the export that is held but gives a null function.
 */
#include "config/SevenZipLibrary.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/ComPtr.h"

namespace {

class SevenZipLibraryTest : public ::testing::Test
{
protected:
    // A private copy of a DLL, so whether it is loaded depends on this test alone.
    std::wstring Place(const std::wstring& source, const wchar_t* name)
    {
        std::wstring path = m_folder.File(name);
        EXPECT_TRUE(CopyInto(source, path));
        return path;
    }

    // Looks the module up by its full path, so other copies in the process don't count.
    static bool IsLoaded(const std::wstring& path) { return ::GetModuleHandleW(path.c_str()) != nullptr; }

    CTempFolder m_folder;
};

TEST_F(SevenZipLibraryTest, HeldLibraryMakesThe7zHandlerUntilTheHolderGoes)
{
    std::wstring path = Place(BuildPath(L"bin\\7z.dll"), L"7z.dll");
    {
        CSevenZipLibrary library;
        EXPECT_FALSE(library.IsLoaded());
        // A holder that was never loaded gives a null function.
        EXPECT_EQ(library.CreateObject(), nullptr);

        ASSERT_TRUE(library.Load(path));
        EXPECT_TRUE(library.IsLoaded());
        EXPECT_TRUE(IsLoaded(path));
        sevenzip::CreateObjectFunction createObject = library.CreateObject();
        ASSERT_NE(createObject, nullptr);

        CComPtrT<sevenzip::IInArchive> archive;
        // The handler is released on the next line, before the end of the block frees the module
        // that implements it.
        EXPECT_EQ(createObject(&sevenzip::kClassFormat7z, &sevenzip::kIIDInArchive, archive.put_void()), S_OK);
        EXPECT_TRUE(archive);
        archive.reset();

        // A second load keeps the held module and loads nothing.
        EXPECT_TRUE(library.Load(m_folder.File(L"absent.dll")));
        // The second Load returned true while keeping the first module, so the same function
        // pointer comes back.
        EXPECT_EQ(library.CreateObject(), createObject);
    }
    EXPECT_FALSE(IsLoaded(path)) << "freed with its holder";
}

TEST_F(SevenZipLibraryTest, MissingFileHoldsNothing)
{
    CSevenZipLibrary library;
    // The file was never placed, so the load fails and nothing is held.
    EXPECT_FALSE(library.Load(m_folder.File(L"7z.dll")));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.CreateObject(), nullptr);

    EXPECT_TRUE(library.Load(Place(BuildPath(L"bin\\7z.dll"), L"7z.dll"))) << "a failed load leaves room for another";
    EXPECT_NE(library.CreateObject(), nullptr);
}

TEST_F(SevenZipLibraryTest, LibraryWithoutCreateObjectIsHeldButGivesNone)
{
    CSevenZipLibrary library;
    // The fixture DLL, copied under another name, loads and counts as held but has no
    // CreateObject.
    ASSERT_TRUE(library.Load(Place(BuildPath(L"fixtures\\ZulnetFixture.dll"), L"other.dll")));
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.CreateObject(), nullptr);
}

}  // namespace
