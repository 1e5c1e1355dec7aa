#pragma once

#include <string>

// True when folder must never be treated as an install folder whose contents and processes are
// removed: an empty path, a drive or share root, a link, the Windows folder or one below it, or a
// folder that is or holds a folder of the system or of any user: every folder the known-folder
// manager reports (Program Files, Common Files, Desktop, Documents, Downloads, Pictures, ...),
// the temporary folder, the profiles roots, every profile, and this user's per-profile folders
// as they lie in the other profiles. Paths are compared as normalised full long paths without
// regard to case.
bool IsDangerousInstallFolder(const std::wstring& folder);

// The form IsDangerousInstallFolder compares: the full path (GetFullPathNameW), the long form
// when the path exists, no trailing backslash. Empty when the path cannot be resolved.
std::wstring NormaliseFolder(const std::wstring& folder);
