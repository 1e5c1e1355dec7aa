#pragma once

// GDI+ wants min and max in its own namespace; NOMINMAX keeps the macros out of everything else.
#include <windows.h>
#include <objidl.h>

#include <algorithm>

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
