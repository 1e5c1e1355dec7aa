#pragma once

#include <cstdint>

// The fixed-size records the setup configuration hands out; strings are NUL-terminated.

constexpr int kWindowClassChars = 196;
constexpr int kRecordTextChars = 260;

// A window to close before the uninstall.
struct CloseProgramRecord
{
    wchar_t windowClass[kWindowClassChars];
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
    int32_t timeout;  // milliseconds
};
static_assert(sizeof(CloseProgramRecord) == 408, "close record layout");

// A library entry run through the product's library host on uninstall.
struct UnregisterRecord
{
    wchar_t fileName[kRecordTextChars];
    wchar_t entry[kRecordTextChars];
    wchar_t commandLine[kRecordTextChars];
    int32_t waitTime;
};
static_assert(sizeof(UnregisterRecord) == 1564, "unregister record layout");

// A plug-in (program or library function) called on uninstall.
struct PluginRecord
{
    wchar_t fileName[kRecordTextChars];
    wchar_t type[kRecordTextChars];
    wchar_t funcName[kRecordTextChars];
    wchar_t parameter[kRecordTextChars];
    wchar_t commandLine[kRecordTextChars];
    wchar_t signType[kRecordTextChars];
    int32_t waitTime;
    int32_t sync;
};
static_assert(sizeof(PluginRecord) == 3128, "plug-in record layout");

// An entry of the root-directory list.
struct RootDirItemRecord
{
    wchar_t name[kRecordTextChars];
    int32_t isFolder;
    int32_t optional;
};
