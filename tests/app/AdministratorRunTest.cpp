// What a deployment tool sees: "/WAIT" makes the first stage end when the uninstall has ended,
// with an exit code that tells how it went, and every second stage leaves its result record.
#include <gtest/gtest.h>

#include <windows.h>

#include <cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "app/InstanceMutex.h"
#include "app/PathUtils.h"
#include "engine/RunRecord.h"

namespace {

constexpr DWORD kRunMs = 120000;

struct JsonDeleter
{
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using CJsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

std::string Utf8(const std::wstring& text)
{
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::wstring Wide(const char* text)
{
    int chars = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], chars);
    out.resize(out.size() - 1);
    return out;
}

// The entries of one of the record's lists.
std::vector<std::wstring> Entries(const cJSON* record, const char* list)
{
    std::vector<std::wstring> entries;
    const cJSON* items = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(record, list), "entries");
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, items)
    {
        if (cJSON_IsString(item))
            entries.push_back(Wide(item->valuestring));
    }
    return entries;
}

bool Holds(const std::vector<std::wstring>& entries, const std::wstring& path)
{
    for (const std::wstring& entry : entries) {
        if (_wcsicmp(entry.c_str(), path.c_str()) == 0)
            return true;
    }
    return false;
}

class AdministratorRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PlaceInstalledProduct(m_install.Path()));
        ASSERT_TRUE(MakeDataFile(Installed(L"my own notes.txt")));  // not the product's: kept
        m_appPaths.Set(m_install.Path());
    }

    std::wstring Installed(const std::wstring& relative) const { return JoinPath(m_install.Path(), relative); }
    std::wstring RecordFile() const { return m_temp.File(kRunRecordFileName); }
    std::string Log() const { return ReadFileBytes(m_temp.File(product::kLogFileName)); }

    // Runs the installed uninstaller as a deployment tool does and returns its exit code.
    DWORD Run(const std::wstring& arguments)
    {
        CChild first(Installed(L"Uninstall.exe"), arguments, m_temp.Path());
        EXPECT_TRUE(first.Started());
        EXPECT_TRUE(first.WaitExit(kRunMs));
        return first.ExitCode();
    }

    CJsonPtr Record() const { return CJsonPtr(cJSON_Parse(ReadFileBytes(RecordFile()).c_str())); }

    AppPathsValue m_appPaths;
    CTempFolder m_install;
    CTempFolder m_temp;
};

TEST_F(AdministratorRunTest, AWaitingSilentRunEndsAfterTheProductIsGoneAndRecordsIt)
{
    EXPECT_EQ(Run(L"/S /WAIT"), 0u) << Log();
    // Checked the moment the first stage has ended: the work is done by then.
    EXPECT_FALSE(PathExists(Installed(L"zazado.exe")));
    EXPECT_TRUE(PathExists(Installed(L"my own notes.txt")));

    CJsonPtr record = Record();
    ASSERT_TRUE(record) << ReadFileBytes(RecordFile());
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(record.get(), "outcome")->valuestring, "removed");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(record.get(), "exit_code")->valueint, 0);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(record.get(), "mode")->valuestring, "silent");
    EXPECT_EQ(Wide(cJSON_GetObjectItemCaseSensitive(record.get(), "install_folder")->valuestring), m_install.Path());
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(record.get(), "data_folders_kept")));

    // The record and the disk agree.
    std::vector<std::wstring> removed = Entries(record.get(), "removed");
    EXPECT_TRUE(Holds(removed, Installed(L"zazado.exe")));
    EXPECT_TRUE(Holds(removed, Installed(L"Utils")));
    for (const std::wstring& path : removed)
        EXPECT_FALSE(PathExists(path)) << Utf8(path);
    std::vector<std::wstring> kept = Entries(record.get(), "kept");
    EXPECT_TRUE(Holds(kept, Installed(L"my own notes.txt")));
    for (const std::wstring& path : kept)
        EXPECT_TRUE(PathExists(path)) << Utf8(path);
    EXPECT_TRUE(Entries(record.get(), "scheduled_for_restart").empty()) << ReadFileBytes(RecordFile()) << Log();
    // The waiting first stage's own program was in use: it is moved out and goes at the restart,
    // without making the product's removal a restart.
    EXPECT_TRUE(Holds(Entries(record.get(), "uninstaller_files_at_restart"), Installed(L"Uninstall.exe")));
    EXPECT_FALSE(PathExists(Installed(L"Uninstall.exe")));
}

TEST_F(AdministratorRunTest, AFileInUseMakesItARestartAndIsListedAsScheduled)
{
    for (const wchar_t* arguments : {L"/S", L"/S /wait"}) {
        SCOPED_TRACE(Utf8(arguments));
        SetUp();
        CUniqueFile held(::CreateFileW(Installed(L"LICENSE").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        DWORD code = Run(arguments);
        EXPECT_EQ(code, std::wstring(arguments) == L"/S" ? 0u : 3010u) << Log();
        // Without "/WAIT" the first stage does not wait: the copy's record may come later.
        for (int i = 0; i < 600 && !Record(); ++i)
            ::Sleep(100);
        CJsonPtr record = Record();
        ASSERT_TRUE(record);
        EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(record.get(), "exit_code")->valueint, 3010);
        EXPECT_TRUE(Holds(Entries(record.get(), "scheduled_for_restart"), Installed(L"LICENSE")));
        held.reset();
        ::DeleteFileW(RecordFile().c_str());
    }
}

TEST_F(AdministratorRunTest, FailuresAndAnotherRunTellTheirCodesOnlyWhenWaitedFor)
{
    // A value the first stage refuses: nothing is started.
    m_appPaths.Set(L"\\\\?\\" + m_install.Path());
    EXPECT_EQ(Run(L"/S /WAIT"), 1603u) << Log();
    EXPECT_EQ(Run(L"/S"), 0u);
    EXPECT_TRUE(PathExists(Installed(L"zazado.exe")));

    // Another installer or uninstaller of the product holds the guard.
    m_appPaths.Set(m_install.Path());
    CUniqueHandle guard(::CreateMutexW(nullptr, TRUE, CInstanceMutex::kMutexName));
    ASSERT_TRUE(guard);
    EXPECT_EQ(Run(L"/S /WAIT"), 1618u) << Log();
    EXPECT_EQ(Run(L"/S"), 0u);
    EXPECT_TRUE(PathExists(Installed(L"zazado.exe")));
}

// A copy that refuses its install folder says so in its record too.
TEST_F(AdministratorRunTest, ASecondStageThatRefusesItsFolderRecordsAFailure)
{
    m_appPaths.Set(L"\\\\?\\" + m_install.Path());
    std::wstring copy = m_temp.File(L"{00000000-0000-0000-0000-000000000003}.tmp");
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe")));
    CChild second(JoinPath(copy, L"Uninstall.exe"), SilentSecondStage() + L" /WAIT", m_temp.Path());
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitExit(kRunMs));
    EXPECT_EQ(second.ExitCode(), 1603u);
    CJsonPtr record = Record();
    ASSERT_TRUE(record);
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(record.get(), "outcome")->valuestring, "failed");
    std::vector<std::wstring> refused = Entries(record.get(), "refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind(L"\\\\?\\" + m_install.Path(), 0), 0u) << Utf8(refused[0]);
}

// However a run is cut short, the record a tool finds is the previous one or a whole new one.
TEST_F(AdministratorRunTest, ARunKilledMidwayLeavesAWholeRecord)
{
    std::wstring copy = m_temp.File(L"{00000000-0000-0000-0000-000000000004}.tmp");
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\Uninstall.exe"), JoinPath(copy, L"Uninstall.exe")));
    ASSERT_TRUE(CopyInto(BuildPath(L"bin\\7z.dll"), JoinPath(copy, L"7z.dll")));
    ASSERT_TRUE(WriteFileBytes(RecordFile(), "{\"outcome\": \"previous\"}"));
    for (DWORD after : {0u, 20u, 50u, 100u, 200u, 400u}) {
        SCOPED_TRACE(after);
        CChild second(JoinPath(copy, L"Uninstall.exe"), SilentSecondStage(), m_temp.Path());
        ASSERT_TRUE(second.Started());
        second.WaitExit(after);
        second.Kill();
        CJsonPtr record = Record();
        ASSERT_TRUE(record) << ReadFileBytes(RecordFile());
        EXPECT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(record.get(), "outcome")));
    }
}

}  // namespace
