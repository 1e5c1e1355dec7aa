#pragma once

#include <string>

// True when folder must never be treated as an install folder whose contents and processes are
// removed: an empty path, a drive or share root, the Windows folder or one below it, a Program
// Files folder itself, the Users folder, a user profile root, Desktop, Documents (own and
// public), the application-data roots, ProgramData or the temporary folder itself. Paths are
// compared as normalised full long paths without regard to case.
bool IsDangerousInstallFolder(const std::wstring& folder);

// The form IsDangerousInstallFolder compares: the full path (GetFullPathNameW), the long form
// when the path exists, no trailing backslash. Empty when the path cannot be resolved.
std::wstring NormaliseFolder(const std::wstring& folder);
