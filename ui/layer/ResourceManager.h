#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "app/CriticalSection.h"
#include "app/SingletonT.h"

namespace Gdiplus {
class Font;
}
class CImage;

// Resource type of the skin images.
constexpr const wchar_t* kSkinImageType = L"PNG";

// Skin images, fonts and cursors by numeric id, created on first use and shared by every control.
// Used on the UI thread; the instance itself is created under the singletons' lock.
class CResourceManager : public CSingletonT<CResourceManager>
{
public:
    // Font styles (GDI+ values).
    static constexpr int kRegular = 0;
    static constexpr int kBold = 1;
    static constexpr int kUnderline = 4;

    // FALSE when the id is taken; the first entry stays.
    BOOL AddImage(int id, int resourceId, int frames);
    BOOL AddFont(int id, const std::wstring& face, int sizePx, int style);
    // A system cursor (IDC_*) or a cursor resource of the program.
    BOOL AddCursor(int id, LPCWSTR name, BOOL system);

    // Null for -1 and unknown ids. An image that failed to load is returned too (invalid).
    CImage* GetImage(int id, HMODULE module = nullptr);
    Gdiplus::Font* GetFont(int id);
    HCURSOR GetCursor(int id);

    // Deletes every image and font (shutdown).
    void Clear();

private:
    friend class CSingletonT<CResourceManager>;
    CResourceManager();
    ~CResourceManager();

    struct ImageEntry
    {
        std::unique_ptr<CImage> image;
        int resourceId = 0;
        int frames = 1;
        bool loaded = false;
    };
    struct FontEntry
    {
        std::unique_ptr<Gdiplus::Font> font;
        std::wstring face;
        int sizePx = 0;
        int style = 0;
        bool created = false;
    };
    struct CursorEntry
    {
        LPCWSTR name = nullptr;
        bool system = false;
        HCURSOR cursor = nullptr;
        bool loaded = false;
    };

    std::map<int, ImageEntry> m_images;
    std::map<int, FontEntry> m_fonts;
    std::map<int, CursorEntry> m_cursors;
};
