/*
 * Shows a modal, skinned message box drawn as a layered window. Show builds one on the stack and
 * runs DoModal against the active window, returning the pressed button's id, IDCLOSE, or -1 in
 * silent mode. WM_INITDIALOG sets the style and size, creates an off-screen copy, centres the box,
 * builds the background, label and up to two buttons, and queues a redraw. Redraw requests travel
 * as posted WM_LAYERWND_REDRAW messages carrying a heap RECT that the handler takes over. Render
 * composes the background and controls into a 32-bit DIB and pushes it with UpdateLayeredWindow.
 */
#include "ui/wizard/MessageBox.h"

#include <memory>

#include "app/SilentMode.h"
#include "ui/layer/LayerButtonCtrl.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerImageCtrl.h"
#include "ui/layer/LayerLabelCtrl.h"
#include "ui/layer/LayerMessages.h"
#include "ui/layer/ResourceManager.h"

// Static, so control ids keep increasing across every box shown in the process.
int CMessageBox::s_nextControlId = kFirstAutoControlId;

namespace {

// Skin ids.
constexpr int kBackgroundImage = 244;
constexpr int kRightButtonImage = 237;
constexpr int kLeftButtonImage = 241;
constexpr int kTextFont = 1012;
constexpr int kButtonFont = 1006;

// Layout.
constexpr RECT kTextRect{95, 42, 95 + 254, 42 + 50};
constexpr int kRightButtonX = 225;
constexpr int kLeftButtonX = 38;
constexpr int kButtonY = 126;
constexpr int kButtonWidth = 118;
constexpr int kButtonHeight = 33;
constexpr COLORREF kTextColor = RGB(255, 255, 255);
constexpr COLORREF kRightButtonColor = RGB(255, 255, 255);
constexpr COLORREF kLeftButtonColor = RGB(0xAA, 0xAA, 0xAA);
constexpr int kCornerEllipse = 12;
constexpr DWORD kLayeredToolWindow = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
// The low four bits of the type choose the button set, as the MB_ flags do: 0 OK, 1 OK/Cancel, 4
// Yes/No.
constexpr int kTypeMask = 0x0F;

struct ButtonPair
{
    const wchar_t* rightText;
    int rightId;
    const wchar_t* leftText;
    int leftId;
};

// For example, type 1 gives the right button IDCANCEL and the left button IDOK. Any other type
// gives empty texts and no buttons, so only WM_CLOSE ends the box.
ButtonPair ButtonsOf(int type)
{
    switch (type & kTypeMask) {
    case 0:
        return {L"确定", IDOK, L"", 0};
    case 1:
        return {L"取消", IDCANCEL, L"确定", IDOK};
    case 4:
        return {L"是", IDYES, L"否", IDNO};
    default:
        return {L"", 0, L"", 0};
    }
}

int X(LPARAM lParam)
{
    // The cast to short keeps the sign, so 0xFFF6 becomes -10 for points left of or above the
    // primary monitor.
    return static_cast<short>(LOWORD(lParam));
}

int Y(LPARAM lParam)
{
    return static_cast<short>(HIWORD(lParam));
}

}  // namespace

int CMessageBox::Show(const wchar_t* text, int type)
{
    // In silent mode no window is created and -1 is returned.
    if (IsSilentMode())
        return -1;
    // A null text becomes an empty message.
    CMessageBox box(text ? text : L"", type);
    return static_cast<int>(box.DoModal(::GetActiveWindow()));
}

CMessageBox::CMessageBox(const std::wstring& text, int type)
    : m_pRootView(new CLayerControlRootView()), m_nType(type), m_strText(text)
{
}

CMessageBox::~CMessageBox()
{
    m_pRootView->OnDestroy();
    m_pRootView->Release();
    // Puts the DC's original bitmap back, so m_screenCopyBitmap is no longer selected into it when
    // both are released.
    if (m_screenCopy && m_screenCopyPrevious)
        ::SelectObject(m_screenCopy.get(), m_screenCopyPrevious);
}

BOOL CMessageBox::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl*)
{
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CMessageBox::SendMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl*)
{
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

void CMessageBox::Invalidate(RECT* rect, BOOL)
{
    // Ownership of rect passes to the posted message. Without a window, or if posting fails, it is
    // freed here. A null rect means the whole window.
    if (!m_hWnd || !::PostMessageW(m_hWnd, WM_LAYERWND_REDRAW, 0, reinterpret_cast<LPARAM>(rect)))
        delete rect;
}

BOOL CMessageBox::ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    BOOL handled = TRUE;
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        // TRUE tells the dialog manager to set the default focus.
        result = TRUE;
        return TRUE;
    case WM_SIZE:
        SetRoundRegion();
        return TRUE;
    case WM_PAINT: {
        CPaintScope paint(m_hWnd);
        if (m_screenCopy)
            ::BitBlt(paint.get(), 0, 0, kWidth, kHeight, m_screenCopy.get(), 0, 0, SRCCOPY);
        return TRUE;
    }
    case WM_LAYERWND_REDRAW: {
        // The unique_ptr takes over the RECT sent by Invalidate and frees it after rendering; null
        // means a full redraw.
        std::unique_ptr<RECT> rect(reinterpret_cast<RECT*>(lParam));
        Render(rect.get());
        return TRUE;
    }
    case WM_NCHITTEST:
        result = HitTest(lParam);
        return TRUE;
    case WM_MOUSEMOVE:
        m_pRootView->OnMouseMove(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        TrackMouse();
        return TRUE;
    case WM_MOUSEHOVER:
        m_pRootView->OnMouseHover(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        return TRUE;
    case WM_MOUSELEAVE:
        // Only the first leave after the pointer enters is forwarded. TrackMouse clears the flag
        // on the next move.
        if (!m_bMouseOutside) {
            m_pRootView->OnMouseLeave();
            m_bMouseOutside = 1;
        }
        return TRUE;
    case WM_LBUTTONDOWN:
        ::SetCapture(m_hWnd);
        m_pRootView->OnLButtonDown(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handled);
        return TRUE;
    case WM_LBUTTONUP:
        m_pRootView->OnLButtonUp(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handled);
        ::ReleaseCapture();
        return TRUE;
    case WM_CLOSE:
        EndDialog(IDCLOSE);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // An id below 1 means no button on that side. For type 0 the left id is 0, so IDOK matches
        // only the right button.
        if (m_nLeftButtonId >= 1 && id == m_nLeftButtonId) {
            EndDialog(id);
            return TRUE;
        }
        if (m_nRightButtonId >= 1 && id == m_nRightButtonId) {
            EndDialog(id);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void CMessageBox::OnInitDialog()
{
    const LONG_PTR exStyle = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    // The style is rewritten only when either the layered or the tool-window bit is missing.
    if ((exStyle & kLayeredToolWindow) != kLayeredToolWindow)
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle | kLayeredToolWindow);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The message as the window's text too: no caption shows it, but it can be read.
    ::SetWindowTextW(m_hWnd, m_strText.c_str());

    CWindowDC dialogDC(m_hWnd);
    m_screenCopy.reset(::CreateCompatibleDC(dialogDC.get()));
    // The off-screen copy is sized to the fixed box, kWidth by kHeight.
    m_screenCopyBitmap.reset(::CreateCompatibleBitmap(dialogDC.get(), kWidth, kHeight));
    if (m_screenCopy && m_screenCopyBitmap) {
        m_screenCopyPrevious = ::SelectObject(m_screenCopy.get(), m_screenCopyBitmap.get());
        ::SetViewportOrgEx(m_screenCopy.get(), 0, 0, nullptr);
    }

    CenterOnOwner();
    BuildControls();
    // A null rect queues a redraw of the whole window.
    Invalidate(nullptr, TRUE);
}

void CMessageBox::CenterOnOwner()
{
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(owner && ::IsWindowVisible(owner) ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST),
                      &monitor);
    const RECT work = monitor.rcWork;
    RECT around = work;
    // A hidden or minimized owner makes the box centre on the work area instead.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &around);
    int x = around.left + (around.right - around.left - width) / 2;
    int y = around.top + (around.bottom - around.top - height) / 2;
    // Kept inside the work area.
    if (x + width > work.right)
        x = work.right - width;
    if (y + height > work.bottom)
        y = work.bottom - height;
    // The left and top checks run last, so a box larger than the work area aligns to its left and
    // top edges.
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CLayerButtonCtrl* CMessageBox::AddButton(int id, int x, int imageId, COLORREF color, const wchar_t* text)
{
    CResourceManager& resources = CResourceManager::Instance();
    auto* button = new CLayerButtonCtrl();
    button->Create(m_hWnd, this, id, x, kButtonY, kButtonWidth, kButtonHeight, 0);
    button->SetImage(resources.GetImage(imageId));
    button->SetFont(resources.GetFont(kButtonFont));
    button->SetTextColor(color, FALSE);
    button->SetText(text, FALSE);
    m_pRootView->AddChild(button, 0);
    return button;
}

void CMessageBox::BuildControls()
{
    CResourceManager& resources = CResourceManager::Instance();
    RECT client{0, 0, kWidth, kHeight};
    ::GetClientRect(m_hWnd, &client);
    // The root view is created over the client rect before any child is added to it.
    m_pRootView->Create(m_hWnd, this, kRootViewId, client, 0);

    auto* background = new CLayerImageCtrl();
    background->Create(m_hWnd, this, s_nextControlId++, 0, 0, kWidth, kHeight, 0);
    background->SetImage(resources.GetImage(kBackgroundImage), FALSE);
    m_pRootView->AddChild(background, 0);

    auto* label = new CLayerLabelCtrl();
    label->Create(m_hWnd, this, s_nextControlId++, kTextRect, 0);
    label->SetFont(resources.GetFont(kTextFont));
    label->SetTextColor(kTextColor, FALSE);
    label->SetTextFormat(0);
    label->SetText(m_strText, FALSE);
    m_pRootView->AddChild(label, 0);

    const ButtonPair buttons = ButtonsOf(m_nType);
    // An empty text means no button on that side, so type 0 builds only the right one.
    if (*buttons.rightText) {
        m_nRightButtonId = buttons.rightId;
        m_pRightButton = AddButton(buttons.rightId, kRightButtonX, kRightButtonImage, kRightButtonColor, buttons.rightText);
    }
    if (*buttons.leftText) {
        m_nLeftButtonId = buttons.leftId;
        m_pLeftButton = AddButton(buttons.leftId, kLeftButtonX, kLeftButtonImage, kLeftButtonColor, buttons.leftText);
    }
}

void CMessageBox::DrawControls(HDC dc, const RECT&)
{
    m_pRootView->Paint(dc);
}

void CMessageBox::Render(const RECT* rect)
{
    SetLayeredTextMode(1);
    RECT client{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    CWindowDC screen(nullptr);

    BITMAP info{};
    // The cached DIB is reused unless its size no longer matches the client area.
    if (m_hLayerBitmap && (!::GetObjectW(m_hLayerBitmap.get(), sizeof(info), &info) || info.bmWidth != width ||
                           info.bmHeight != height))
        m_hLayerBitmap.reset();
    if (!m_hLayerBitmap) {
        BITMAPINFO bitmapInfo{};
        bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bitmapInfo.bmiHeader.biWidth = width;
        // A positive height gives a bottom-up DIB, and 32 bits per pixel carry the alpha that
        // ULW_ALPHA uses.
        bitmapInfo.bmiHeader.biHeight = height;
        bitmapInfo.bmiHeader.biPlanes = 1;
        bitmapInfo.bmiHeader.biBitCount = 32;
        bitmapInfo.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hLayerBitmap.reset(::CreateDIBSection(nullptr, &bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0));
        // If the DIB cannot be created, nothing is drawn or pushed this time.
        if (!m_hLayerBitmap)
            return;
    }
    CUniqueMemoryDC memory(::CreateCompatibleDC(screen.get()));
    if (!memory)
        return;
    CSelection frame(memory.get(), m_hLayerBitmap.get());
    CUniqueRegion clip;
    // A given rect limits drawing to that area; the clip is removed before the layered update.
    if (rect) {
        clip.reset(::CreateRectRgnIndirect(rect));
        ::SelectClipRgn(memory.get(), clip.get());
    }

    bool redrawBackground = false;
    if (m_hBackgroundBitmap && (!::GetObjectW(m_hBackgroundBitmap.get(), sizeof(info), &info) ||
                                info.bmWidth != width || info.bmHeight != height))
        m_hBackgroundBitmap.reset();
    if (!m_hBackgroundBitmap) {
        m_hBackgroundBitmap.reset(::CreateCompatibleBitmap(memory.get(), width, height));
        redrawBackground = true;
    }
    if (m_hBackgroundBitmap) {
        // DrawBackground runs only when the cached background bitmap is recreated; later renders
        // just blit the cached copy.
        if (redrawBackground) {
            CUniqueMemoryDC layer(::CreateCompatibleDC(memory.get()));
            CSelection selection(layer.get(), m_hBackgroundBitmap.get());
            CSavedDCState state(layer.get());
            DrawBackground(layer.get(), client);
        }
        BlitBitmap(memory.get(), 0, 0, m_hBackgroundBitmap.get());
    }
    DrawBeforeControls(memory.get(), client);
    DrawControls(memory.get(), client);
    DrawAfterControls(memory.get(), client);
    if (rect)
        ::SelectClipRgn(memory.get(), nullptr);

    RECT window{0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &window);
    POINT position{window.left, window.top};
    SIZE size{window.right - window.left, window.bottom - window.top};
    POINT source{0, 0};
    // m_byAlpha is a whole-window opacity applied on top of the per-pixel alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, m_byAlpha, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWnd, screen.get(), &position, &size, memory.get(), &source, 0, &blend, ULW_ALPHA);
}

void CMessageBox::SetRoundRegion()
{
    RECT window{0, 0, 0, 0};
    ::GetWindowRect(m_hWnd, &window);
    // Corners are rounded with a 12-pixel ellipse over the current window size.
    HRGN region = ::CreateRoundRectRgn(0, 0, window.right - window.left, window.bottom - window.top, kCornerEllipse,
                                       kCornerEllipse);
    // The window owns the region once it is set.
    if (region && !::SetWindowRgn(m_hWnd, region, TRUE))
        ::DeleteObject(region);
}

LRESULT CMessageBox::HitTest(LPARAM lParam)
{
    POINT point{X(lParam), Y(lParam)};
    ::ScreenToClient(m_hWnd, &point);
    ILayerControl* control = m_pRootView->HitTest(point.x, point.y);
    // Points not on a control, or on a drag-through control, report HTCAPTION, so dragging there
    // moves the box.
    return control && !control->IsDragThrough() ? HTCLIENT : HTCAPTION;
}

void CMessageBox::TrackMouse()
{
    // Tracking is requested only after the pointer has left, because TrackMouseEvent must be armed
    // again after each leave.
    if (!m_bMouseOutside)
        return;
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = m_hWnd;
    track.dwHoverTime = HOVER_DEFAULT;
    ::TrackMouseEvent(&track);
    m_bMouseOutside = 0;
}
