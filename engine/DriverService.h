#pragma once

#include <windows.h>

#include <winioctl.h>

// The driver refuses to be stopped until asked through its device; the request carries the
// asking process's id.
constexpr DWORD kDriverUnlockControl = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x901, METHOD_BUFFERED, FILE_WRITE_ACCESS);

// Sends the unlock request to the device ("\\.\<name>"). A device that is absent is normal
// (driver not loaded) and gives no log line; a device that refuses gives one. True when the
// device accepted the request.
bool SendDriverUnlock(const wchar_t* devicePath);

// Unlocks the driver through its device, stops the kernel-driver service and deletes it without
// waiting for the stop; a service that cannot be opened or deleted gives one log line.
void RemoveDriverService(const wchar_t* name);
