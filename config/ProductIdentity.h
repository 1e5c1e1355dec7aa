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
// The channel id written by the installer under HKEY_CURRENT_USER.
constexpr const wchar_t* kChannelKey = L"Software\\VeluWallPaper";
constexpr const wchar_t* kChannelValue = L"pid";

}  // namespace product

// Reads the raw install folder ("path" of the App Paths key under root), at most 259 characters.
// False when the value is missing, or (with a log line) not text, empty, too long, or an
// expandable text with an environment reference in it.
bool ReadInstallDir(HKEY root, std::wstring& folder);

// Reads the channel id ("pid" of Software\VeluWallPaper under root), at most 259 characters.
// False when the value is missing, not a string, empty or too long.
bool ReadChannelId(HKEY root, std::wstring& pid);

// Records folder as the install folder: deletes "path" of the App Paths key under root (creating
// the key when missing), then sets it as REG_SZ of length * 2 bytes, without the terminator.
// False (with a log line) for an empty or over-long folder and when the key cannot be written.
bool RepairInstallDir(HKEY root, const std::wstring& folder);

// The maker's products are told apart by integer ids (3 and 60 to 70); this one is 63.
// Finds the product whose main executable lies in the running executable's folder, levelsUp
// folders higher; 0 when none does or levelsUp is negative.
int DetectProduct(int levelsUp);
// The same from a given folder.
int DetectProductIn(const std::wstring& folder, int levelsUp);
// The product's short name; id 0 detects the product first. Empty for an unknown product.
std::wstring GetProductShortName(int id);
// The product's channel id ("PID" of its registry key); id 0 detects the product first. Empty
// when the product is unknown or the value missing.
std::wstring GetProductPid(int id);
