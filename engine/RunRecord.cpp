/*
 * Gathers what one run did into one shared record under a single lock, then turns it into JSON and
 * writes it to disk. The run's steps call the setters and Note or NoteLeftover as they go, and
 * Write at the end takes the end time, builds the text through Json and replaces the file. Each
 * list caps its stored entries but counts every note, so the JSON can mark a list as truncated.
 * NoteLeftover sorts correctly only once SetOwnProgram has been called, and Reset brings the
 * fields back to their starting values.
 */
#include "engine/RunRecord.h"

#include <cJSON.h>

#include <cstdio>
#include <memory>

#include "app/AutoLocker.h"
#include "app/Handles.h"
#include "app/SmartLogger.h"

namespace {

// Frees the whole cJSON tree when the pointer goes out of scope, so the early returns in Json leak
// nothing.
struct JsonDeleter
{
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using CJsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// cJSON_Print allocates through cJSON's allocator, so its text is released with cJSON_free rather
// than delete.
struct JsonTextDeleter
{
    void operator()(char* text) const { cJSON_free(text); }
};

// The list names in the record, in the order of CRunRecord::Kind.
constexpr const char* kListNames[] = {"removed",         "kept",          "scheduled_for_restart",
                                      "processes_stopped", "plugins_called", "plugins_skipped",
                                      "refused",         "uninstaller_files_at_restart"};
// Json looks up names by Kind index, so a Kind added without a name here stops the build.
static_assert(sizeof(kListNames) / sizeof(kListNames[0]) == static_cast<size_t>(CRunRecord::Kind::Count),
              "one name per list");

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures the result; the second converts into a buffer of exactly that
    // size. An explicit length means no terminator is counted, and a failed measure gives an empty
    // string.
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr,
                              nullptr);
    return out;
}

std::string TimeText(const SYSTEMTIME& time)
{
    // Local time with no zone offset: four-digit year, then month, day, hour, minute and second,
    // 19 characters that fit easily in 32.
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

}  // namespace

CRunRecord& CRunRecord::Global()
{
    // Built on the first call, so m_start is the time Global was first reached.
    static CRunRecord record;
    return record;
}

CRunRecord::CRunRecord()
{
    ::GetLocalTime(&m_start);
}

void CRunRecord::SetSilent(bool silent)
{
    CAutoLocker guard(m_lock);
    m_silent = silent;
}

void CRunRecord::SetInstallFolder(const std::wstring& folder)
{
    CAutoLocker guard(m_lock);
    m_installFolder = folder;
}

void CRunRecord::SetProductVersion(const std::wstring& version)
{
    CAutoLocker guard(m_lock);
    m_productVersion = version;
}

void CRunRecord::SetDataKept(bool kept)
{
    CAutoLocker guard(m_lock);
    m_dataKept = kept;
}

void CRunRecord::SetProcedureRan()
{
    CAutoLocker guard(m_lock);
    m_procedureRan = true;
}

void CRunRecord::Note(Kind kind, const std::wstring& path, const wchar_t* reason)
{
    // Rejects Count and anything past it, which keeps the m_lists index in range.
    if (kind >= Kind::Count)
        return;
    CAutoLocker guard(m_lock);
    List& list = m_lists[static_cast<size_t>(kind)];
    // total counts every note, even past the cap. For 250 notes, total is 250 and entries holds
    // 200, so Json reports truncated as true.
    ++list.total;
    if (list.entries.size() < kListCap)
        list.entries.push_back(reason ? path + L": " + reason : path);
}

void CRunRecord::NoteLeftover(const std::wstring& path)
{
    bool own = false;
    {
        CAutoLocker guard(m_lock);
        // The lock is held only to read m_ownProgram and is released before Note, which takes it
        // again. The match ignores case, and an empty m_ownProgram matches nothing, so every path
        // then goes to Scheduled.
        own = !m_ownProgram.empty() && _wcsicmp(path.c_str(), m_ownProgram.c_str()) == 0;
    }
    // OwnFiles entries do not count toward RestartNeeded, which looks only at Scheduled.
    Note(own ? Kind::OwnFiles : Kind::Scheduled, path);
}

void CRunRecord::SetOwnProgram(const std::wstring& path)
{
    CAutoLocker guard(m_lock);
    m_ownProgram = path;
}

CRunRecord::List CRunRecord::Snapshot(Kind kind) const
{
    if (kind >= Kind::Count)
        return List();
    CAutoLocker guard(m_lock);
    // Returns a copy made under the lock, so the caller can read it while other threads keep
    // noting.
    return m_lists[static_cast<size_t>(kind)];
}

bool CRunRecord::ProcedureRan() const
{
    CAutoLocker guard(m_lock);
    return m_procedureRan;
}

bool CRunRecord::RestartNeeded() const
{
    CAutoLocker guard(m_lock);
    return m_lists[static_cast<size_t>(Kind::Scheduled)].total > 0;
}

CRunRecord::Outcome CRunRecord::ProcedureOutcome() const
{
    // Gives only Removed or RestartNeeded; callers choose the other outcomes themselves.
    return RestartNeeded() ? Outcome::RestartNeeded : Outcome::Removed;
}

int CRunRecord::ExitCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Removed:
    case Outcome::Restored:
        return ERROR_SUCCESS;
    case Outcome::RestartNeeded:
        return ERROR_SUCCESS_REBOOT_REQUIRED;
    case Outcome::Cancelled:
        return ERROR_INSTALL_USEREXIT;
    case Outcome::AlreadyRunning:
        return ERROR_INSTALL_ALREADY_RUNNING;
    case Outcome::Failed:
        // Failed, and any value outside the enum, ends at ERROR_INSTALL_FAILURE.
        break;
    }
    return ERROR_INSTALL_FAILURE;
}

const char* CRunRecord::NameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Removed:
        return "removed";
    case Outcome::RestartNeeded:
        return "removed_restart_needed";
    case Outcome::Cancelled:
        return "cancelled";
    case Outcome::AlreadyRunning:
        return "another_run_in_progress";
    case Outcome::Restored:
        return "restored";
    case Outcome::Failed:
        break;
    }
    return "failed";
}

std::string CRunRecord::Json(Outcome outcome, const SYSTEMTIME& end, const std::wstring& uninstallerVersion) const
{
    // The lock is held for the whole build, so every field and list comes from one moment.
    CAutoLocker guard(m_lock);
    CJsonPtr root(cJSON_CreateObject());
    // A failed allocation yields an empty string, which Write treats as a failure.
    if (!root)
        return std::string();
    cJSON_AddNumberToObject(root.get(), "schema", kSchemaVersion);
    cJSON_AddStringToObject(root.get(), "uninstaller_version", Utf8(uninstallerVersion).c_str());
    cJSON_AddStringToObject(root.get(), "product_version", Utf8(m_productVersion).c_str());
    cJSON_AddStringToObject(root.get(), "start", TimeText(m_start).c_str());
    cJSON_AddStringToObject(root.get(), "end", TimeText(end).c_str());
    cJSON_AddStringToObject(root.get(), "mode", m_silent ? "silent" : "interactive");
    cJSON_AddStringToObject(root.get(), "outcome", NameOf(outcome));
    cJSON_AddNumberToObject(root.get(), "exit_code", ExitCodeOf(outcome));
    cJSON_AddStringToObject(root.get(), "install_folder", Utf8(m_installFolder).c_str());
    cJSON_AddBoolToObject(root.get(), "data_folders_kept", m_dataKept);
    // One object per list, in Kind order, each with "count", "truncated" and "entries".
    for (size_t i = 0; i < static_cast<size_t>(Kind::Count); ++i) {
        const List& list = m_lists[i];
        cJSON* object = cJSON_AddObjectToObject(root.get(), kListNames[i]);
        if (!object)
            return std::string();
        cJSON_AddNumberToObject(object, "count", static_cast<double>(list.total));
        cJSON_AddBoolToObject(object, "truncated", list.total > list.entries.size());
        cJSON* entries = cJSON_AddArrayToObject(object, "entries");
        for (const std::wstring& entry : list.entries)
            cJSON_AddItemToArray(entries, cJSON_CreateString(Utf8(entry).c_str()));
    }
    // Indented text; a null result becomes an empty string.
    std::unique_ptr<char, JsonTextDeleter> text(cJSON_Print(root.get()));
    return text ? std::string(text.get()) : std::string();
}

bool CRunRecord::Write(const std::wstring& path, Outcome outcome, const std::wstring& uninstallerVersion) const
{
    SYSTEMTIME end{};
    ::GetLocalTime(&end);
    std::string text = Json(outcome, end, uninstallerVersion);
    // With no text or no path, nothing is written to disk.
    if (text.empty() || path.empty()) {
        Log(L"result record not made");
        return false;
    }
    wchar_t suffix[32] = {};
    // A pid of 4120 gives "<path>.4120.tmp" in the record's own folder, so the move is a rename,
    // and two processes writing the same path never share a temporary file.
    _snwprintf(suffix, 31, L".%lu.tmp", ::GetCurrentProcessId());
    std::wstring temporary = path + suffix;
    bool written = false;
    {
        // Share mode 0 and CREATE_ALWAYS overwrite any leftover temporary file. The handle closes
        // at the end of this block, before the move, because the file cannot be moved while this
        // handle holds it.
        CUniqueFile file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD done = 0;
        // Success needs every byte written and the buffers flushed, so the renamed file holds the
        // whole text.
        written = file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
                  done == text.size() && ::FlushFileBuffers(file.get());
    }
    // The replacing move swaps the old record for the new one, and write-through returns only once
    // the move has reached the disk.
    if (written && ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // On failure the temporary file is deleted, so only the previous record, if any, remains.
    Log(L"write result record %s failed, error=%lu", path.c_str(), ::GetLastError());
    ::DeleteFileW(temporary.c_str());
    return false;
}

void CRunRecord::Reset()
{
    CAutoLocker guard(m_lock);
    ::GetLocalTime(&m_start);
    m_silent = false;
    m_procedureRan = false;
    // Back to the member defaults, with the start time taken anew.
    m_dataKept = true;
    m_installFolder.clear();
    m_productVersion.clear();
    m_ownProgram.clear();
    for (List& list : m_lists)
        list = List();
}
