/*
 * Tests CRunRecord, which collects paths noted under a kind and turns them, with an outcome, into
 * JSON that the tests parse back with cJSON. One test checks that each kind's list is capped while
 * its total still counts every note, and that an optional reason is joined to its path. Another
 * checks that each outcome maps to a fixed exit code and name, and that a Scheduled note raises
 * the record's own outcome. The last checks that Write escapes text correctly, replaces an
 * existing file whole, leaves no other file behind and fails when the folder is missing.
 */
#include "engine/RunRecord.h"

#include <gtest/gtest.h>

#include <cJSON.h>

#include <memory>
#include <string>

#include "TestSupport.h"

namespace {

// Lets unique_ptr free a parsed tree with cJSON_Delete, so it is released even when an ASSERT
// leaves the test early.
struct JsonDeleter
{
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using CJsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

TEST(RunRecord, ListsAreCappedButCountEverything)
{
    CRunRecord record;
    // Twenty-five notes past the cap, so the snapshot must drop some entries while its total still
    // counts all of them.
    const size_t many = CRunRecord::kListCap + 25;
    for (size_t i = 0; i < many; ++i)
        record.Note(CRunRecord::Kind::Removed, L"C:\\product\\file" + std::to_wstring(i));
    // The reason appears in the JSON entry after the path and ": ".
    record.Note(CRunRecord::Kind::PluginSkipped, L"C:\\product\\plugin.dll", L"not validly signed");

    CRunRecord::List removed = record.Snapshot(CRunRecord::Kind::Removed);
    EXPECT_EQ(removed.total, many);
    EXPECT_EQ(removed.entries.size(), CRunRecord::kListCap);
    // The first note is kept, so the cap keeps the earliest entries.
    EXPECT_EQ(removed.entries.front(), L"C:\\product\\file0");

    SYSTEMTIME end{};
    ::GetLocalTime(&end);
    // An empty parse result would mean Json produced invalid text.
    CJsonPtr json(cJSON_Parse(record.Json(CRunRecord::Outcome::Removed, end, L"1.2.3.4").c_str()));
    ASSERT_TRUE(json);
    cJSON* list = cJSON_GetObjectItemCaseSensitive(json.get(), "removed");
    ASSERT_TRUE(cJSON_IsObject(list));
    // The JSON count reports the total, not the capped length, and truncated is true because
    // entries were dropped.
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(list, "count")->valuedouble, static_cast<double>(many));
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(list, "truncated")));
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(list, "entries")),
              static_cast<int>(CRunRecord::kListCap));
    cJSON* skipped = cJSON_GetObjectItemCaseSensitive(json.get(), "plugins_skipped");
    EXPECT_STREQ(cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(skipped, "entries"), 0)->valuestring,
                 "C:\\product\\plugin.dll: not validly signed");
}

TEST(RunRecord, OutcomesAndTheirExitCodes)
{
    // The non-zero codes are the Windows Installer codes for restart required, user cancel, fatal
    // failure and another install running.
    const struct
    {
        CRunRecord::Outcome outcome;
        int code;
        const char* name;
    } cases[] = {
        {CRunRecord::Outcome::Removed, 0, "removed"},
        {CRunRecord::Outcome::RestartNeeded, 3010, "removed_restart_needed"},
        {CRunRecord::Outcome::Cancelled, 1602, "cancelled"},
        {CRunRecord::Outcome::Failed, 1603, "failed"},
        {CRunRecord::Outcome::AlreadyRunning, 1618, "another_run_in_progress"},
        {CRunRecord::Outcome::Restored, 0, "restored"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRunRecord::ExitCodeOf(c.outcome), c.code) << c.name;
        EXPECT_STREQ(CRunRecord::NameOf(c.outcome), c.name);
    }
    // A fresh record reports Removed; a single Scheduled note is enough to turn it into
    // RestartNeeded.
    CRunRecord record;
    EXPECT_EQ(record.ProcedureOutcome(), CRunRecord::Outcome::Removed);
    record.Note(CRunRecord::Kind::Scheduled, L"C:\\product\\in use.dll");
    EXPECT_EQ(record.ProcedureOutcome(), CRunRecord::Outcome::RestartNeeded);
}

// Text outside ASCII and characters JSON escapes come back as they went in.
TEST(RunRecord, WritesValidJsonAndReplacesTheOldRecordWhole)
{
    CTempFolder folder;
    const std::wstring path = folder.File(L"result.json");
    // A file with an "old" key is already present; if Write merged instead of replacing, that key
    // would survive.
    ASSERT_TRUE(WriteFileBytes(path, "{\"old\": true}"));

    CRunRecord record;
    record.SetSilent(true);
    // Double quotes, a backslash and non-ASCII text all have to survive JSON escaping and come
    // back unchanged.
    record.SetInstallFolder(L"C:\\Program Files\\Velu \"动态\" \\ 壁纸");
    record.Note(CRunRecord::Kind::Kept, L"C:\\Program Files\\Velu\\my notes\ttab.txt");
    ASSERT_TRUE(record.Write(path, CRunRecord::Outcome::Failed, L"1.0.0.1"));

    CJsonPtr json(cJSON_Parse(ReadFileBytes(path).c_str()));
    ASSERT_TRUE(json);
    EXPECT_FALSE(cJSON_HasObjectItem(json.get(), "old"));
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(json.get(), "install_folder")->valuestring,
                 "C:\\Program Files\\Velu \"\xE5\x8A\xA8\xE6\x80\x81\" \\ \xE5\xA3\x81\xE7\xBA\xB8");
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(json.get(), "mode")->valuestring, "silent");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(json.get(), "exit_code")->valueint, 1603);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(json.get(), "schema")->valueint, CRunRecord::kSchemaVersion);

    // Nothing but the record is left in the folder.
    WIN32_FIND_DATAW entry{};
    // Only non-directory entries are counted, because the enumeration also returns "." and "..".
    int files = 0;
    HANDLE find = ::FindFirstFileW(folder.File(L"*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++files;
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    EXPECT_EQ(files, 1);

    // A folder that is not there: no record, a failure.
    EXPECT_FALSE(record.Write(folder.File(L"missing\\result.json"), CRunRecord::Outcome::Removed, L""));
}

}  // namespace
