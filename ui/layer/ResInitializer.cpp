/*
 * Feeds the resource manager its skin catalogue: thirteen font entries that share the font
 * manager's current face, then the image entries with their frame counts, then one system hand
 * cursor. Register only records entries. Fonts are created and images loaded later, when the
 * manager is first asked for each id.
 */
#include "ui/layer/ResInitializer.h"

#include "ui/layer/FontManager.h"
#include "ui/layer/ResourceManager.h"

namespace {

// style holds one of the manager's GDI+ style values, so 1003, 1004 and 1005 are all 12 px but
// regular, underlined and bold.
struct RegisteredFont
{
    int id;
    int sizePx;
    int style;
};

constexpr int kRegular = CResourceManager::kRegular;
constexpr int kBold = CResourceManager::kBold;
constexpr int kUnderline = CResourceManager::kUnderline;

constexpr RegisteredFont kFonts[] = {
    {1001, 8, kRegular},  {1002, 9, kRegular},    {1003, 12, kRegular}, {1004, 12, kUnderline}, {1005, 12, kBold},
    {1006, 14, kRegular}, {1007, 14, kUnderline}, {1008, 14, kBold},    {1009, 15, kBold},      {1010, 17, kRegular},
    {1011, 16, kRegular}, {1012, 18, kRegular},   {1013, 22, kRegular},
};

// frames is the number of animation frames in the image; 1 is a still image, while 263 holds 50.
struct RegisteredImage
{
    int id;
    int frames;
};

// Each image is registered under its resource id.
constexpr RegisteredImage kImages[] = {
    {237, 3}, {238, 3}, {239, 8},  {240, 8},  {241, 3},  {242, 3}, {244, 1}, {245, 8},  {246, 1},  {247, 1},
    {248, 1}, {252, 1}, {254, 3},  {255, 3},  {257, 1},  {258, 1}, {259, 1}, {260, 3},  {261, 1},  {262, 8},
    {263, 50}, {264, 1}, {265, 16}, {266, 1}, {267, 20}, {268, 1}, {300, 1}, {301, 3},  {302, 3},  {304, 3},
    {305, 1}, {306, 1}, {307, 3},  {308, 8},  {309, 8},  {310, 8}, {311, 8}, {312, 1},  {313, 1},  {314, 1},
    {315, 1}, {316, 3}, {319, 1},  {320, 1},  {321, 1},  {322, 1}, {323, 3},
};

}  // namespace

ResInitializer& ResInitializer::Instance()
{
    // Function-local static, constructed on the first call only.
    static ResInitializer instance;
    return instance;
}

void ResInitializer::Register()
{
    CResourceManager& resources = CResourceManager::Instance();
    // The face is read once. AddFont copies it into each entry, so a later face change does not
    // affect fonts already registered.
    const std::wstring& face = CFontManager::Instance().GetFace();
    for (const RegisteredFont& font : kFonts)
        resources.AddFont(font.id, face, font.sizePx, font.style);
    // The lookup id and the resource id are the same number, so GetImage(263) loads resource 263
    // cut into 50 frames.
    for (const RegisteredImage& image : kImages)
        resources.AddImage(image.id, image.id, image.frames);
    // TRUE marks IDC_HAND as a system cursor, so GetCursor loads it with a null module.
    resources.AddCursor(kHandCursorId, IDC_HAND, TRUE);
}

void ResInitializer::Release()
{
    CResourceManager::Instance().Clear();
}

int ResInitializer::ImageCount()
{
    // Element count of kImages, computed at compile time, so it follows edits to the table.
    return static_cast<int>(sizeof(kImages) / sizeof(kImages[0]));
}
