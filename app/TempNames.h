#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

// A source of new GUIDs (CoCreateGuid's shape).
using GuidSource = HRESULT(WINAPI*)(GUID* guid);

// How many GUIDs are tried before giving up.
constexpr int kTempNameTries = 10;

// A free name "{GUID}.tmp" in the user's temporary folder; nothing is created. False when the
// folder is unknown or every name tried exists.
bool MakeTempName(std::wstring& path);
// The same in the given folder, with GUIDs from newGuid.
bool MakeTempNameIn(const std::wstring& folder, std::wstring& path, GuidSource newGuid = ::CoCreateGuid);
// The name part for one GUID: "{0A1B2C3D-E4F5-abcd-EF01-23456789ABCD}.tmp".
std::wstring TempNameOf(const GUID& guid);
