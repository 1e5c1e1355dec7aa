#include "app/InstanceMutex.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"
#include "app/Handles.h"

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

// A holder on another thread (the first stage, for a second stage) that lets go after a while.
TEST(InstanceMutex, AWaitTakesOverAGuardReleasedInTime)
{
    std::wstring name = UniqueMutexName();
    for (DWORD holdMs : {300u, 60000u}) {
        CUniqueHandle released(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        CUniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            CInstanceMutex first(name, L"NoSuchWizardClass");
            EXPECT_TRUE(first.CheckSingleInstance());
            ::SetEvent(held.get());
            ::WaitForSingleObject(released.get(), holdMs);
        });
        ASSERT_EQ(::WaitForSingleObject(held.get(), 10000), WAIT_OBJECT_0);
        CInstanceMutex second(name, L"NoSuchWizardClass");
        if (holdMs < 1000) {
            EXPECT_TRUE(second.CheckSingleInstance(20000)) << "released after " << holdMs << " ms";
        } else {
            DWORD start = ::GetTickCount();
            EXPECT_FALSE(second.CheckSingleInstance(500)) << "still held";
            EXPECT_GE(::GetTickCount() - start, 400u);
        }
        ::SetEvent(released.get());
        holder.join();
    }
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
