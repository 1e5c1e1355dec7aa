#pragma once

#include <string>

#include "config/SevenZipLibrary.h"

// Extracts every item of the 7z archive at archivePath into folder (a full path, created when
// missing) with the library's 7z handler. 0 on success, -1 on any failure; items extracted
// before a failure stay.
int ExtractArchive(CSevenZipLibrary& library, const std::wstring& archivePath, const std::wstring& folder);
