#pragma once

// The process-wide silent flag: set once at start-up from the command line. While it is set,
// message boxes return at once and the wizard shows no window.
void SetSilentMode(bool silent);
bool IsSilentMode();
