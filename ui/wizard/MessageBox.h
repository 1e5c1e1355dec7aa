#pragma once

// The uninstaller's message box. Types: 0 one confirm button, 1 Cancel/OK, 4 Yes/No (Yes gives 6).
// Returns the pressed button's id, or -1 at once in a silent run.
class CMessageBox
{
public:
    static int Show(const wchar_t* text, int type);
};
