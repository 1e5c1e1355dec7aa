#pragma once

#include <windows.h>

#include "app/WinTraits.h"
#include "ui/layer/LayerWindowBase.h"
#include "ui/wizard/ProgressWnd.h"

struct IUninstallTask;
class CLayerAnimateCtrl;
class CLayerCheckboxCtrl;
class CLayerControlGroup;
class CLayerLabelCtrl;
class InstallProgressBar;

// The wizard's main window: a start page (the uninstall button and the keep-data box), a progress
// page and a done page, one at a time, drawn with per-pixel alpha. In a silent run it stays hidden
// and starts the uninstall as soon as the message loop runs. Closing it waits for the engine's
// final signal (once the end was reported), detaches from the task and quits the loop.
using CMainWndTraits = CWinTraits<WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MINIMIZEBOX, WS_EX_LAYERED>;

class CMainWnd : public CLayerWindowBase<CMainWnd, CMainWndTraits>
{
public:
    static constexpr const wchar_t* kClassName = L"VeluWallPaperSetupMainWnd";
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 491;
    static constexpr DWORD kStyle = CMainWndTraits::kStyle;
    static constexpr DWORD kExStyle = CMainWndTraits::kExStyle;
    static const wchar_t* GetWndClassName() { return kClassName; }
    static UINT GetWndClassStyle() { return CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; }
    // Run states.
    static constexpr int kInteractive = 1;
    static constexpr int kSilentRun = 4;
    // Control ids with a meaning of their own.
    static constexpr int kUninstallButton = 1003;
    static constexpr int kCloseButton = 1004;
    static constexpr int kMinimizeButton = 1007;
    static constexpr int kDoneButton = 1012;
    // Where the controls the tests and the demo press lie (client coordinates).
    static constexpr RECT kUninstallButtonRect{141, 333, 141 + 157, 333 + 45};
    static constexpr RECT kKeepDataBoxRect{47, 433, 47 + 120, 433 + 16};
    static constexpr RECT kDoneButtonRect{151, 354, 151 + 157, 354 + 45};
    static constexpr RECT kCloseButtonRect{378, 36, 378 + 21, 36 + 18};
    static constexpr RECT kMinimizeButtonRect{338, 36, 338 + 21, 36 + 18};
    static constexpr RECT kProgressBarRect{50, 358, 50 + 308, 358 + 6};
    static constexpr RECT kPercentLabelRect{370, 351, 370 + 50, 351 + 22};

    enum class Page
    {
        Start,
        Progress,
        Done
    };

    // task null: the process's task.
    explicit CMainWnd(IUninstallTask* task = nullptr);
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Registers the class and creates the window (hidden in a silent run). False when either fails.
    bool Create(HINSTANCE instance);
    HWND Handle() const { return m_hWnd; }
    int RunState() const { return m_runState; }
    // The last percentage shown, 0 to 99.
    int Progress() const { return m_progress; }
    bool EndShown() const { return m_page == Page::Done; }
    Page CurrentPage() const { return m_page; }
    bool KeepDataChecked() const;
    std::wstring PercentText() const;
    CProgressWnd& ProgressWindow() { return m_progressWnd; }

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void OnCreate() override;
    // The background image control covers the whole window.
    void DrawBackground(HDC, const RECT&) override {}

private:
    void BuildControls();
    void CenterOnWorkArea();
    void ReadChannelAndFetchQuestionnaire();
    void ShowPage(Page page);
    void StartUninstall();
    void StartSilentRun();
    void OnProgress(WPARAM percent);
    void OnEnd();
    void BringToFront();
    void CloseSequence();
    int NextId() { return m_nextId++; }

    CLayerCheckboxCtrl* m_pKeepDataBox = nullptr;
    CLayerControlGroup* m_pStartPage = nullptr;
    CLayerControlGroup* m_pProgressPage = nullptr;
    InstallProgressBar* m_pProgressBar = nullptr;
    CLayerLabelCtrl* m_pPercentLabel = nullptr;
    CLayerLabelCtrl* m_pStatusLabel = nullptr;
    CLayerAnimateCtrl* m_pProgressAnimation = nullptr;
    CLayerAnimateCtrl* m_pDoneAnimation = nullptr;
    CLayerControlGroup* m_pDonePage = nullptr;
    IUninstallTask& m_task;
    CProgressWnd m_progressWnd;
    int m_runState = kInteractive;
    int m_width = 0;
    int m_height = 0;
    int m_nextId = kFirstAutoControlId;
    int m_progress = 0;
    Page m_page = Page::Start;
    bool m_closing = false;
};
