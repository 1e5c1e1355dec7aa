#pragma once

#include <windows.h>

// Messages between the wizard's windows. UM_WIZARD_STEP (wParam 3, lParam not 0) starts a silent
// run; lParam 0 closes the main window.
constexpr UINT UM_WIZARD_STEP = 0x0464;
// wParam: the percentage.
constexpr UINT UM_UNINSTALL_PROGRESS = 0x8C8D;
constexpr UINT UM_UNINSTALL_END = 0x8C8E;
