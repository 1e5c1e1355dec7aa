/*
 * Supplies a test base class and file helpers for the removal tests. Each RemovalTest gets its own
 * temporary root folder. A "temp" subfolder is installed as the process's temporary path through
 * CTempPathOverride. The global logger is pointed at log.txt in the root, so tests can search the
 * logged text. Helpers create files with chosen attributes, read the pending rename-and-delete
 * list from the registry, and make files that cannot be deleted because they are open or loaded.
 */
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "TempPathOverride.h"
#include "app/Handles.h"
#include "app/SmartLogger.h"

// Shared by the removal tests: a scratch folder whose "temp" subfolder is the process's temporary
// folder, a log file read back as text, and the restart schedule.
class RemovalTest : public ::testing::Test
{
protected:
    // m_temp is built from m_root here, and m_tempOverride is built from m_temp. Members
    // initialise in declaration order, so m_root, m_temp and m_tempOverride must stay declared in
    // that order.
    RemovalTest() : m_temp(PrepareTemp(m_root, L"temp")) {}

    void SetUp() override
    {
        ::CoInitialize(nullptr);
        // COM is initialised before any test step runs, and every log line goes to the root's
        // log.txt until TearDown.
        CSmartLogger::Global().SetPath(m_root.File(L"log.txt"));
    }
    void TearDown() override
    {
        // Clearing the logger path before CoUninitialize undoes SetUp in reverse order. It also
        // stops logging into a folder that is about to be deleted.
        CSmartLogger::Global().SetPath(L"");
        ::CoUninitialize();
    }

    static std::wstring PrepareTemp(const CTempFolder& root, const std::wstring& name)
    {
        std::wstring temp = root.File(name);
        ::CreateDirectoryW(temp.c_str(), nullptr);
        return temp;
    }

    // Makes the file and its folders.
    static void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
    {
        ::SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
        // Every file holds the four bytes "data". The attributes are applied after the write, so
        // read-only or hidden files can still be created.
        ASSERT_TRUE(WriteFileBytes(path, "data")) << std::string(path.begin(), path.end());
        ::SetFileAttributesW(path.c_str(), attributes);
    }

    std::string LogText() const { return ReadFileBytes(m_root.File(L"log.txt")); }
    bool Logged(const std::wstring& line) const
    {
        // The line is narrowed character by character, so only ASCII text can be found.
        return LogText().find(std::string(line.begin(), line.end())) != std::string::npos;
    }

    // PendingFileRenameOperations as (source, target) pairs.
    static std::vector<std::pair<std::wstring, std::wstring>> PendingRenames()
    {
        std::vector<std::pair<std::wstring, std::wstring>> pairs;
        CUniqueKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            return pairs;
        DWORD type = 0;
        DWORD bytes = 0;
        if (::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return pairs;
        // One extra character of room, then a resize to the byte count actually read back.
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        ::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type,
                           reinterpret_cast<BYTE*>(&data[0]), &bytes);
        data.resize(bytes / sizeof(wchar_t));
        std::vector<std::wstring> strings;
        // The value is a run of null-terminated strings. For a tail "S\0\0\0" the loop gives "S",
        // "" and "".
        for (size_t start = 0; start < data.size();) {
            size_t end = data.find(L'\0', start);
            if (end == std::wstring::npos)
                end = data.size();
            strings.push_back(data.substr(start, end - start));
            start = end + 1;
        }
        // Strings are paired as source and target, and an odd leftover is dropped. From "S", ""
        // and "" that gives the pair (S, "") and discards the third string.
        for (size_t i = 0; i + 1 < strings.size(); i += 2)
            pairs.emplace_back(strings[i], strings[i + 1]);
        return pairs;
    }
    static bool ScheduledForDeletion(const std::wstring& path)
    {
        for (const auto& pair : PendingRenames()) {
            if (_wcsicmp(pair.first.c_str(), (L"\\??\\" + path).c_str()) == 0 && pair.second.empty())
                return true;
        }
        return false;
    }

    CTempFolder m_root;
    std::wstring m_temp;
    CTempPathOverride m_tempOverride{m_temp};
};

// A file held open without FILE_SHARE_DELETE: it can be neither deleted nor moved.
inline CUniqueFile OpenLocked(const std::wstring& path)
{
    return CUniqueFile(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
}

// A loaded copy of a library: it cannot be deleted but can be moved.
inline CUniqueModule LoadCopy(const std::wstring& path)
{
    ::SHCreateDirectoryExW(nullptr, FolderOf(path).c_str(), nullptr);
    // Returns an empty module when the copy fails, so callers can test the result.
    if (!CopyInto(BuildPath(L"fixtures\\ZulnetFixture.dll"), path))
        return CUniqueModule();
    return CUniqueModule(::LoadLibraryW(path.c_str()));
}
