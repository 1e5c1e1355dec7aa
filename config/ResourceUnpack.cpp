/*
 * Turns a resource of a module into files. Init keeps a pointer and a size into the loaded
 * resource without copying it. Unpack writes those bytes to a temporary archive file and has
 * ExtractArchive expand it into a new temporary folder, while WriteToFile writes them to a path
 * the caller chooses. Both writers go through WriteBlocks, and both refuse to run until Init has
 * succeeded.
 */
#include "config/ResourceUnpack.h"

#include <shlobj.h>

#include <algorithm>

#include "app/Handles.h"
#include "app/SmartLogger.h"
#include "app/TempNames.h"
#include "config/ArchiveExtractor.h"

bool CResourceUnpack::Init(HMODULE instance, UINT resourceId, const wchar_t* resourceType)
{
    // Reset comes first so that a failed lookup leaves nothing from an earlier Init, and the
    // writers then refuse to run.
    Reset();
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(resourceId), resourceType);
    if (!info) {
        Log(L"resource not found, id[%u], error[%lu]", resourceId, ::GetLastError());
        return false;
    }
    HGLOBAL loaded = ::LoadResource(instance, info);
    if (!loaded) {
        Log(L"load resource failed, id[%u], error[%lu]", resourceId, ::GetLastError());
        return false;
    }
    const void* data = ::LockResource(loaded);
    if (!data) {
        Log(L"lock resource failed, id[%u], error[%lu]", resourceId, ::GetLastError());
        return false;
    }
    m_data = static_cast<const BYTE*>(data);
    m_size = ::SizeofResource(instance, info);
    return true;
}

bool CResourceUnpack::Unpack(std::wstring& output)
{
    return Unpack(output, CSevenZipLibrary::Instance());
}

bool CResourceUnpack::Unpack(std::wstring& output, CSevenZipLibrary& library)
{
    if (!m_data) {
        Log(L"unpack without a resource");
        return false;
    }
    std::wstring archive;
    if (!MakeTempName(archive))
        return false;
    ::DeleteFileW(archive.c_str());
    {
        // CREATE_NEW fails if a file is already at the name, which is why the name was deleted
        // just above. The inner scope closes the handle before ExtractArchive opens the archive by
        // its path.
        CUniqueFile file(::CreateFileW(archive.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            Log(L"create archive copy failed, path[%s], error[%lu]", archive.c_str(), ::GetLastError());
            return false;
        }
        if (!WriteBlocks(file.get(), archive))
            return false;
    }

    std::wstring folder;
    if (!MakeTempName(folder))
        return false;
    // SHCreateDirectoryExW returns its error code directly rather than through GetLastError, so
    // that code is what gets logged.
    int created = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (created != ERROR_SUCCESS) {
        Log(L"create unpack folder failed, path[%s], error[%d]", folder.c_str(), created);
        return false;
    }

    // A non-zero result is a failure. In that case both the archive copy and the half-filled
    // folder are left on disk.
    if (ExtractArchive(library, archive, folder) != 0) {
        Log(L"unpack failed, archive[%s] kept, folder[%s]", archive.c_str(), folder.c_str());
        return false;
    }
    // output changes only on success. If the copy cannot be deleted, that is only logged and the
    // unpack still counts as done.
    output = folder;
    if (!::DeleteFileW(archive.c_str()))
        Log(L"delete archive copy failed, path[%s], error[%lu]", archive.c_str(), ::GetLastError());
    return true;
}

bool CResourceUnpack::WriteToFile(const std::wstring& path)
{
    if (!m_data) {
        Log(L"write resource without a resource, path[%s]", path.c_str());
        return false;
    }
    CUniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        Log(L"create resource file failed, path[%s], error[%lu]", path.c_str(), ::GetLastError());
        return false;
    }
    return WriteBlocks(file.get(), path);
}

void CResourceUnpack::Reset()
{
    m_data = nullptr;
    m_size = 0;
}

bool CResourceUnpack::WriteBlocks(HANDLE file, const std::wstring& path) const
{
    // For m_size 10000 the blocks are 4096, 4096 and 1808. For m_size 0 the loop never runs and
    // the result is true, which leaves an empty file.
    for (DWORD offset = 0; offset < m_size;) {
        DWORD block = std::min(kWriteBlock, m_size - offset);
        DWORD written = 0;
        // A short write counts as a failure even when WriteFile itself succeeds.
        if (!::WriteFile(file, m_data + offset, block, &written, nullptr) || written != block) {
            Log(L"write failed at offset[%lu] of [%lu] bytes, path[%s], error[%lu]", offset, m_size, path.c_str(),
                ::GetLastError());
            return false;
        }
        offset += block;
    }
    return true;
}
