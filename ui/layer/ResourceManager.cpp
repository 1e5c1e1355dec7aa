/*
 * Keeps three id-keyed catalogues of images, fonts and cursors. The Add methods only record their
 * entries; the Get methods turn each entry into a real object on first request. Each entry's
 * loaded or created flag is set before the attempt, so a failure is not retried while the entry
 * exists, and later calls return the same pointer or null. A font whose stored face fails is
 * retried with GDI+'s generic sans-serif face. Clear frees images and fonts by erasing their map
 * entries, which own the objects through unique_ptr.
 */
#include "ui/layer/ResourceManager.h"

#include "app/SmartLogger.h"
#include "ui/layer/GdiplusApi.h"
#include "ui/layer/Image.h"

namespace {

// The face of GDI+'s generic sans-serif family, asked once. (Through the flat interface: the C++
// wrapper's cached family is data the late-bound import library cannot provide.)
const std::wstring& GenericSansSerifName()
{
    // Static local initialised from a lambda: the GDI+ query runs on the first call only, and any
    // failure gives a fixed fallback face name.
    static const std::wstring name = [] {
        Gdiplus::GpFontFamily* family = nullptr;
        wchar_t face[LF_FACESIZE] = {};
        if (Gdiplus::DllExports::GdipGetGenericFontFamilySansSerif(&family) != Gdiplus::Ok || !family ||
            Gdiplus::DllExports::GdipGetFamilyName(family, face, LANG_NEUTRAL) != Gdiplus::Ok)
            return std::wstring(L"Tahoma");
        return std::wstring(face);
    }();
    return name;
}

constexpr int kNoId = -1;

}  // namespace

CResourceManager::CResourceManager() = default;
CResourceManager::~CResourceManager() = default;

BOOL CResourceManager::AddImage(int id, int resourceId, int frames)
{
    // count is tested first because operator[] would otherwise insert a default entry for the id.
    if (m_images.count(id))
        return FALSE;
    ImageEntry& entry = m_images[id];
    entry.resourceId = resourceId;
    entry.frames = frames;
    return TRUE;
}

BOOL CResourceManager::AddFont(int id, const std::wstring& face, int sizePx, int style)
{
    if (m_fonts.count(id))
        return FALSE;
    FontEntry& entry = m_fonts[id];
    entry.face = face;
    entry.sizePx = sizePx;
    entry.style = style;
    return TRUE;
}

BOOL CResourceManager::AddCursor(int id, LPCWSTR name, BOOL system)
{
    if (m_cursors.count(id))
        return FALSE;
    CursorEntry& entry = m_cursors[id];
    entry.name = name;
    // BOOL is narrowed to a plain bool, so any non-zero value means system cursor.
    entry.system = system != FALSE;
    return TRUE;
}

CImage* CResourceManager::GetImage(int id, HMODULE module)
{
    if (id == kNoId)
        return nullptr;
    auto found = m_images.find(id);
    if (found == m_images.end())
        return nullptr;
    ImageEntry& entry = found->second;
    if (!entry.loaded) {
        // The flag is set before loading. A resource that fails is logged once, and its unloaded
        // CImage is returned on every later call.
        entry.loaded = true;
        entry.image.reset(new CImage(entry.frames));
        if (!entry.image->LoadFromResource(entry.resourceId, module, kSkinImageType))
            Log(L"skin image %d could not be loaded", entry.resourceId);
    }
    return entry.image.get();
}

Gdiplus::Font* CResourceManager::GetFont(int id)
{
    if (id == kNoId)
        return nullptr;
    auto found = m_fonts.find(id);
    if (found == m_fonts.end())
        return nullptr;
    FontEntry& entry = found->second;
    if (!entry.created) {
        entry.created = true;
        const auto size = static_cast<Gdiplus::REAL>(entry.sizePx);
        // UnitPixel makes sizePx a size in pixels rather than points, so entry 1006 is a 14-pixel
        // font.
        std::unique_ptr<Gdiplus::Font> font(new Gdiplus::Font(entry.face.c_str(), size, entry.style, Gdiplus::UnitPixel));
        if (font->GetLastStatus() != Gdiplus::Ok) {
            // GDI+ refuses an empty or unknown face; the generic family still shows the text.
            font.reset(new Gdiplus::Font(GenericSansSerifName().c_str(), size, entry.style, Gdiplus::UnitPixel));
        }
        // Only a working font is stored. Otherwise entry.font stays null, and because created is
        // already true, GetFont returns null for this id from then on.
        if (font->GetLastStatus() == Gdiplus::Ok)
            entry.font = std::move(font);
        else
            Log(L"font %d [%s] could not be created", id, entry.face.c_str());
    }
    return entry.font.get();
}

HCURSOR CResourceManager::GetCursor(int id)
{
    if (id == kNoId)
        return nullptr;
    auto found = m_cursors.find(id);
    if (found == m_cursors.end())
        return nullptr;
    CursorEntry& entry = found->second;
    if (!entry.loaded) {
        entry.loaded = true;
        // A null module makes LoadCursorW look among the predefined system cursors. Otherwise it
        // searches the executable's own resources by name.
        entry.cursor = ::LoadCursorW(entry.system ? nullptr : ::GetModuleHandleW(nullptr), entry.name);
    }
    return entry.cursor;
}

void CResourceManager::Clear()
{
    m_images.clear();
    m_fonts.clear();
}
