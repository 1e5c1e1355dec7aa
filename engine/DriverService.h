#pragma once

// Stops the kernel-driver service and deletes it without waiting for the stop; a service that
// cannot be opened or deleted gives one log line.
void RemoveDriverService(const wchar_t* name);
