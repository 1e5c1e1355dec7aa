#pragma once

#include <windows.h>

// Registers the skin's fonts, images and cursor with the resource manager at start-up and lets
// them go at shutdown. Holds no data.
class ResInitializer
{
public:
    // Skin ids the windows refer to.
    static constexpr int kFirstFontId = 1001;
    static constexpr int kHandCursorId = 1001;

    // The one instance, made on first use.
    static ResInitializer& Instance();

    // Fonts with the font manager's face, then the images with their frame counts, then the hand
    // cursor. Nothing is decoded until used.
    void Register();
    // Deletes the images and fonts.
    void Release();

    // The number of skin images registered.
    static int ImageCount();

private:
    ResInitializer() = default;
};
