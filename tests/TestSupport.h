#pragma once

#include <windows.h>
#include <shtypes.h>

#include <string>
#include <vector>

#include "app/PathUtils.h"

// Helpers the tests share: the build tree's files, temporary folders, a sandboxed registry.

// A file or folder of the build tree, given relative to it ("bin\\Uninstall.exe").
std::wstring BuildPath(const std::wstring& relative);

std::string ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool CopyInto(const std::wstring& source, const std::wstring& destination);
// Copies the built fixture (build\fixtures\<fixture>) to target, making its folders.
bool PlaceFixture(const wchar_t* fixture, const std::wstring& target);
// Installs the built 7z.dll as "Utils\7z.dll" of installFolder, the copy a relocated uninstaller's
// own must equal.
bool PlaceInstalledSevenZip(const std::wstring& installFolder);
// True when the folder grants only Administrators and SYSTEM, owned by Administrators, inheriting
// nothing (checked on the descriptor it was made with where the file system keeps none).
bool IsAdminOnlyFolder(const std::wstring& folder);
// An installed product in folder: the signed uninstaller, 7-Zip's library, the product's program
// (a data file standing in) and "LICENSE", a file the product's list names.
bool PlaceInstalledProduct(const std::wstring& folder);
// Writes a small file at path, making its folders.
bool MakeDataFile(const std::wstring& path);
// A known folder's path (created when missing); empty when there is none.
std::wstring KnownFolderPath(REFKNOWNFOLDERID id);
// Writes text as UTF-16 LE with a byte-order mark, with the declaration encoding="utf-16".
bool WriteUtf16Xml(const std::wstring& path, const std::wstring& body);

// A fresh folder in the temporary folder, removed with its contents at the end.
class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return JoinPath(m_path, name); }

private:
    std::wstring m_path;
};

// Points HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process at scratch keys, which are
// deleted at the end.
class CRegistrySandbox
{
public:
    CRegistrySandbox();
    ~CRegistrySandbox();
    CRegistrySandbox(const CRegistrySandbox&) = delete;
    CRegistrySandbox& operator=(const CRegistrySandbox&) = delete;

private:
    std::wstring m_root;
};

std::wstring NewGuidText();

// The version the kernel reports (RtlGetVersion). False when it cannot be read.
bool KernelVersion(OSVERSIONINFOW& version);

// The non-empty pieces of text between separators.
std::vector<std::string> SplitLines(const std::string& text, const std::string& separator);

// A shell link as the shell reads it back; the show command is the one saved in the file's
// header (loading turns values other than 1, 3 and 7 into 1).
struct ShellLinkInfo
{
    bool loaded = false;
    std::wstring target;
    std::wstring directory;
    int showCommand = 0;
    std::wstring iconPath;
    int iconIndex = -1;
};
ShellLinkInfo ReadShellLink(const std::wstring& path);

// Makes a folder link. Wine's CreateSymbolicLinkW does nothing and junctions are not supported,
// but Wine shows a Unix symbolic link to a folder as a reparse point (as it does for the user's
// Desktop), so under Wine the link is made with the Linux symlink call.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);
// Removes a link left behind: Wine cannot remove a link as a link.
void DropLink(const std::wstring& link);

