#include "app/ParentProcess.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

TEST(ParentProcess, AChildFindsThisProgramAsItsParent)
{
    CTempFolder folder;
    std::wstring output = folder.File(L"parent.txt");
    std::wstring probe = BuildPath(L"fixtures\\ParentProbe.exe");
    std::wstring commandLine = L"\"" + probe + L"\" \"" + output + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(probe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &info));
    CUniqueHandle process(info.hProcess);
    CUniqueHandle thread(info.hThread);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);

    std::string bytes = ReadFileBytes(output);
    std::wstring parent(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(_wcsicmp(parent.c_str(), self), 0) << std::string(bytes.size(), '?');
}

}  // namespace
