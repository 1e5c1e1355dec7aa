#pragma once

#include <windows.h>

// The style and extended style a window class is created with.
template <DWORD t_style, DWORD t_exStyle = 0>
class CWinTraits
{
public:
    static constexpr DWORD kStyle = t_style;
    static constexpr DWORD kExStyle = t_exStyle;

    // The caller's style when it gives one, else the traits' own.
    static DWORD GetWndStyle(DWORD style) { return style ? style : t_style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle ? exStyle : t_exStyle; }
};

using CPopupWinTraits = CWinTraits<WS_POPUP, 0>;
