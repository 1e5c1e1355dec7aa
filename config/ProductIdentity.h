#pragma once

#include <windows.h>

#include <string>

// The product's fixed names and where its install folder is recorded.
namespace product {

constexpr const wchar_t* kProductCode = L"tapix";
constexpr const wchar_t* kMainExe = L"zazado.exe";
constexpr const wchar_t* kShortName = L"zazado";
constexpr const wchar_t* kDisplayName = L"Velu动态壁纸";
constexpr const wchar_t* kChineseShortName = L"薇露壁纸";
constexpr const wchar_t* kMakerName = L"Velu Wallpaper";
constexpr int kProductId = 63;

constexpr const wchar_t* kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zazado.exe";
constexpr const wchar_t* kInstallPathValue = L"path";
constexpr const wchar_t* kLogFileName = L"tapix_uninst.log";
constexpr const wchar_t* kProjectFileName = L"tapix.qzrprj";
constexpr const wchar_t* kHttpLibraryName = L"Zulnet.dll";
// Opened after a Yes to "the uninstaller is damaged".
constexpr const wchar_t* kHomePage = L"https://www.veluwallpaper.com/";

}  // namespace product

// Reads the install folder ("path" of the App Paths key under root), at most 259 characters.
// False when the value is missing, not a string, empty or too long.
bool ReadInstallDir(HKEY root, std::wstring& folder);
