// The Wine prefix a test program runs in is the kind its name promises: the 64-bit one is WoW64
// with a 64-bit registry view of its own, the 32-bit one is not, and both report Windows 10.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

TEST(TestBed, PrefixIsTheKindItsNameSays)
{
    const char* arch = std::getenv("UT_WINE_ARCH");
    if (!arch)
        GTEST_SKIP() << "not started by ctest";

    BOOL wow64 = FALSE;
    ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64 != FALSE, std::string(arch) == "win64");

    OSVERSIONINFOW version{};
    ASSERT_TRUE(KernelVersion(version));
    EXPECT_EQ(version.dwMajorVersion, 10u);
}

}  // namespace
