/*
 * Tests the registry readers ReadInstallDir and ReadChannelId, the writer RepairInstallDir, and
 * the product table functions DetectProductIn, DetectProduct, GetProductShortName and
 * GetProductPid. Registry tests run inside a CRegistrySandbox and write values through
 * SetRawValue, so the type, the bytes and the presence of a terminator are exactly as each case
 * states. Table-driven cases go through value-parameterized suites named after each case.
 * Detection cases build a small folder tree in a CTempFolder with stub executables.
 */
#include "config/ProductIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Writes data as given. Wine's RegSetValueExW (like NT's, by its comment) counts a terminator
// that follows the data in memory, so a sentinel follows instead.
LSTATUS SetRawValue(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data)
{
    // The size passed is data.size() * 2, so "1005" writes 8 bytes and the sentinel is never
    // stored.
    std::wstring buffer = data + L'#';
    return ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(buffer.data()),
                            static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

struct InstallDirCase
{
    const char* name;
    DWORD type;
    std::wstring data;  // written without a terminator when it has no trailing L'\0'
    // Whether the key and value are written at all, and whether the reader is expected to succeed.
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
        ASSERT_EQ(SetRawValue(key.get(), L"path", c.type, c.data), ERROR_SUCCESS);
    }
    // Preset so the test can show that a failed read leaves the output untouched.
    std::wstring folder = L"unchanged";
    EXPECT_EQ(ReadInstallDir(HKEY_LOCAL_MACHINE, folder), c.read);
    EXPECT_EQ(folder, c.read ? c.expected : L"unchanged");
}

const std::wstring kFolder = L"C:\\Program Files (x86)\\VeluWallPaper";
// A 259-character value is the longest accepted; 260 is refused with or without a terminator.
const std::wstring k259(259, L'x');
const std::wstring k260(260, L'y');

const InstallDirCase kCases[] = {
    {"NoKey", REG_SZ, L"", false, false, L""},
    {"Terminated", REG_SZ, kFolder + L'\0', true, true, kFolder},
    {"Unterminated", REG_SZ, kFolder, true, true, kFolder},
    {"Expandable", REG_EXPAND_SZ, kFolder + L'\0', true, true, kFolder},
    {"ExpandableReference", REG_EXPAND_SZ, L"%ProgramFiles%\\Velu" + std::wstring(1, L'\0'), true, false, L""},
    {"Empty", REG_SZ, std::wstring(1, L'\0'), true, false, L""},
    {"NotAString", REG_BINARY, kFolder, true, false, L""},
    {"Longest", REG_SZ, k259 + L'\0', true, true, k259},
    {"TooLong", REG_SZ, k260 + L'\0', true, false, L""},
    {"TooLongUnterminated", REG_SZ, k260, true, false, L""},
};

INSTANTIATE_TEST_SUITE_P(Values, ReadInstallDirTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InstallDirCase>& info) { return info.param.name; });

}  // namespace

namespace {

void WriteValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const std::wstring& data)
{
    CUniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetRawValue(key.get(), name, type, data), ERROR_SUCCESS);
}

// Reuses the install-folder case type for the channel id, read from the per-user key's "pid"
// value.
class ReadChannelIdTest : public ::testing::TestWithParam<InstallDirCase>
{
protected:
    CRegistrySandbox m_sandbox;
};

TEST_P(ReadChannelIdTest, ReadsOnlyUsableChannelValues)
{
    const InstallDirCase& c = GetParam();
    if (c.created) {
        WriteValue(HKEY_CURRENT_USER, L"Software\\VeluWallPaper", L"pid", c.type, c.data);
    }
    std::wstring pid = L"unchanged";
    EXPECT_EQ(ReadChannelId(HKEY_CURRENT_USER, pid), c.read);
    EXPECT_EQ(pid, c.read ? c.expected : L"unchanged");
}

// The same limits as the folder cases: 259 characters read, 260 refused, binary and blank refused.
const InstallDirCase kChannelCases[] = {
    {"NoKey", REG_SZ, L"", false, false, L""},
    {"Terminated", REG_SZ, std::wstring(L"1005") + L'\0', true, true, L"1005"},
    {"Unterminated", REG_SZ, L"1005", true, true, L"1005"},
    {"NotAString", REG_BINARY, L"1005", true, false, L""},
    {"Empty", REG_SZ, std::wstring(1, L'\0'), true, false, L""},
    {"Longest", REG_SZ, k259 + L'\0', true, true, k259},
    {"TooLong", REG_SZ, k260 + L'\0', true, false, L""},
};

INSTANTIATE_TEST_SUITE_P(Values, ReadChannelIdTest, ::testing::ValuesIn(kChannelCases),
                         [](const ::testing::TestParamInfo<InstallDirCase>& info) { return info.param.name; });

// The value as stored: type and exact bytes.
bool RawPathValue(DWORD& type, std::wstring& data)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return false;
    // Reads at most 1024 bytes. size / 2 characters go into data, including any stored terminator,
    // and an odd byte count fails.
    BYTE buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (::RegQueryValueExW(key.get(), L"path", nullptr, &type, buffer, &size) != ERROR_SUCCESS)
        return false;
    data.assign(reinterpret_cast<const wchar_t*>(buffer), size / sizeof(wchar_t));
    return size % sizeof(wchar_t) == 0;
}

TEST(RepairInstallDirTest, ReplacesTheValueWithUnterminatedText)
{
    CRegistrySandbox sandbox;
    // The old value is expandable and longer than the new one, so a type left unchanged or a
    // leftover tail would show.
    WriteValue(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"path", REG_EXPAND_SZ,
               std::wstring(L"%ProgramFiles%\\Old Folder That Is Longer") + L'\0');
    WriteValue(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"InstallDate", REG_SZ, std::wstring(L"20260101") + L'\0');

    ASSERT_TRUE(RepairInstallDir(HKEY_LOCAL_MACHINE, kFolder));
    DWORD type = 0;
    std::wstring data;
    ASSERT_TRUE(RawPathValue(type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Written as length * 2 bytes without the terminator; Wine stores a terminator that follows the
    // text in memory, Windows may not.
    if (!data.empty() && data.back() == L'\0') {
        data.pop_back();
    }
    EXPECT_EQ(data, kFolder) << "nothing of the old value remains";
    std::wstring folder;
    ASSERT_TRUE(ReadInstallDir(HKEY_LOCAL_MACHINE, folder));
    EXPECT_EQ(folder, kFolder);
    // Other values of the key stay.
    CUniqueKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, product::kAppPathsKey, 0, KEY_QUERY_VALUE, key.put()),
              ERROR_SUCCESS);
    // Only the "path" value may change; the other value of the key must still be there.
    EXPECT_EQ(::RegQueryValueExW(key.get(), L"InstallDate", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST(RepairInstallDirTest, CreatesAMissingKey)
{
    CRegistrySandbox sandbox;
    ASSERT_TRUE(RepairInstallDir(HKEY_LOCAL_MACHINE, L"D:\\Velu"));
    std::wstring folder;
    ASSERT_TRUE(ReadInstallDir(HKEY_LOCAL_MACHINE, folder));
    EXPECT_EQ(folder, L"D:\\Velu");
}

TEST(RepairInstallDirTest, RefusesFoldersTheReaderCouldNotReadBack)
{
    CRegistrySandbox sandbox;
    WriteValue(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"path", REG_SZ, kFolder + L'\0');
    // RepairInstallDir refuses an empty folder and one of 260 characters and accepts 259. These
    // are the limits ReadInstallDir has, so whatever is written can be read back.
    EXPECT_FALSE(RepairInstallDir(HKEY_LOCAL_MACHINE, L""));
    EXPECT_FALSE(RepairInstallDir(HKEY_LOCAL_MACHINE, k260));
    EXPECT_TRUE(RepairInstallDir(HKEY_LOCAL_MACHINE, k259));
    std::wstring folder;
    ASSERT_TRUE(ReadInstallDir(HKEY_LOCAL_MACHINE, folder));
    EXPECT_EQ(folder, k259);
}

TEST(ReadInstallDirTest, OnlyReadsAndDoesNotCheckTheFolder)
{
    CRegistrySandbox sandbox;
    CTempFolder temp;
    // Points at a folder that does not exist; the reader returns it as stored and creates nothing.
    std::wstring missing = temp.File(L"gone\\VeluWallPaper");
    WriteValue(HKEY_LOCAL_MACHINE, product::kAppPathsKey, L"path", REG_SZ, missing + L'\0');
    std::wstring folder;
    ASSERT_TRUE(ReadInstallDir(HKEY_LOCAL_MACHINE, folder));
    EXPECT_EQ(folder, missing);
    EXPECT_FALSE(FolderExists(missing)) << "nothing is created";
}

struct DetectCase
{
    const char* name;
    std::vector<std::wstring> files;    // created in the top folder
    std::vector<std::wstring> folders;  // created in the top folder
    std::wstring start;                 // below the top folder
    // How many parent folders above start are searched as well; expected is the product id found,
    // or 0.
    int levelsUp;
    int expected;
};

class DetectProductTest : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(DetectProductTest, FindsTheFirstProductByAscendingId)
{
    const DetectCase& c = GetParam();
    CTempFolder temp;
    ASSERT_TRUE(::CreateDirectoryW(temp.File(L"a").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(temp.File(L"a\\b").c_str(), nullptr));
    for (const std::wstring& file : c.files) {
        // The stub files hold two bytes only; a folder with an executable's name must not count.
        ASSERT_TRUE(WriteFileBytes(temp.File(file), "MZ"));
    }
    for (const std::wstring& folder : c.folders) {
        ASSERT_TRUE(::CreateDirectoryW(temp.File(folder).c_str(), nullptr));
    }
    EXPECT_EQ(DetectProductIn(JoinPath(temp.Path(), c.start), c.levelsUp), c.expected);
}

const DetectCase kDetectCases[] = {
    {"Nothing", {}, {}, L"", 0, 0},
    {"ThisProduct", {L"zazado.exe"}, {}, L"", 0, 63},
    {"TrailingBackslash", {L"zazado.exe"}, {}, L"a\\..\\", 0, 63},
    {"SecondExecutable", {L"KoviraLive.exe"}, {}, L"", 0, 3},
    {"LowestIdWins", {L"zazado.exe", L"tenoru.exe", L"wuzaro.exe"}, {}, L"", 0, 61},
    {"FolderIsNotAnExecutable", {}, {L"zazado.exe"}, L"", 0, 0},
    {"TwoLevelsUp", {L"zazado.exe"}, {}, L"a\\b", 2, 63},
    {"NotHighEnough", {L"zazado.exe"}, {}, L"a\\b", 1, 0},
    {"Negative", {L"zazado.exe"}, {}, L"", -1, 0},
    {"PastTheRoot", {L"zazado.exe"}, {}, L"", 64, 0},
};

INSTANTIATE_TEST_SUITE_P(Folders, DetectProductTest, ::testing::ValuesIn(kDetectCases),
                         [](const ::testing::TestParamInfo<DetectCase>& info) { return info.param.name; });

TEST(ProductTableTest, LooksUpShortNamesAndDetectsInTheRunningFolder)
{
    EXPECT_EQ(GetProductShortName(63), L"zazado");
    EXPECT_EQ(GetProductShortName(3), L"kovira");
    EXPECT_EQ(GetProductShortName(70), L"wuzaro");
    // Ids outside the table, negatives included, have no short name, and neither does 0.
    for (int unknown : {1, 2, 59, 71, -63}) {
        EXPECT_EQ(GetProductShortName(unknown), L"") << unknown;
    }
    // The tests' folder holds no product, as the uninstaller's temporary folder does not.
    EXPECT_EQ(DetectProduct(0), 0);
    EXPECT_EQ(DetectProduct(-1), 0);
    EXPECT_EQ(GetProductShortName(0), L"");
}

TEST(ProductTableTest, ReadsThePidFromEachProductsOwnPlace)
{
    CRegistrySandbox sandbox;
    // This product: HKEY_CURRENT_USER, even unterminated.
    WriteValue(HKEY_CURRENT_USER, L"SOFTWARE\\VeluWallPaper", L"PID", REG_SZ, L"63001");
    // Another one that keeps it under HKEY_LOCAL_MACHINE, where it must be terminated.
    WriteValue(HKEY_CURRENT_USER, L"SOFTWARE\\TenoruZip", L"PID", REG_SZ, std::wstring(L"user") + L'\0');
    // Product 61 reads this HKEY_LOCAL_MACHINE value and ignores the per-user one written just
    // above. An expandable value is accepted here.
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\TenoruZip", L"PID", REG_EXPAND_SZ, std::wstring(L"61001") + L'\0');
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\DovaniClean", L"PID", REG_SZ, L"66001");
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\FepuroBrowser", L"PID", REG_BINARY, std::wstring(L"67001") + L'\0');
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\HasimoCapture", L"PID", REG_SZ, k260 + L'\0');
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NoliteMusic", L"PID", REG_SZ, k259 + L'\0');
    WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\QiluneCalendar", L"PID", REG_SZ, std::wstring(L"machine") + L'\0');

    EXPECT_EQ(GetProductPid(63), L"63001");
    EXPECT_EQ(GetProductPid(61), L"61001");
    // Product 63 reads the per-user key and accepts an unterminated value. The products read from
    // HKEY_LOCAL_MACHINE need a terminator, a string type and at most 259 characters.
    EXPECT_EQ(GetProductPid(66), L"") << "unterminated under HKEY_LOCAL_MACHINE";
    EXPECT_EQ(GetProductPid(67), L"") << "not a string";
    EXPECT_EQ(GetProductPid(68), L"") << "longer than 259 characters";
    EXPECT_EQ(GetProductPid(69), k259);
    EXPECT_EQ(GetProductPid(65), L"") << "a per-user product ignores HKEY_LOCAL_MACHINE";
    // Unknown id 71 and id 0 give an empty pid.
    EXPECT_EQ(GetProductPid(71), L"");
    EXPECT_EQ(GetProductPid(0), L"") << "no product in the running folder";
}

}  // namespace
