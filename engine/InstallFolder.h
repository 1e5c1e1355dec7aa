#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The install folder as every step uses it: one canonical spelling, decided once where the value
// enters, and the confinement of every path that a registry list or the setup project names.

// Checks the form of a raw install-folder value and gives its full path: "X:\dir..." or
// "\\server\share\dir...", at least one component below the root, no namespace prefix ("\\?\",
// "\\.\", "\??\"), not relative or drive-relative, no wildcard, quote, pipe or control character,
// fewer than MAX_PATH characters. Trailing separators, blanks and dots are dropped (Windows opens
// the same folder without them). False with why set when the value is refused.
bool LexicalInstallFolder(const std::wstring& raw, std::wstring& folder, std::wstring& why);

// LexicalInstallFolder, then: the folder exists, is not itself a link, and its final path (links
// above it resolved, long names) passes the same checks. The final path is the answer.
bool CanonicalInstallFolder(const std::wstring& raw, std::wstring& folder, std::wstring& why);

// The final path of an existing file or folder (links followed, long names, no "\\?\" prefix);
// empty when it cannot be opened.
std::wstring FinalPathOf(const std::wstring& path);

// True when path lies strictly below folder, compared without regard to case.
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// folder\name as a full path that lies strictly inside folder, reached through no link, and also
// inside once links are followed when it exists. Otherwise logs "<what> outside the install
// folder, skipped: <name>" and gives false.
bool ConfinedPath(const std::wstring& folder, const std::wstring& name, const wchar_t* what, std::wstring& path);

// Longest registry value name an entry list may use; longer names are skipped with a log line.
constexpr size_t kMaxListNameChars = MAX_PATH - 1;

// Calls visit(key, name, path) for each value of root\subKey whose name, joined to folder, is a
// confined path (ConfinedPath with what). Names too long for a path are skipped with a log line;
// the enumeration goes on after them.
void ForEachListEntry(HKEY root, const wchar_t* subKey, const std::wstring& folder, const wchar_t* what,
                      const std::function<void(HKEY key, const wchar_t* name, const std::wstring& path)>& visit);
