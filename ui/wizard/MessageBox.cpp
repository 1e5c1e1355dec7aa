#include "ui/wizard/MessageBox.h"

#include <windows.h>

#include "app/SilentMode.h"
#include "config/ProductIdentity.h"

namespace {

UINT ButtonsOf(int type)
{
    switch (type & 0x0F) {
    case 1:
        return MB_OKCANCEL;
    case 4:
        return MB_YESNO;
    default:
        return MB_OK;
    }
}

}  // namespace

int CMessageBox::Show(const wchar_t* text, int type)
{
    if (IsSilentMode())
        return -1;
    return ::MessageBoxW(nullptr, text ? text : L"", product::kDisplayName,
                         ButtonsOf(type) | MB_SETFOREGROUND | MB_TASKMODAL);
}
