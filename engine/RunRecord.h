#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/CriticalSection.h"

// What a run of the second stage did, for deployment tools and support: written at the end of
// every run as a small JSON document beside the log. The steps note what they removed, kept,
// scheduled, stopped, called and refused; each list keeps its first kListCap entries and counts
// all of them, so the record stays small on a huge installation.
class CRunRecord
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr size_t kListCap = 200;

    // The outcome of a run, as its exit code under "/WAIT" tells it.
    enum class Outcome
    {
        Removed,         // ERROR_SUCCESS
        RestartNeeded,   // ERROR_SUCCESS_REBOOT_REQUIRED
        Cancelled,       // ERROR_INSTALL_USEREXIT
        Failed,          // ERROR_INSTALL_FAILURE
        AlreadyRunning,  // ERROR_INSTALL_ALREADY_RUNNING
        Restored,        // ERROR_SUCCESS: the restore run
    };

    // A list: its first entries and how many there were in all.
    struct List
    {
        std::vector<std::wstring> entries;
        size_t total = 0;
    };

    // The record the program's steps write to.
    static CRunRecord& Global();

    CRunRecord();
    CRunRecord(const CRunRecord&) = delete;
    CRunRecord& operator=(const CRunRecord&) = delete;

    void SetSilent(bool silent);
    void SetInstallFolder(const std::wstring& folder);
    void SetProductVersion(const std::wstring& version);
    void SetDataKept(bool kept);
    void SetProcedureRan();

    // What the lists hold.
    enum class Kind
    {
        Removed,        // files and folders deleted
        Kept,           // left because they are the user's (not the product's)
        Scheduled,      // deleted at the next restart
        Stopped,        // processes stopped
        PluginCalled,   // plug-ins and programs called
        PluginSkipped,  // not called, with the reason
        Refused,        // paths refused, with the reason
        OwnFiles,       // the uninstaller's own running programs: they go at the next restart
        Count,
    };

    // Notes an entry; a reason follows it as "path: reason".
    void Note(Kind kind, const std::wstring& path, const wchar_t* reason = nullptr);
    // A path left for the restart: one of the uninstaller's own running programs, or the product's.
    void NoteLeftover(const std::wstring& path);
    // A program of this uninstaller that runs while the uninstall does (the first stage waiting for
    // its copy): left where it is in use, it is not the product's and needs no restart of its own.
    void SetOwnProgram(const std::wstring& path);
    List Snapshot(Kind kind) const;

    bool ProcedureRan() const;
    // True when something of the product waits for the next restart.
    bool RestartNeeded() const;

    // The outcome of a run whose procedure ran: removed, or removed with a restart to come.
    Outcome ProcedureOutcome() const;
    static int ExitCodeOf(Outcome outcome);
    static const char* NameOf(Outcome outcome);

    // The JSON text of the record with the given outcome and end time.
    std::string Json(Outcome outcome, const SYSTEMTIME& end, const std::wstring& uninstallerVersion) const;
    // Writes the record to path through a temporary name in the same folder and a replacing move,
    // so a reader finds the previous record or the whole new one. False (with a log line) on failure.
    bool Write(const std::wstring& path, Outcome outcome, const std::wstring& uninstallerVersion) const;

    // Starts afresh (for tests).
    void Reset();

private:

    mutable CCriticalSection m_lock;
    SYSTEMTIME m_start{};
    bool m_silent = false;
    bool m_procedureRan = false;
    bool m_dataKept = true;
    std::wstring m_installFolder;
    std::wstring m_productVersion;
    std::wstring m_ownProgram;
    List m_lists[static_cast<size_t>(Kind::Count)];
};

// The record's file beside the log.
constexpr const wchar_t* kRunRecordFileName = L"tapix_uninst_result.json";
