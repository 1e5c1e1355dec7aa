#include "config/ProductIdentity.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

struct InstallDirCase
{
    const char* name;
    DWORD type;
    std::wstring data;  // written without a terminator when it has no trailing L'\0'
    bool created;
    bool read;
    std::wstring expected;
};

class ReadInstallDirTest : public ::testing::TestWithParam<InstallDirCase>
{
protected:
    CRegistrySandbox m_sandbox;
};

TEST_P(ReadInstallDirTest, ReadsOnlyUsableFolderValues)
{
    const InstallDirCase& c = GetParam();
    if (c.created) {
        CUniqueKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(key.get(), L"path", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                   static_cast<DWORD>(c.data.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    std::wstring folder = L"unchanged";
    EXPECT_EQ(ReadInstallDir(HKEY_LOCAL_MACHINE, folder), c.read);
    EXPECT_EQ(folder, c.read ? c.expected : L"unchanged");
}

const std::wstring kFolder = L"C:\\Program Files (x86)\\VeluWallPaper";
const std::wstring k259(259, L'x');
const std::wstring k260(260, L'y');

const InstallDirCase kCases[] = {
    {"NoKey", REG_SZ, L"", false, false, L""},
    {"Terminated", REG_SZ, kFolder + L'\0', true, true, kFolder},
    {"Unterminated", REG_SZ, kFolder, true, true, kFolder},
    {"Expandable", REG_EXPAND_SZ, kFolder + L'\0', true, true, kFolder},
    {"Empty", REG_SZ, std::wstring(1, L'\0'), true, false, L""},
    {"NotAString", REG_BINARY, kFolder, true, false, L""},
    {"Longest", REG_SZ, k259 + L'\0', true, true, k259},
    {"TooLong", REG_SZ, k260 + L'\0', true, false, L""},
    {"TooLongUnterminated", REG_SZ, k260, true, false, L""},
};

INSTANTIATE_TEST_SUITE_P(Values, ReadInstallDirTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InstallDirCase>& info) { return info.param.name; });

}  // namespace
