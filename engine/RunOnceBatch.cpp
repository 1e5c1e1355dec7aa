/*
 * Disposes of leftovers that could not be deleted where they are. Each is moved into a temporary
 * location and scheduled for deletion at restart; when Windows refuses the schedule, a line goes
 * into a batch file instead. CRunOnceBatch makes that batch on its first line in a new admin-only
 * folder, writes lines in the ANSI code page with percent signs doubled, and on Finish adds a line
 * deleting its own folder and registers itself under kRunOnceKey in root. Names that cannot be
 * written exactly in ANSI fall back to their short form or are left out.
 */
#include "engine/RunOnceBatch.h"

#include <shlwapi.h>

#include <cstdio>
#include <cwchar>

#include "app/AdminOnlyFolder.h"
#include "app/PathUtils.h"
#include "app/TempNames.h"
#include "app/SmartLogger.h"
#include "engine/RunRecord.h"
#include "engine/FileRemoval.h"

namespace {

// The text in the thread's ANSI code page; false when a character had no exact counterpart.
bool ToAnsiExactly(const std::wstring& text, std::string& ansi)
{
    ansi.clear();
    if (text.empty())
        return true;
    BOOL lossy = FALSE;
    // The first call only sizes the result; WC_NO_BEST_FIT_CHARS stops lookalike substitutions, so
    // any character without an exact counterpart sets lossy.
    int bytes = ::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return false;
    // The second call fills the buffer; the explicit length means no terminator is counted.
    ansi.assign(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), &ansi[0],
                          bytes, nullptr, &lossy);
    return !lossy;
}

std::wstring WindowsTempFolder()
{
    wchar_t windows[MAX_PATH] = {};
    UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    // Empty when the Windows folder cannot be read or Temp would not fit.
    return length > 0 && length < MAX_PATH ? JoinPath(windows, L"Temp") : std::wstring();
}

// cmd expands "%" in a batch file; "%%" stands for one.
std::string EscapePercent(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

// Cuts a cut path into its temporary folder and schedules it; what Windows refuses goes into the
// batch file with lineTemplate. False when it could not be cut.
bool CutAndSchedule(const std::wstring& path, CRunOnceBatch& batch, const char* lineTemplate)
{
    std::wstring cut;
    if (!MoveToTemp(path.c_str(), cut))
        return false;
    Log(L"cut %s to %s success", path.c_str(), cut.c_str());
    // The restart schedule comes first; the batch is only the fallback.
    if (ScheduleDeleteAtRestart(cut)) {
        Log(L"write %s to pending success", cut.c_str());
    } else {
        batch.WriteLine(lineTemplate, cut);
        Log(L"write to runonce bat: %s", cut.c_str());
    }
    // True once the path was moved, even when the batch line could not be written.
    return true;
}

bool ContainsAny(const std::wstring& folder, const std::vector<std::wstring>& paths)
{
    std::wstring prefix = folder;
    // The trailing backslash stops C:\A from claiming C:\AB\x; the folder itself is not counted,
    // since a path must be longer than the prefix.
    if (prefix.empty() || prefix.back() != L'\\')
        prefix += L'\\';
    for (const std::wstring& path : paths) {
        if (path.size() > prefix.size() && _wcsnicmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool AnsiPathOf(const std::wstring& path, std::string& ansi)
{
    if (ToAnsiExactly(path, ansi))
        return true;
    wchar_t shortPath[MAX_PATH] = {};
    DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    // The 8.3 short name may convert exactly where the long one does not; with no short name the
    // path cannot be written.
    return length > 0 && length < MAX_PATH && ToAnsiExactly(shortPath, ansi);
}

std::string CRunOnceBatch::FormatLine(const char* lineTemplate, const std::wstring& path)
{
    std::string ansi;
    // The conversion result is not checked here, and unlike WriteLine there is no short-name
    // fallback.
    ToAnsiExactly(path, ansi);
    return FormatAnsiLine(lineTemplate, ansi);
}

std::string CRunOnceBatch::FormatAnsiLine(const char* lineTemplate, const std::string& path)
{
    char line[kMaxLine + 1] = {};
    // Only the path is escaped, so the template's own directives stay; _snprintf gives a negative
    // result when the text does not fit, and the line is then cut to kMaxLine.
    int length = _snprintf(line, kMaxLine, lineTemplate, EscapePercent(path).c_str());
    if (length < 0 || length > kMaxLine)
        length = kMaxLine;  // cut
    return std::string(line, length);
}

bool CRunOnceBatch::WriteLine(const char* lineTemplate, const std::wstring& path)
{
    std::string ansi;
    if (!AnsiPathOf(path, ansi)) {
        Log(L"runonce bat: %s cannot be named in the ANSI code page, not written", path.c_str());
        return false;
    }
    return WriteAnsiLine(lineTemplate, ansi);
}

bool CRunOnceBatch::WriteAnsiLine(const char* lineTemplate, const std::string& path)
{
    if (!Create())
        return false;
    std::string line = FormatAnsiLine(lineTemplate, path);
    DWORD written = 0;
    // True only when every byte was written.
    return ::WriteFile(m_file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

bool CRunOnceBatch::Create()
{
    if (m_file)
        return true;
    // Creation is tried once; after a failure every later write fails without another attempt.
    if (m_tried)
        return false;
    m_tried = true;

    std::wstring parent = m_parent.empty() ? WindowsTempFolder() : m_parent;
    std::wstring candidate;
    if (parent.empty() || !MakeTempNameIn(parent, candidate)) {
        Log(L"create runonce bat failed: no folder for it");
        return false;
    }
    // "{GUID}" without the ".tmp" of the cut files, so it is never taken for one of them.
    std::wstring folder = candidate.substr(0, candidate.size() - 4);
    std::string ansi;
    // Checked before anything is made, since Finish must name the batch's folder, the parent plus
    // a temporary name, in ANSI.
    if (!AnsiPathOf(parent, ansi)) {
        Log(L"create runonce bat failed: %s cannot be named in the ANSI code page", parent.c_str());
        return false;
    }
    if (!CreateAdminOnlyFolder(folder))
        return false;
    wchar_t path[MAX_PATH] = {};
    // With 0 as the number, GetTempFileNameW creates a unique empty file; it is deleted and its
    // name reused with ".bat", and CREATE_NEW fails if something has taken it meanwhile.
    if (!::GetTempFileNameW(folder.c_str(), L"qzr", 0, path)) {
        Log(L"create runonce bat in %s failed, error=%lu", folder.c_str(), ::GetLastError());
        ::RemoveDirectoryW(folder.c_str());
        return false;
    }
    ::DeleteFileW(path);
    ::PathRenameExtensionW(path, L".bat");
    m_file.reset(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE | FILE_GENERIC_EXECUTE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The empty folder is removed so a failed creation leaves nothing.
    if (!m_file) {
        Log(L"create runonce bat failed, error=%d", static_cast<int>(::GetLastError()));
        ::RemoveDirectoryW(folder.c_str());
        return false;
    }
    m_folder = folder;
    m_path = path;
    return true;
}

bool CRunOnceBatch::Finish(HKEY root)
{
    // Without a batch nothing is registered.
    if (!m_file)
        return false;
    // The last line: the batch's folder, the batch with it; cmd stops when the file is gone.
    WriteLine(kDeleteTree, m_folder);
    Log(L"write to runonce bat: %s", m_folder.c_str());
    std::wstring command = L"\"" + m_path + L"\"";
    // The value is named after the batch's file name and holds its quoted path.
    LSTATUS status = ::SHSetValueW(root, kRunOnceKey, ::PathFindFileNameW(m_path.c_str()), REG_SZ, command.c_str(),
                                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS)
        Log(L"write runonce bat to registry");
    else
        Log(L"write runonce bat to registry failed, error=%ld", static_cast<long>(status));
    return status == ERROR_SUCCESS;
}

int WriteRunOnceBatch(std::vector<std::wstring>& leftovers, const wchar_t* folder, HKEY root,
                      const std::wstring& batchParent)
{
    // A null folder does nothing and leaves leftovers as they are.
    if (!folder)
        return 0;
    CRunOnceBatch batch(batchParent);

    std::vector<std::wstring> folders;
    std::vector<std::wstring> inPlace;
    for (const std::wstring& path : leftovers) {
        CRunRecord::Global().NoteLeftover(path);
        // Folders are handled after all files, so ones emptied by moving their files out can
        // simply be deleted.
        if (FolderExists(path)) {
            folders.push_back(path);
            continue;
        }
        if (!CutAndSchedule(path, batch, CRunOnceBatch::kDeleteFile)) {
            Log(L"cut %s to temp failed, delete by pending", path.c_str());
            DeleteOrSchedule(path.c_str());
            // Files that stay where they are, remembered so their folders are kept below.
            inPlace.push_back(path);
        }
    }
    // The caller's list is emptied whatever became of each entry.
    leftovers.clear();

    for (const std::wstring& path : folders) {
        if (TryDelete(path.c_str()))
            continue;
        // A folder holding a file scheduled where it is stays too, or the schedule would miss it.
        if (ContainsAny(path, inPlace) || !CutAndSchedule(path, batch, CRunOnceBatch::kDeleteTree)) {
            Log(L"cut %s to temp failed,delete by pending", path.c_str());
            DeleteOrSchedule(path.c_str());
        }
    }

    // The drive's hidden cut folder; a share has none.
    if (folder[0] && folder[1] == L':') {
        wchar_t dotTemp[16] = {};
        // Example: folder D:\Apps\X gives D:\.temp.
        _snwprintf(dotTemp, 15, L"%c:\\.temp", folder[0]);
        if (ScheduleDeleteAtRestart(dotTemp)) {
            Log(L"write %s to pending success", dotTemp);
        } else {
            batch.WriteLine(CRunOnceBatch::kDeleteFolder, dotTemp);
            Log(L"write to runonce bat: %s", dotTemp);
        }
    }

    // Finish only runs when some line made the batch.
    if (batch.Created())
        batch.Finish(root);

    // A folder still holding files scheduled where they are goes at the restart after them; one
    // that holds the user's own files stays.
    if (folder[0] && !::RemoveDirectoryW(folder) && FolderExists(folder) && ContainsAny(folder, inPlace) &&
        ScheduleDeleteAtRestart(folder))
        Log(L"write %s to pending success", folder);
    batch.Close();
    // 1 for any non-null folder, whatever the steps above achieved.
    return 1;
}
