#include "app/SmartLogger.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>

#include "app/AutoLocker.h"
#include "app/Handles.h"
#include "app/PathUtils.h"

namespace {

CSmartLogger g_logger;

std::wstring TimeStamp()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    wchar_t text[32] = {};
    _snwprintf(text, 31, L"%04d-%02d-%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
    return text;
}

}  // namespace

CSmartLogger::~CSmartLogger()
{
    // Lines still pending at exit are dropped.
    m_pending.clear();
}

CSmartLogger& CSmartLogger::Global()
{
    return g_logger;
}

void CSmartLogger::SetPath(const std::wstring& path)
{
    CAutoLocker guard(m_lock);
    m_path = path;

    // A file held open elsewhere counts as empty and stays.
    CUniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        return;
    file.reset();
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxLogSize)
        ::DeleteFileW(path.c_str());
}

int CSmartLogger::AddLine(const std::wstring& text)
{
    CAutoLocker guard(m_lock);
    std::wstring line = text;
    if (!line.empty() && line.back() != L'\n')
        line += L'\n';
    m_pending.push_back(TimeStamp() + line);
    if (m_pending.size() > 100)
        Flush();
    return static_cast<int>(m_pending.size());
}

int CSmartLogger::Flush()
{
    CAutoLocker guard(m_lock);
    if (m_path.empty())
        return 0;

    int result = 0;
    std::wstring folder = FolderOf(m_path);
    if (!folder.empty() && !FolderExists(folder))
        ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (folder.empty() || FolderExists(folder)) {
        std::wstring stamp = TimeStamp();
        if (FILE* file = _wfopen(m_path.c_str(), L"a")) {
            if (m_headerPending) {
                std::wstring header = L"\r\n================== Start Log:" + stamp + L" ==================\n";
                fputws(header.c_str(), file);
                m_headerPending = 0;
            }
            for (const std::wstring& line : m_pending)
                fputws(line.c_str(), file);
            fflush(file);
            fclose(file);
            result = 1;
        }
    }
    // Lines that could not be written are lost.
    Clear();
    return result;
}

void CSmartLogger::Clear()
{
    CAutoLocker guard(m_lock);
    m_pending.clear();
}

void CSmartLogger::LogV(const wchar_t* format, va_list args)
{
    if (!format)
        return;
    wchar_t buffer[kMaxMessage + 1] = {};
    // The C runtime's own formatter: %s is a wide string here. A result that does not fit in
    // 511 characters comes back negative and the message is dropped.
    int length = _vsnwprintf(buffer, kMaxMessage, format, args);
    if (length < 0)
        return;
    buffer[length] = L'\0';
    // One hold of the lock over all three steps: a Clear after another thread's AddLine would
    // drop that thread's line unwritten.
    CAutoLocker guard(m_lock);
    AddLine(buffer);
    if (Flush() == 1)
        Clear();
}

void Log(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CSmartLogger::Global().LogV(format, args);
    va_end(args);
}
