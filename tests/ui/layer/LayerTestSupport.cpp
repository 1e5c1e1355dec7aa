/*
 * Starts GDI+ once for the whole test program through a global test environment, and decodes skin
 * images from the built executable, opened as a resource-only module, into caller-owned CImage
 * objects.
 */
#include "LayerTestSupport.h"

#include "TestSupport.h"
#include "ui/layer/GdiplusToken.h"
#include "ui/layer/ResourceManager.h"

namespace {

// GDI+ for the whole test program.
class GdiplusEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(m_token.Startup()); }
    void TearDown() override
    {
        // The cached images are cleared before GDI+ shuts down, so they are released while GDI+ is
        // still running.
        CResourceManager::Instance().Clear();
        m_token.Shutdown();
    }

private:
    CGdiplusToken m_token;
};

const auto* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment());

}  // namespace

HMODULE SkinModule()
{
    // Static, so the module is loaded on the first call and reused afterwards.
    static HMODULE module = ::LoadLibraryExW(BuildPath(L"bin\\Uninstall.exe").c_str(), nullptr,
                                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

std::unique_ptr<CImage> LoadSkinImage(int id, int frames)
{
    std::unique_ptr<CImage> image(new CImage(frames));
    image->LoadFromResource(id, SkinModule(), L"PNG");
    return image;
}
