#pragma once

#include <windows.h>

// Messages inside the layered framework.
// Redraw request; lParam: a heap RECT in client coordinates (the window deletes it) or 0.
constexpr UINT WM_LAYERWND_REDRAW = 0x3400;
// A button went down on the draggable background; wParam 0 left, 1 right.
constexpr UINT WM_LAYERWND_CAPTIONPRESS = 0x3401;
// A one-shot animation finished; wParam: the control id.
constexpr UINT WM_LAYERANIM_DONE = 0x3402;

// Control type codes (GetType).
constexpr int CTRL_ROOTVIEW = 1;
constexpr int CTRL_BUTTON = 2;
constexpr int CTRL_IMAGE = 3;
constexpr int CTRL_LABEL = 4;
constexpr int CTRL_PROGRESS = 7;
constexpr int CTRL_GROUP = 11;
constexpr int CTRL_ANIMATE = 12;
constexpr int CTRL_CHECKBOX = 18;

// The root view's id, and the first id of automatically numbered controls.
constexpr int kRootViewId = -1;
constexpr int kFirstAutoControlId = 2000;
