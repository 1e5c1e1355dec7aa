/*
 * Tests wallpaper lookup and restore: FindWallpaperPath, FirstFileIn, RestoreWallpaperOn,
 * GetCurrentWallpaperPath and RestoreWallpaper. Tests run against a sandboxed HKCU whose Control
 * Panel\Desktop Wallpaper value they set, a small picture file and a temporary application-data
 * folder that holds the theme cache path. CFakeDesktop implements IActiveDesktop. It logs each
 * wallpaper call as text and returns a preset wallpaper and preset options, so tests can compare
 * the exact calls made. The lookup order checked is the registry value, then the desktop object,
 * then the first file in the cache when the last argument is true. A final test runs
 * RestoreWallpaper on threads with no COM, an STA and an MTA, and checks that each thread's
 * apartment is unchanged.
 */
#include "engine/Wallpaper.h"

#include <gtest/gtest.h>

#include <wininet.h>  // before shlobj.h, for IActiveDesktop
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/Handles.h"

namespace {

// Narrows each character on its own, so it only reads well for ASCII text; it is used for failure
// messages.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::wstring SystemParametersWallpaper()
{
    wchar_t path[260] = {};
    ::SystemParametersInfoW(SPI_GETDESKWALLPAPER, 260, path, 0);
    return path;
}

// The byte size counts the terminator: a 10-character path is written as 22 bytes.
bool SetRegistryWallpaper(const std::wstring& path)
{
    CUniqueKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExW(key.get(), L"Wallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// An active desktop that records what it is asked to do.
class CFakeDesktop : public IActiveDesktop
{
public:
    HRESULT optionsResult = S_OK;
    // A dwSize of 8 matches WALLPAPEROPT's two DWORDs, and stretch is the style the restore test
    // expects to be re-applied.
    WALLPAPEROPT options{8, WPSTYLE_STRETCH};
    std::wstring lastApplied;  // what GetWallpaper reports
    std::vector<std::wstring> calls;

    // Refuses every interface and keeps fixed reference counts, since the object lives on the
    // test's stack and must not be freed by the code under test.
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP ApplyChanges(DWORD flags) override
    {
        calls.push_back(L"ApplyChanges " + std::to_wstring(flags));
        return S_OK;
    }
    STDMETHODIMP GetWallpaper(PWSTR path, UINT chars, DWORD flags) override
    {
        calls.push_back(L"GetWallpaper " + std::to_wstring(chars) + L" " + std::to_wstring(flags));
        // Fails when the path and its terminator do not fit in chars; an empty lastApplied still
        // succeeds with an empty string.
        return lastApplied.size() < chars && lstrcpynW(path, lastApplied.c_str(), chars) ? S_OK : E_FAIL;
    }
    STDMETHODIMP SetWallpaper(PCWSTR path, DWORD) override
    {
        calls.push_back(std::wstring(L"SetWallpaper ") + path);
        return S_OK;
    }
    STDMETHODIMP GetWallpaperOptions(LPWALLPAPEROPT out, DWORD) override
    {
        calls.push_back(L"GetWallpaperOptions " + std::to_wstring(out->dwSize));
        // Only S_OK copies the preset options; any other result leaves the caller's structure as
        // it was.
        if (optionsResult == S_OK)
            *out = options;
        return optionsResult;
    }
    STDMETHODIMP SetWallpaperOptions(LPCWALLPAPEROPT in, DWORD) override
    {
        calls.push_back(L"SetWallpaperOptions " + std::to_wstring(in->dwSize) + L" " + std::to_wstring(in->dwStyle));
        return S_OK;
    }
    STDMETHODIMP GetPattern(PWSTR, UINT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetPattern(PCWSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDesktopItemOptions(LPCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetDesktopItemOptions(LPCCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddDesktopItemWithUI(HWND, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ModifyDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDesktopItemCount(int*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDesktopItem(int, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDesktopItemByID(ULONG_PTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GenerateDesktopItemHtml(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddUrl(HWND, PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetDesktopItemBySource(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
};

// Joins the recorded calls one per line for a failure message.
std::string Calls(const std::vector<std::wstring>& calls)
{
    std::string text;
    for (const std::wstring& call : calls)
        text += std::string(call.begin(), call.end()) + "\n";
    return text;
}

// A sandboxed HKCU, a picture in a temporary folder and a roaming application-data folder with
// its own theme cache.
class WallpaperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sandbox cannot redirect the system parameters; they must not name a file here.
        std::wstring system = SystemParametersWallpaper();
        ASSERT_TRUE(system.empty() || ::GetFileAttributesW(system.c_str()) == INVALID_FILE_ATTRIBUTES)
            << Narrow(system);
        ASSERT_TRUE(WriteFileBytes(m_picture, "BM"));
        // Only the path is set here; MakeCache creates the folder, so tests can also see the case
        // where it is missing.
        m_cache = JoinPath(m_appData.Path(), L"Microsoft\\Windows\\Themes\\CachedFiles");
    }

    std::wstring MakeCache()
    {
        ::SHCreateDirectoryExW(nullptr, JoinPath(m_cache, L"subfolder").c_str(), nullptr);
        std::wstring cached = JoinPath(m_cache, L"CachedImage_1280_1024_POS4.jpg");
        EXPECT_TRUE(WriteFileBytes(cached, "jpg"));
        return cached;
    }

    CRegistrySandbox m_sandbox;
    CTempFolder m_folder;
    CTempFolder m_appData;
    // Declared after m_folder, so that folder already exists when this initialiser runs.
    std::wstring m_picture = m_folder.File(L"picture.bmp");
    std::wstring m_cache;
};

TEST_F(WallpaperTest, TheRegistryValueComesBeforeTheThemeCache)
{
    std::wstring cached = MakeCache();
    ASSERT_TRUE(SetRegistryWallpaper(m_picture));
    // The registry names a picture that exists, so it wins over the cache.
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), true), m_picture);

    // A picture deleted afterwards: on Windows 10 the cached copy is taken.
    ASSERT_TRUE(SetRegistryWallpaper(m_folder.File(L"deleted.bmp")));
    // The registry names a file that does not exist, so with the cache allowed the cached copy is
    // returned.
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), true), cached);
    // Earlier systems have no cache to fall back on.
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), false), L"");
}

TEST_F(WallpaperTest, NothingFoundGivesTheEmptyText)
{
    ASSERT_TRUE(SetRegistryWallpaper(m_folder.File(L"deleted.bmp")));
    // The registry path is missing and there is no cache folder, so there is nothing to fall back
    // on.
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), true), L"");  // no cache folder
    ::SHCreateDirectoryExW(nullptr, JoinPath(m_cache, L"only a folder").c_str(), nullptr);
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), true), L"");
    // A folder is no picture.
    ASSERT_TRUE(SetRegistryWallpaper(m_folder.Path()));
    EXPECT_EQ(FindWallpaperPath(nullptr, m_appData.Path(), false), L"");
}

TEST_F(WallpaperTest, FirstFileInSkipsFolders)
{
    EXPECT_EQ(FirstFileIn(m_cache), L"");
    std::wstring cached = MakeCache();
    EXPECT_EQ(FirstFileIn(m_cache), cached);
    // A trailing backslash on the folder gives the same result.
    EXPECT_EQ(FirstFileIn(m_cache + L"\\"), cached);
}

TEST_F(WallpaperTest, TheActiveDesktopIsAskedAfterTheRegistryAndBeforeTheCache)
{
    MakeCache();
    CFakeDesktop desktop;
    desktop.lastApplied = m_picture;
    ASSERT_TRUE(SetRegistryWallpaper(m_folder.File(L"deleted.bmp")));
    EXPECT_EQ(FindWallpaperPath(&desktop, m_appData.Path(), true), m_picture);
    // The registry path is missing, so the desktop object is asked exactly once, and its answer
    // comes before the cache.
    EXPECT_EQ(desktop.calls, std::vector<std::wstring>{L"GetWallpaper 260 2"});

    std::wstring other = m_folder.File(L"other.bmp");
    ASSERT_TRUE(WriteFileBytes(other, "BM"));
    ASSERT_TRUE(SetRegistryWallpaper(other));
    desktop.calls.clear();
    EXPECT_EQ(FindWallpaperPath(&desktop, m_appData.Path(), true), other);
    // The registry names an existing picture, so the desktop object is not consulted at all.
    EXPECT_TRUE(desktop.calls.empty()) << Calls(desktop.calls);
}

TEST_F(WallpaperTest, RestoreReappliesOptionsAndSetsTheFoundPicture)
{
    ASSERT_TRUE(SetRegistryWallpaper(m_picture));
    CFakeDesktop desktop;
    RestoreWallpaperOn(&desktop, m_appData.Path(), true);
    // Order: the options are read and set again with the same style, then the found picture is
    // set, then the changes are applied.
    EXPECT_EQ(desktop.calls, (std::vector<std::wstring>{L"GetWallpaperOptions 8", L"SetWallpaperOptions 8 2",
                                                         L"SetWallpaper " + m_picture, L"ApplyChanges 15"}))
        << Calls(desktop.calls);
}

TEST_F(WallpaperTest, RestoreStillAppliesWhenNothingIsFound)
{
    ASSERT_TRUE(SetRegistryWallpaper(m_folder.File(L"deleted.bmp")));
    CFakeDesktop desktop;
    desktop.optionsResult = S_FALSE;  // only S_OK counts
    RestoreWallpaperOn(&desktop, m_appData.Path(), true);
    // With the options not read and no picture found, neither setter is called, but ApplyChanges
    // still is. The null-desktop call below only has to return.
    EXPECT_EQ(desktop.calls, (std::vector<std::wstring>{L"GetWallpaperOptions 8", L"GetWallpaper 260 2",
                                                         L"ApplyChanges 15"}))
        << Calls(desktop.calls);
    RestoreWallpaperOn(nullptr, m_appData.Path(), true);
}

TEST_F(WallpaperTest, TheCurrentWallpaperIsFoundThroughTheSystemsDesktopObject)
{
    // Wine's desktop object exists but reports E_NOTIMPL; Windows may lack it entirely.
    ASSERT_TRUE(SetRegistryWallpaper(m_picture));
    // The result is kept so that only a successful initialisation, S_OK or S_FALSE, is balanced by
    // CoUninitialize.
    HRESULT initialised = ::CoInitialize(nullptr);
    EXPECT_EQ(GetCurrentWallpaperPath(), m_picture);
    if (SUCCEEDED(initialised))
        ::CoUninitialize();
}

// Runs RestoreWallpaper on a thread of its own in the given apartment (or none) and reports the
// apartment afterwards.
struct ApartmentRun
{
    // ~0 stands for a thread that never initialises COM.
    DWORD model;  // COINIT_* or ~0 for no COM
    HRESULT typeResult = E_FAIL;
    APTTYPE type = APTTYPE_CURRENT;
    HRESULT laterInit = E_FAIL;
};

DWORD WINAPI RestoreInApartment(LPVOID parameter)
{
    auto* run = static_cast<ApartmentRun*>(parameter);
    bool com = run->model != ~0u;
    if (com)
        ::CoInitializeEx(nullptr, run->model);
    RestoreWallpaper();
    APTTYPEQUALIFIER qualifier{};
    // After the call, this reports whether the thread is still in the apartment it started in, or
    // still has no COM at all.
    run->typeResult = ::CoGetApartmentType(&run->type, &qualifier);
    if (com) {
        ::CoUninitialize();
    } else {
        // S_OK here, rather than S_FALSE, shows RestoreWallpaper left no COM initialisation behind
        // on a thread that had none.
        run->laterInit = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(run->laterInit))
            ::CoUninitialize();
    }
    return 0;
}

TEST_F(WallpaperTest, RestoreWallpaperLeavesTheThreadsApartmentAsItWas)
{
    ApartmentRun runs[] = {{~0u}, {COINIT_APARTMENTTHREADED}, {COINIT_MULTITHREADED}};
    for (ApartmentRun& run : runs) {
        CUniqueHandle thread(::CreateThread(nullptr, 0, &RestoreInApartment, &run, 0, nullptr));
        ASSERT_TRUE(thread);
        // Bounds each run to 30 s, so a hang fails the test instead of blocking it.
        ASSERT_EQ(::WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0);
        if (run.model == ~0u) {
            EXPECT_EQ(run.typeResult, CO_E_NOTINITIALIZED);
            EXPECT_EQ(run.laterInit, S_OK);
        } else {
            EXPECT_EQ(run.typeResult, S_OK);
            if (run.model == COINIT_MULTITHREADED) {
                EXPECT_EQ(run.type, APTTYPE_MTA);
            } else {
                // A single-threaded thread may be reported as either an STA or the main STA.
                EXPECT_TRUE(run.type == APTTYPE_STA || run.type == APTTYPE_MAINSTA) << run.type;
            }
        }
    }
}

}  // namespace
