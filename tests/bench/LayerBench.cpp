// Timings of the layered window: a full render and present of a frame the size of the main
// window with its kind of controls, and the partial redraw a progress change causes.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ui/layer/FontManager.h"
#include "ui/layer/GdiplusToken.h"
#include "ui/layer/InstallProgressBar.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/layer/ResInitializer.h"
#include "ui/layer/ResourceManager.h"

namespace {

// The frame matches the layered window's size, 450 by 491 pixels; both the window rectangle in
// main and the full-size background image use these two values.
constexpr int kWidth = 450;
constexpr int kHeight = 491;
// Each of the three timing loops runs this many rounds, so Median reads index 30 of 60 sorted
// values.
constexpr int kRounds = 60;

using CBenchTraits = CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, WS_EX_LAYERED>;

// Builds the controls in OnCreate and exposes the three operations the timing loops measure: a
// present of the whole frame, a present of one rectangle, and a progress change.
class CBenchWindow : public CLayerWindowBase<CBenchWindow, CBenchTraits>
{
public:
    static const wchar_t* GetWndClassName() { return L"UtLayerBench"; }

    explicit CBenchWindow(HMODULE skin) : m_skin(skin) {}

    void PresentAll() { Present(nullptr); }
    void PresentRect(const RECT& rect) { Present(&rect); }
    // Passes TRUE to both updates, unlike the FALSE used while building. The partial loop times
    // this together with Pump, so whatever these updates leave in the queue is handled inside the
    // measured span.
    void Progress(int percent)
    {
        m_bar->SetPos(static_cast<unsigned long long>(percent), TRUE);
        m_percent->SetText(std::to_wstring(percent) + L"%", TRUE);
    }

protected:
    // Draws nothing; the first image control already covers the frame from 0,0 to kWidth by
    // kHeight.
    void DrawBackground(HDC, const RECT&) override {}
    // Controls with fixed ids (1003, 1004, 1005, 1020) get them written out. The background image,
    // the labels and the bar take m_nextId, counting up from kFirstAutoControlId.
    void OnCreate() override
    {
        CResourceManager& res = CResourceManager::Instance();
        auto image = [&](int id, int x, int y, int cx, int cy) {
            auto* control = new CLayerImageCtrl();
            control->Create(m_hWnd, this, m_nextId++, x, y, cx, cy, 0);
            control->SetImage(res.GetImage(id, m_skin), FALSE);
            m_pRootView->AddChild(control, 0);
        };
        // Returns the control so the percent label can be kept in m_percent for Progress.
        auto label = [&](const wchar_t* text, int font, int x, int y, int cx, int cy) {
            auto* control = new CLayerLabelCtrl();
            control->Create(m_hWnd, this, m_nextId++, x, y, cx, cy, 0);
            control->SetFont(res.GetFont(font));
            control->SetTextColor(RGB(0x33, 0x33, 0x33), FALSE);
            control->SetText(text, FALSE);
            m_pRootView->AddChild(control, 0);
            return control;
        };
        image(305, 0, 0, kWidth, kHeight);
        auto* close = new CLayerButtonCtrl();
        close->Create(m_hWnd, this, 1004, 410, 10, 21, 18, 0);
        close->SetImage(res.GetImage(238, m_skin));
        m_pRootView->AddChild(close, 0);
        auto* spinner = new CLayerAnimateCtrl();
        spinner->Create(m_hWnd, this, 1020, 148, 120, 154, 154, 0);
        spinner->SetFrames(res.GetImage(263, m_skin), 40, TRUE);
        m_pRootView->AddChild(spinner, 0);
        label(L"Velu动态壁纸", 1013, 30, 30, 300, 30);
        label(L"正在卸载，请稍候……", 1006, 30, 300, 300, 24);
        auto* keep = new CLayerCheckboxCtrl();
        keep->Create(m_hWnd, this, 1005, 30, 440, 160, 20, 0);
        keep->SetImage(res.GetImage(239, m_skin));
        keep->SetFont(res.GetFont(1003));
        keep->SetText(L"保留壁纸数据", FALSE);
        m_pRootView->AddChild(keep, 0);
        auto* uninstall = new CLayerButtonCtrl();
        uninstall->Create(m_hWnd, this, 1003, 120, 390, 210, 45, 0);
        uninstall->SetImage(res.GetImage(304, m_skin));
        uninstall->SetFont(res.GetFont(1008));
        uninstall->SetTextColor(RGB(255, 255, 255), FALSE);
        uninstall->SetText(L"立即卸载", FALSE);
        m_pRootView->AddChild(uninstall, 0);
        // The bar and the percent label go into fields because Progress changes them later.
        m_bar = new InstallProgressBar();
        m_bar->Create(m_hWnd, this, m_nextId++, 70, 350, 309, 6, 0);
        m_bar->SetBkImage(res.GetImage(247, m_skin), 3, 306);
        m_pRootView->AddChild(m_bar, 0);
        m_percent = label(L"0%", 1006, 385, 340, 50, 24);
    }

private:
    HMODULE m_skin;
    int m_nextId = kFirstAutoControlId;
    InstallProgressBar* m_bar = nullptr;
    CLayerLabelCtrl* m_percent = nullptr;
};

// Converts the performance counter to milliseconds: a counter of 25,000,000 at a frequency of
// 10,000,000 gives 2500 ms. Only the difference between two calls is used.
double Now()
{
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Handles every queued message without waiting, so paints and other work caused by the last call
// finish before the clock is read.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Takes the vector by value, so sorting leaves the caller's data alone. For 60 values the result
// is index 30, the upper of the two middle values, with no averaging.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    CGdiplusToken gdiplus;
    if (!gdiplus.Startup()) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    CFontManager::Instance().Init();
    ResInitializer::Instance().Register();
    // Maps the uninstaller as a data file and image resource, so its skin images can be read
    // without running its code.
    HMODULE skin = ::LoadLibraryExW(BuildPath(L"bin\\Uninstall.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    int code = 0;
    {
        // The window lives in this inner scope so that it and its controls are destroyed before
        // the resources are released and GDI+ shuts down.
        CBenchWindow window(skin);
        RECT rect{100, 100, 100 + kWidth, 100 + kHeight};
        if (!window.Create(nullptr, &rect, L"UtLayerBench")) {
            std::printf("no window (is there a display?)\n");
            return 1;
        }
        window.ShowWindow(SW_SHOW);
        // Lets the first show and paint finish, so the first timed round does not pay for them.
        Pump();

        std::vector<double> full;
        for (int i = 0; i < kRounds; ++i) {
            const double start = Now();
            window.PresentAll();
            full.push_back(Now() - start);
        }
        std::vector<double> partial;
        for (int i = 0; i < kRounds; ++i) {
            const double start = Now();
            // For i from 0 to 59 this gives 1 to 60, so every round sets a new value and none sets
            // 0.
            window.Progress(1 + i % 99);
            Pump();
            partial.push_back(Now() - start);
        }
        std::vector<double> fixed;
        for (int i = 0; i < kRounds; ++i) {
            const double start = Now();
            // A one-pixel present leaves almost only the work every present does, whatever its
            // size.
            window.PresentRect(RECT{0, 0, 1, 1});
            fixed.push_back(Now() - start);
        }
        std::printf("a present of one pixel (the fixed cost of every redraw): median %.2f ms\n", Median(fixed));
        // The minimum shows the cost itself; the median includes what else the machine is doing.
        std::printf("layered window %dx%d, full render and present: median %.2f ms, min %.2f ms (target < 20 ms)\n",
                    kWidth, kHeight, Median(full), *std::min_element(full.begin(), full.end()));
        std::printf("progress change (bar and percent label), partial redraws: median %.2f ms, min %.2f ms "
                    "(target < 4 ms)\n",
                    Median(partial), *std::min_element(partial.begin(), partial.end()));
        window.DestroyWindow();
        // Handles the messages that destroying the window produces before the scope ends.
        Pump();
    }
    ResInitializer::Instance().Release();
    gdiplus.Shutdown();
    return code;
}
