#pragma once

#include <windows.h>

#include <string>

struct IActiveDesktop;

// Puts the user's static wallpaper back after the dynamic one stopped: re-applies the wallpaper
// options and the current wallpaper through the shell's active-desktop object. Nothing happens
// when the object cannot be created.
void RestoreWallpaper();

// The work of RestoreWallpaper on a given desktop object (nothing for null): options read and written back, the
// wallpaper found as FindWallpaperPath does set when it is a file, and the changes applied
// (forced from NT 6 or on Windows 10).
void RestoreWallpaperOn(IActiveDesktop* desktop, const std::wstring& appDataFolder, bool windows10);

// The current wallpaper's path, from the first source that names an existing file (system
// parameters, HKCU "Control Panel\Desktop" Wallpaper, the active desktop's last applied
// wallpaper, on Windows 10 the first cached theme file); otherwise the text of the last source
// tried, which may be empty. Call with COM initialised.
std::wstring GetCurrentWallpaperPath();

// The same with the sources given explicitly: desktop may be null (the source is skipped);
// appDataFolder is the roaming application-data folder holding Microsoft\Windows\Themes\CachedFiles,
// consulted only when windows10 is set.
std::wstring FindWallpaperPath(IActiveDesktop* desktop, const std::wstring& appDataFolder, bool windows10);

// The first entry of folder that is not a folder, joined with folder; empty when there is none
// or the folder cannot be listed.
std::wstring FirstFileIn(const std::wstring& folder);
