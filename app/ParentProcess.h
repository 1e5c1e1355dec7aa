#pragma once

#include <string>

// Full path of the process that started this one (at most 259 characters), or an empty string.
std::wstring GetParentProcessPath();
