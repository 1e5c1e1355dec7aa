#include "app/InstanceMutex.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

std::wstring UniqueMutexName()
{
    return L"UninstallerTestMutex" + NewGuidText();
}

TEST(InstanceMutex, SecondHolderIsRefusedUntilTheFirstReleases)
{
    std::wstring name = UniqueMutexName();
    CInstanceMutex first(name, L"NoSuchWizardClass");
    CInstanceMutex second(name, L"NoSuchWizardClass");
    EXPECT_TRUE(first.CheckSingleInstance());
    EXPECT_FALSE(second.CheckSingleInstance());
    EXPECT_FALSE(second.CheckSingleInstance()) << "a refusal keeps no handle that would hold the name";

    first.Release();
    first.Release();  // finds nothing the second time
    EXPECT_TRUE(second.CheckSingleInstance());
}

TEST(InstanceMutex, DestructionReleasesTheGuard)
{
    std::wstring name = UniqueMutexName();
    {
        CInstanceMutex scoped(name, L"NoSuchWizardClass");
        ASSERT_TRUE(scoped.CheckSingleInstance());
    }
    CInstanceMutex next(name, L"NoSuchWizardClass");
    EXPECT_TRUE(next.CheckSingleInstance());
}

TEST(InstanceMutex, AnUnusableNameLetsTheRunGoOn)
{
    // A backslash is not allowed in a name without a namespace prefix: creation fails outright.
    CInstanceMutex broken(L"Bad\\Name\\" + NewGuidText(), L"NoSuchWizardClass");
    EXPECT_TRUE(broken.CheckSingleInstance());
}

}  // namespace
