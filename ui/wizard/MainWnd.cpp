/*
 * Runs the uninstall wizard window. OnCreate fixes the size, builds three overlaid pages of
 * layered controls, centres the window, and either shows it or posts itself a silent-run request.
 * Button commands and engine messages move m_page forward only, from Start to Progress to Done,
 * and progress messages update the bar and percent label. Close paths end in CloseSequence, which
 * hides the window, releases the config request and the instance mutex, waits for the progress
 * window, detaches from the task and ends the message loop.
 */
#include "ui/wizard/MainWnd.h"

#include <cwctype>
#include <vector>

#include "app/CommandParser.h"
#include "app/InstanceMutex.h"
#include "app/PathUtils.h"
#include "app/SmartLogger.h"
#include "config/ProductIdentity.h"
#include "engine/IUninstallTask.h"
#include "engine/UninstallTask.h"
#include "report/UninstallConfig.h"
#include "report/UninstallFeedbackConfig.h"
#include "report/UpLoadMgr.h"
#include "ui/layer/InstallProgressBar.h"
#include "ui/layer/LayerAnimateCtrl.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerCheckboxCtrl.h"
#include "ui/layer/LayerControlGroup.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/ResourceManager.h"
#include "ui/wizard/WizardMessages.h"

namespace {

constexpr COLORREF kTextColor = RGB(0xFF, 0xFF, 0xFF);
// The highest percentage shown while the task runs; completion is shown by switching to the done
// page instead.
constexpr int kMaxPercent = 99;
// Silent run request: UM_WIZARD_STEP with this wParam and a non-zero lParam.
constexpr WPARAM kSilentStep = 3;
constexpr LPARAM kSilentStepFlag = 1;
// A channel id holding this (in any case) gets the questionnaire address fetched.
constexpr const wchar_t* kQuestionnaireChannel = L"vovedod";
// Channel ids this long or longer are ignored without a lowercase pass or search.
constexpr size_t kChannelChars = MAX_PATH;
constexpr const wchar_t* kUploadLibrary = L"Utils\\Zulnet.dll";

// Skin images.
constexpr int kBackgroundImage = 305;
constexpr int kStartAnimationFrames = 267;
constexpr int kStartAnimationStill = 268;
constexpr int kWideButtonImage = 237;
constexpr int kCheckboxImage = 262;
constexpr int kProgressBarImage = 247;
// SetBkImage receives this value and kProgressBarImageWidth minus it, 309 - 3 = 306.
constexpr int kProgressBarCap = 3;
constexpr int kProgressBarImageWidth = 309;
constexpr int kProgressAnimationFrames = 263;
constexpr int kDoneAnimationFrames = 265;
constexpr int kDoneAnimationStill = 266;
constexpr int kCloseImage = 301;
constexpr int kMinimizeImage = 302;

// Skin fonts.
constexpr int kButtonFont = 1013;
constexpr int kCheckboxFont = 1003;
constexpr int kProgressFont = 1006;
constexpr int kFarewellFont = 1011;

constexpr unsigned kStartAnimationMs = 50;
constexpr unsigned kProgressAnimationMs = 40;
constexpr unsigned kDoneAnimationMs = 50;
// Text format value given to every label built here.
constexpr unsigned kTopLeftFormat = 0;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

}  // namespace

// The member m_task is declared before m_progressWnd, so the progress window receives the address
// of an already bound reference. A null task selects the one GetUninstallTask returns.
CMainWnd::CMainWnd(IUninstallTask* task) : m_task(task ? *task : *GetUninstallTask()), m_progressWnd(&m_task)
{
}

CMainWnd::~CMainWnd()
{
    // The progress window goes first. This window is destroyed only if its handle is still live,
    // since CloseSequence may already have destroyed it.
    m_progressWnd.Destroy();
    if (IsWindow())
        DestroyWindow();
}

bool CMainWnd::Create(HINSTANCE instance)
{
    if (!RegisterWndClass(instance)) {
        Log(L"main window: register class failed, error[%lu]", ::GetLastError());
        return false;
    }
    if (!CWindowImpl::Create(nullptr, nullptr, L"", 0, 0, instance)) {
        Log(L"main window: create window failed, error[%lu]", ::GetLastError());
        return false;
    }
    return true;
}

bool CMainWnd::KeepDataChecked() const
{
    return m_pKeepDataBox && m_pKeepDataBox->GetCheck();
}

std::wstring CMainWnd::PercentText() const
{
    std::wstring text;
    if (m_pPercentLabel)
        m_pPercentLabel->GetText(&text);
    return text;
}

BOOL CMainWnd::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Layer controls see each message first; only what they leave unhandled reaches the switch
    // below.
    if (ProcessLayerMessage(window, message, wParam, lParam, result))
        return TRUE;
    result = 0;
    switch (message) {
    case WM_CLOSE:
        CloseSequence();
        return TRUE;
    case WM_SYSCOMMAND:
        // The layered image is pushed again; the restore itself is the default handling's.
        if ((wParam & 0xFFF0) == SC_RESTORE)
            Invalidate(nullptr, FALSE);
        // FALSE lets the default handling carry out the restore.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kUninstallButton:
            StartUninstall();
            return TRUE;
        case kCloseButton:
        case kDoneButton:
            CloseSequence();
            return TRUE;
        case kMinimizeButton:
            ::ShowWindow(m_hWnd, SW_MINIMIZE);
            return TRUE;
        default:
            break;
        }
        break;
    case UM_WIZARD_STEP:
        // Only kSilentStep with a non-zero lParam starts the silent run; any other step request
        // closes the wizard.
        if (lParam != 0 && wParam == kSilentStep)
            StartSilentRun();
        else
            CloseSequence();
        return TRUE;
    case UM_ACTIVATE_WIZARD:
        BringToFront();
        return TRUE;
    case UM_UNINSTALL_PROGRESS:
        OnProgress(wParam);
        return TRUE;
    case UM_UNINSTALL_END:
        OnEnd();
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

void CMainWnd::OnCreate()
{
    std::vector<int> choices;
    UninstallFeedbackConfig::Instance().GetFeedback(choices);

    m_width = kWidth;
    m_height = kHeight;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_width, m_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    RECT client{0, 0, m_width, m_height};
    m_pRootView->OnRectChanged(client);
    BuildControls();
    CenterOnWorkArea();
    // Points the progress window at this handle so its notifications reach ProcessWindowMessage.
    m_progressWnd.SetNotifyWindow(m_hWnd);

    if (CCommandParser::Instance().IsSilent())
        ::PostMessageW(m_hWnd, UM_WIZARD_STEP, kSilentStep, kSilentStepFlag);
    else
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);

    wchar_t program[MAX_PATH + 1] = {};
    // GetModuleFileNameW returns MAX_PATH when the path was cut short, so only shorter results are
    // used. Zero or a truncated path skips the upload manager's Init.
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        CUpLoadMgr::Instance().Init(JoinPath(FolderOf(program), kUploadLibrary).c_str());
    ReadChannelAndFetchQuestionnaire();
}

void CMainWnd::BuildControls()
{
    CResourceManager& res = CResourceManager::Instance();
    // Every control is created with this window as its parent and host.
    auto create = [&](CLayerControlBase* control, int id, int x, int y, int cx, int cy) {
        control->Create(m_hWnd, this, id, x, y, cx, cy, 0);
        return control;
    };
    // Each page is a group covering the whole client area, with the next automatic id.
    auto page = [&]() {
        auto* group = new CLayerControlGroup();
        create(group, NextId(), 0, 0, m_width, m_height);
        return group;
    };
    // Text is optional: the close and minimize buttons pass null and keep only their image,
    // without a font or colour.
    auto button = [&](CLayerControlGroup* parent, int id, const RECT& rect, int image, const wchar_t* text) {
        auto* control = new CLayerButtonCtrl();
        create(control, id, rect.left, rect.top, Width(rect), Height(rect));
        control->SetImage(res.GetImage(image));
        if (text) {
            control->SetFont(res.GetFont(kButtonFont));
            control->SetTextColor(kTextColor, FALSE);
            control->SetText(text, FALSE);
        }
        parent->AddChild(control, 0);
        return control;
    };
    auto label = [&](CLayerControlGroup* parent, int x, int y, int cx, int cy, int font, const wchar_t* text) {
        auto* control = new CLayerLabelCtrl();
        create(control, NextId(), x, y, cx, cy);
        control->SetFont(res.GetFont(font));
        control->SetTextColor(kTextColor, FALSE);
        control->SetTextFormat(kTopLeftFormat);
        control->SetText(text, FALSE);
        parent->AddChild(control, 0);
        return control;
    };
    // The control is square, size by size. A still id of 0 leaves it without a still image.
    auto animation = [&](CLayerControlGroup* parent, int x, int y, int size, int frames, int still, unsigned ms,
                         BOOL loop) {
        auto* control = new CLayerAnimateCtrl();
        create(control, NextId(), x, y, size, size);
        control->SetFrames(res.GetImage(frames), ms, loop);
        if (still)
            control->SetStillImage(res.GetImage(still));
        parent->AddChild(control, 0);
        return control;
    };

    auto* background = new CLayerImageCtrl();
    create(background, NextId(), 0, 0, m_width, m_height);
    background->SetImage(res.GetImage(kBackgroundImage), FALSE);
    m_pRootView->AddChild(background, 0);

    m_pStartPage = page();
    CLayerAnimateCtrl* welcome =
        animation(m_pStartPage, 166, 141, 110, kStartAnimationFrames, kStartAnimationStill, kStartAnimationMs, FALSE);
    button(m_pStartPage, kUninstallButton, kUninstallButtonRect, kWideButtonImage, L"立即卸载");
    m_pKeepDataBox = new CLayerCheckboxCtrl();
    create(m_pKeepDataBox, NextId(), kKeepDataBoxRect.left, kKeepDataBoxRect.top, Width(kKeepDataBoxRect),
           Height(kKeepDataBoxRect));
    m_pKeepDataBox->SetImage(res.GetImage(kCheckboxImage));
    m_pKeepDataBox->SetFont(res.GetFont(kCheckboxFont));
    m_pKeepDataBox->SetTextColor(kTextColor, FALSE);
    m_pKeepDataBox->SetText(L"保留壁纸数据", FALSE);
    // The box starts checked, so by default StartUninstall asks the progress window not to remove
    // the app data.
    m_pKeepDataBox->SetCheck(TRUE, FALSE);
    m_pStartPage->AddChild(m_pKeepDataBox, 0);
    m_pRootView->AddChild(m_pStartPage, 0);
    welcome->Play();

    m_pProgressPage = page();
    m_pProgressBar = new InstallProgressBar();
    create(m_pProgressBar, NextId(), kProgressBarRect.left, kProgressBarRect.top, Width(kProgressBarRect),
           Height(kProgressBarRect));
    m_pProgressBar->SetBkImage(res.GetImage(kProgressBarImage), kProgressBarCap,
                               kProgressBarImageWidth - kProgressBarCap);
    // The range is 100, but OnProgress never sets a position above 99.
    m_pProgressBar->SetRange(100, FALSE);
    m_pProgressBar->SetPos(0, FALSE);
    m_pProgressPage->AddChild(m_pProgressBar, 0);
    m_pPercentLabel = label(m_pProgressPage, kPercentLabelRect.left, kPercentLabelRect.top,
                            Width(kPercentLabelRect), Height(kPercentLabelRect), kProgressFont, L"0%");
    m_pProgressAnimation =
        animation(m_pProgressPage, 144, 120, 154, kProgressAnimationFrames, 0, kProgressAnimationMs, TRUE);
    m_pStatusLabel = label(m_pProgressPage, 50, 379, 250, 20, kProgressFont, L"正在卸载.. ");
    m_pRootView->AddChild(m_pProgressPage, 0);

    m_pDonePage = page();
    m_pDoneAnimation =
        animation(m_pDonePage, 172, 130, 110, kDoneAnimationFrames, kDoneAnimationStill, kDoneAnimationMs, FALSE);
    label(m_pDonePage, 177, 301, 150, 22, kFarewellFont, L"期待下次再会~");
    button(m_pDonePage, kDoneButton, kDoneButtonRect, kWideButtonImage, L"卸载完成");
    m_pRootView->AddChild(m_pDonePage, 0);

    // Only the start page begins visible. The progress animation stays stopped until
    // StartUninstall plays it.
    m_pStartPage->SetVisible(TRUE, FALSE);
    m_pProgressPage->SetVisible(FALSE, FALSE);
    m_pDonePage->SetVisible(FALSE, FALSE);
    m_pProgressAnimation->Stop();

    // The close and minimize buttons are attached to the root rather than to a page, so hiding
    // pages does not hide them.
    auto* root = static_cast<CLayerControlGroup*>(m_pRootView);
    button(root, kCloseButton, kCloseButtonRect, kCloseImage, nullptr);
    button(root, kMinimizeButton, kMinimizeButtonRect, kMinimizeImage, nullptr);
}

void CMainWnd::CenterOnWorkArea()
{
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // If the monitor query fails, the window keeps its current position.
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    // Centres within the work area, for example (1920 - 450) / 2 = 735 on a 1920-wide work area
    // starting at 0.
    const int x = work.left + (Width(work) - Width(window)) / 2;
    const int y = work.top + (Height(work) - Height(window)) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainWnd::ReadChannelAndFetchQuestionnaire()
{
    std::wstring pid;
    // Nothing is fetched when no channel id can be read.
    if (!ReadChannelId(HKEY_CURRENT_USER, pid) || pid.size() >= kChannelChars)
        return;
    for (wchar_t& c : pid)
        c = static_cast<wchar_t>(std::towlower(c));
    if (pid.find(kQuestionnaireChannel) != std::wstring::npos)
        CUninstallConfig::Instance().FetchQuestionnaire();
}

void CMainWnd::ShowPage(Page page)
{
    m_page = page;
    // Exactly one page is made visible; the others are hidden.
    m_pStartPage->SetVisible(page == Page::Start, TRUE);
    m_pProgressPage->SetVisible(page == Page::Progress, TRUE);
    m_pDonePage->SetVisible(page == Page::Done, TRUE);
}

void CMainWnd::StartUninstall()
{
    // The pages go one way only; a second press cannot start the task again.
    if (m_page != Page::Start)
        return;
    ShowPage(Page::Progress);
    m_pProgressAnimation->Play();
    // The remove-app-data flag is the inverse of the keep-data box.
    m_progressWnd.SetRemoveAppData(!m_pKeepDataBox->GetCheck());
    m_progressWnd.Show();
}

void CMainWnd::StartSilentRun()
{
    // The silent run changes no page. kSilentRun makes BringToFront target the progress window
    // instead of this hidden one.
    m_progressWnd.Show();
    m_runState = kSilentRun;
}

void CMainWnd::OnProgress(WPARAM percent)
{
    // Unsigned, so a negative value shows as 99 too.
    m_progress = percent > kMaxPercent ? kMaxPercent : static_cast<int>(percent);
    if (!m_pProgressBar)
        return;
    m_pProgressBar->SetPos(static_cast<unsigned long long>(m_progress), TRUE);
    wchar_t text[16] = {};
    _snwprintf(text, 15, L"%d%%", m_progress);
    m_pPercentLabel->SetText(text, TRUE);
}

void CMainWnd::OnEnd()
{
    // Without built pages, only the state is recorded, so EndShown still reports true.
    if (!m_pDonePage) {
        m_page = Page::Done;
        return;
    }
    ShowPage(Page::Done);
    m_pProgressAnimation->Stop();
    m_pDoneAnimation->Play();
}

void CMainWnd::BringToFront()
{
    HWND target = m_runState == kInteractive ? m_hWnd : m_progressWnd.Handle();
    if (!target || !::IsWindow(target))
        return;
    // A minimized target is restored and a hidden one shown before it is brought to the
    // foreground.
    if (::IsIconic(target))
        ::ShowWindow(target, SW_RESTORE);
    if (!::IsWindowVisible(target))
        ::ShowWindow(target, SW_SHOW);
    ::SetForegroundWindow(target);
}

void CMainWnd::CloseSequence()
{
    // The wait below may let another close request in.
    if (m_closing)
        return;
    m_closing = true;
    ::ShowWindow(m_hWnd, SW_HIDE);
    CUninstallConfig::Instance().ReleaseRequest();
    CInstanceMutex::Global().Release();
    Log(L"CMainWnd::OnClose");
    m_progressWnd.WaitForEnd();
    Log(L"CMainWnd::OnClose finish");
    // The task is detached after the wait and before the window is destroyed, so it stops calling
    // back into this window first.
    m_task.DetachCallback();
    ::DestroyWindow(m_hWnd);
    ::PostQuitMessage(0);
}
