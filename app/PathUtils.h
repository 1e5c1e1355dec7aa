#pragma once

#include <string>

// Small path helpers on Windows paths.
bool PathExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// The folder part of a path ("C:\a\b.txt" -> "C:\a"); empty when it has none.
std::wstring FolderOf(const std::wstring& path);
// Joins with exactly one backslash between the parts.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// True when the open file (read from its start) and the file at otherPath hold the same bytes.
bool SameFileContent(void* file, const std::wstring& otherPath);
