#pragma once

// Resource ids of Uninstall.exe. Later resources (skin images, dialog, configuration package)
// take the ids the program looks them up by.
#define IDR_SETUPCONFIG 209
#define IDD_MESSAGEBOX  249
