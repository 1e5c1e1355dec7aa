#include "engine/RunOnceBatch.h"

#include <shlwapi.h>

#include <cstdio>
#include <cwchar>

#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "engine/FileRemoval.h"

namespace {

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int bytes = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string ansi(bytes, '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), &ansi[0], bytes, nullptr,
                          nullptr);
    return ansi;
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
    if (ScheduleDeleteAtRestart(cut)) {
        Log(L"write %s to pending success", cut.c_str());
    } else {
        batch.WriteLine(lineTemplate, cut);
        Log(L"write to runonce bat: %s", cut.c_str());
    }
    return true;
}

bool ContainsAny(const std::wstring& folder, const std::vector<std::wstring>& paths)
{
    std::wstring prefix = folder;
    if (prefix.empty() || prefix.back() != L'\\')
        prefix += L'\\';
    for (const std::wstring& path : paths) {
        if (path.size() > prefix.size() && _wcsnicmp(path.c_str(), prefix.c_str(), prefix.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string CRunOnceBatch::FormatLine(const char* lineTemplate, const std::wstring& path)
{
    return FormatAnsiLine(lineTemplate, ToAnsi(path));
}

std::string CRunOnceBatch::FormatAnsiLine(const char* lineTemplate, const std::string& path)
{
    char line[kMaxLine + 1] = {};
    int length = _snprintf(line, kMaxLine, lineTemplate, EscapePercent(path).c_str());
    if (length < 0 || length > kMaxLine)
        length = kMaxLine;  // cut
    return std::string(line, length);
}

bool CRunOnceBatch::WriteLine(const char* lineTemplate, const std::wstring& path)
{
    return WriteAnsiLine(lineTemplate, ToAnsi(path));
}

bool CRunOnceBatch::WriteAnsiLine(const char* lineTemplate, const std::string& path)
{
    if (!Create())
        return false;
    std::string line = FormatAnsiLine(lineTemplate, path);
    DWORD written = 0;
    return ::WriteFile(m_file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

bool CRunOnceBatch::Create()
{
    if (m_file)
        return true;
    if (m_tried)
        return false;
    m_tried = true;

    char folder[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathA(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return false;
    char name[MAX_PATH] = {};
    if (!::GetTempFileNameA(folder, "qzr", 0, name))
        return false;
    ::DeleteFileA(name);
    if (!::PathRenameExtensionA(name, ".bat"))
        return false;
    ::DeleteFileA(name);
    m_file.reset(::CreateFileA(name, GENERIC_READ | GENERIC_WRITE | FILE_GENERIC_EXECUTE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) {
        Log(L"create runonce bat failed, error=%d", static_cast<int>(::GetLastError()));
        return false;
    }
    m_path = name;
    return true;
}

bool CRunOnceBatch::Finish(HKEY root)
{
    if (!m_file)
        return false;
    WriteAnsiLine(kDeleteFile, m_path);
    Log(L"write to runonce bat: %S", m_path.c_str());
    DWORD status = ::SHSetValueA(root, kRunOnceKey, ::PathFindFileNameA(m_path.c_str()), REG_SZ, m_path.c_str(),
                                 static_cast<DWORD>(m_path.size()));
    Log(L"write runonce bat to registry");
    return status == ERROR_SUCCESS;
}

int WriteRunOnceBatch(std::vector<std::wstring>& leftovers, const wchar_t* folder, HKEY root)
{
    if (!folder)
        return 0;
    CRunOnceBatch batch;

    std::vector<std::wstring> folders;
    std::vector<std::wstring> inPlace;
    for (const std::wstring& path : leftovers) {
        if (FolderExists(path)) {
            folders.push_back(path);
            continue;
        }
        if (!CutAndSchedule(path, batch, CRunOnceBatch::kDeleteFile)) {
            Log(L"cut %s to temp failed, delete by pending", path.c_str());
            DeleteOrSchedule(path.c_str());
            inPlace.push_back(path);
        }
    }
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

    if (folder[0]) {
        wchar_t dotTemp[16] = {};
        _snwprintf(dotTemp, 15, L"%c:\\.temp", folder[0]);
        if (ScheduleDeleteAtRestart(dotTemp)) {
            Log(L"write %s to pending success", dotTemp);
        } else {
            batch.WriteLine(CRunOnceBatch::kDeleteFolder, dotTemp);
            Log(L"write to runonce bat: %s", dotTemp);
        }
    }

    if (batch.Created())
        batch.Finish(root);

    // A folder still holding files scheduled where they are goes at the restart after them; one
    // that holds the user's own files stays.
    if (folder[0] && !::RemoveDirectoryW(folder) && FolderExists(folder) && ContainsAny(folder, inPlace) &&
        ScheduleDeleteAtRestart(folder))
        Log(L"write %s to pending success", folder);
    batch.Close();
    return 1;
}
