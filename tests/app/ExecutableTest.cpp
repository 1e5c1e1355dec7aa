// What the shipped Uninstall.exe is made of: a signed 32-bit GUI program that asks for
// administrator rights, carries its version, and runs with no library of the compiler beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "TestSupport.h"
#include "app/Handles.h"
#include "engine/SignatureCheck.h"

namespace {

std::wstring Exe()
{
    return BuildPath(L"bin\\Uninstall.exe");
}

TEST(Executable, IsA32BitGuiProgram)
{
    std::string bytes = ReadFileBytes(Exe());
    ASSERT_GT(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32), bytes.size());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
    EXPECT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(Executable, ManifestRequiresAdministratorRights)
{
    CUniqueModule module(::LoadLibraryExW(Exe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module);
    HRSRC resource = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    auto* data = static_cast<const char*>(::LockResource(::LoadResource(module.get(), resource)));
    std::string manifest(data, ::SizeofResource(module.get(), resource));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

TEST(Executable, CarriesAVersionResource)
{
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(Exe().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(::GetFileVersionInfoW(Exe().c_str(), 0, size, &block[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
}

TEST(Executable, IsSignedByTheBuildCertificate)
{
    EXPECT_EQ(IsSignedBy(Exe().c_str(), L"Velu Wallpaper Test Signer"), 1);
}

// The names of the libraries the loader resolves for the program, from its import directory.
std::set<std::string> ImportedLibraries(const std::string& image)
{
    std::set<std::string> names;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    auto sections = IMAGE_FIRST_SECTION(nt);
    auto offsetOf = [&](DWORD rva) -> size_t {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& section = sections[i];
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return 0;
    };
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t offset = offsetOf(directory.VirtualAddress);
    for (auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset);
         offset && entry->Name; ++entry) {
        std::string name = image.data() + offsetOf(entry->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    return names;
}

// A library planted beside the program (a folder a user may write) is never loaded before the
// program can say where libraries come from: it imports only libraries the system always takes
// from System32 (the known-DLL set; the common controls come from the side-by-side store its
// manifest names).
TEST(Executable, ImportsOnlyLibrariesTheSystemResolvesItself)
{
    const std::set<std::string> known = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll",
                                         "msvcrt.dll",  "ole32.dll",    "oleaut32.dll", "psapi.dll",
                                         "shell32.dll", "shlwapi.dll",  "user32.dll",  "shcore.dll",
                                         "combase.dll", "rpcrt4.dll",   "imm32.dll",   "sechost.dll"};
    std::set<std::string> imported = ImportedLibraries(ReadFileBytes(Exe()));
    EXPECT_TRUE(imported.count("kernel32.dll")) << "the import directory was read";
    for (const std::string& name : imported)
        EXPECT_TRUE(known.count(name)) << name << " would be looked up beside the program";
}

TEST(Executable, RunsAloneInAnEmptyFolder)
{
    CTempFolder folder;
    std::wstring copy = folder.File(L"Uninstall.exe");
    ASSERT_TRUE(CopyInto(Exe(), copy));
    // A silent second stage without an install folder ends at once; a missing runtime library
    // would stop the loader with STATUS_DLL_NOT_FOUND instead.
    std::wstring commandLine = L"\"" + copy + L"\" /READYUNINSTALL /S";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 folder.Path().c_str(), &startup, &info));
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
}

}  // namespace
