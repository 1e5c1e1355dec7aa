/*
 * Template base for the layered windows. ProcessLayerMessage passes each message first to the root
 * view, then to the derived window's hook of the same name. Redraw requests travel as posted
 * WM_LAYERWND_REDRAW messages, which are merged and served by Present. Rendering copies a cached
 * background bitmap into a 32-bit DIB frame and then runs the before, controls and after hooks.
 * The frame persists between presents, so a clipped present repaints only its rectangle. Timers
 * are counted per id in a map, and the tooltip window is created on first use; both are torn down
 * on WM_DESTROY.
 */
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>

#include "app/Handles.h"
#include "app/WindowImpl.h"
#include "ui/layer/FontManager.h"
#include "ui/layer/ILayerWindow.h"
#include "ui/layer/LayerControlRootView.h"
#include "ui/layer/LayerDraw.h"
#include "ui/layer/LayerMessages.h"

// The base of the wizard's layered windows. Everything is drawn by the control tree into one
// 32-bit frame, which UpdateLayeredWindow shows with per-pixel alpha. The base turns mouse, timer,
// cursor and size messages into calls on the tree, lets the window be dragged by every point no
// interactive control covers, and serves the controls through ILayerWindow. A derived window's
// ProcessWindowMessage calls the base's first and handles only what the base left.
template <class T, class TWinTraits>
class CLayerWindowBase : public CWindowImpl<T, CWindow, TWinTraits>, public ILayerWindow
{
public:
    // The root view is created with the window object, and the destructor releases it.
    CLayerWindowBase() : m_pRootView(new CLayerControlRootView()) {}
    ~CLayerWindowBase() override
    {
        if (m_pRootView)
            m_pRootView->Release();
    }

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        return ProcessLayerMessage(window, message, wParam, lParam, result);
    }

    // ILayerWindow
    int GetShowOutlines() override { return m_bShowOutlines; }
    void SetShowOutlines(int value) override { m_bShowOutlines = value; }
    HWND GetHWND() override { return this->m_hWnd; }
    void ShowToolTip(BOOL show, const std::wstring& text) override;
    BOOL SetTimer(unsigned id, unsigned elapseMs) override;
    BOOL KillTimer(unsigned id) override;
    BOOL PostMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl*) override
    {
        return ::PostMessageW(this->m_hWnd, message, wParam, lParam);
    }
    LRESULT SendMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl*) override
    {
        return ::SendMessageW(this->m_hWnd, message, wParam, lParam);
    }
    // Ownership of rect passes to the posted message, whose handler deletes it. background decides
    // whether the next render redraws the cached background layer.
    void Invalidate(RECT* rect, BOOL background) override
    {
        m_bBackgroundDirty = background;
        // Without a window the request would become a thread message nobody frees.
        if (!this->m_hWnd || !::PostMessageW(this->m_hWnd, WM_LAYERWND_REDRAW, 0, reinterpret_cast<LPARAM>(rect)))
            delete rect;
    }

    CLayerControlRootView* GetRootView() const { return m_pRootView; }
    void SetDraggable(BOOL draggable) { m_bDraggable = draggable; }

    // The frame as last rendered (for whoever reads the pixels), its bits and the cache state.
    HBITMAP GetFrameBitmap() const { return m_hFrameBitmap.get(); }
    const void* GetFrameBits() const { return m_pFrameBits; }
    HBITMAP GetBackgroundBitmap() const { return m_hBackgroundBitmap.get(); }
    BOOL IsBackgroundDirty() const { return m_bBackgroundDirty; }
    // Use count of a registered timer, 0 when it is not registered.
    int GetTimerUseCount(unsigned id) const
    {
        // Use counts go up only through SetTimer, and KillTimer removes the entry whatever its
        // count.
        auto found = m_mapTimers.find(id);
        return found == m_mapTimers.end() ? 0 : found->second;
    }
    HWND GetToolTipWindow() const { return m_hToolTip; }
    const std::wstring& GetToolTipText() const { return m_strToolTip; }

protected:
    // Hooks for derived windows
    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual void OnSize(const RECT&) {}
    virtual void OnTimer(unsigned) {}
    virtual void OnMouseMove(unsigned, int, int) {}
    virtual void OnMouseHover(unsigned, int, int) {}
    virtual void OnMouseLeave() {}
    virtual void OnLButtonDown(unsigned, int, int) {}
    virtual void OnLButtonUp(unsigned, int, int) {}
    virtual void OnLButtonDblClk(unsigned, int, int) {}
    virtual void OnRButtonDown(unsigned, int, int) {}
    virtual void OnRButtonUp(unsigned, int, int) {}
    // A notification only: the hit-test result does not depend on it.
    virtual void OnNcHitTest(int, int) {}
    // Placeholder background: every window draws its own.
    virtual void DrawBackground(HDC dc, const RECT& client) { FillRectAlpha(dc, client, RGB(0, 255, 0), kControlAlpha); }
    virtual void DrawBeforeControls(HDC, const RECT&) {}
    virtual void DrawControls(HDC dc, const RECT&) { m_pRootView->Paint(dc); }
    virtual void DrawAfterControls(HDC, const RECT&) {}
    // Asks for WM_MOUSEHOVER and WM_MOUSELEAVE. The base arms this again on the first move after
    // each leave, tracked by m_bMouseOutside.
    virtual void StartMouseTracking()
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = this->m_hWnd;
        track.dwHoverTime = HOVER_DEFAULT;
        ::TrackMouseEvent(&track);
    }

    // The base's message handling; TRUE when it took the message.
    BOOL ProcessLayerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Renders the background layer, the hooks and the tree into target (a DC holding the frame).
    void RenderTo(HDC target);
    // Renders (clipped to rect when given) and shows the frame with UpdateLayeredWindow.
    void Present(const RECT* rect);

    // Starts at 1 so the first render draws the background layer.
    int m_bShowOutlines = 0;
    CUniqueBitmap m_hFrameBitmap;
    // Points into m_hFrameBitmap's pixels, and is reset whenever that bitmap is dropped or fails
    // to be made.
    void* m_pFrameBits = nullptr;
    CUniqueBitmap m_hBackgroundBitmap;
    int m_bBackgroundDirty = 1;
    // Constant alpha given to UpdateLayeredWindowIndirect, applied on top of every pixel's own
    // alpha.
    BYTE m_byAlpha = 255;
    // 1 while no mouse tracking is armed. A move arms it and sets 0, and WM_MOUSELEAVE sets it
    // back to 1.
    int m_bMouseOutside = 1;
    CLayerControlRootView* m_pRootView;
    // Maps a timer id to how many SetTimer calls share it.
    std::map<unsigned, int> m_mapTimers;
    HWND m_hToolTip = nullptr;
    std::wstring m_strToolTip;
    // The left and right latches and the shared idle flag decide when a button pressed on the
    // draggable background posts WM_LAYERWND_CAPTIONPRESS.
    int m_bLeftCaptionLatch = 0;
    int m_bCaptionIdle = 0;
    int m_bRightCaptionLatch = 0;
    int m_bDraggable = 1;

private:
    // The tooltip sees the mouse messages up to the extra buttons' double click.
    static constexpr UINT kLastRelayedMouseMessage = WM_XBUTTONDBLCLK;
    // The cast to short sign-extends the coordinate. Positions left of or above the origin, such
    // as 0xFFF6, come out negative (-10).
    static int X(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
    static int Y(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }
    RECT ClientRect() const
    {
        RECT client{0, 0, 0, 0};
        ::GetClientRect(this->m_hWnd, &client);
        return client;
    }
    // A bitmap whose size cannot be read counts as differing, so the caller rebuilds it.
    static bool SizeDiffers(HBITMAP bitmap, const RECT& client)
    {
        BITMAP info{};
        if (!::GetObjectW(bitmap, sizeof(info), &info))
            return true;
        return info.bmWidth != client.right - client.left || info.bmHeight != client.bottom - client.top;
    }
    bool EnsureFrame();
    void PaintTo(HDC target);
    LRESULT HitTestForDrag();
    void UpdateCaptionLatch(int key, int& latch, WPARAM button);
    void OnWindowDestroy();
};

template <class T, class TWinTraits>
BOOL CLayerWindowBase<T, TWinTraits>::ProcessLayerMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam,
                                                          LRESULT& result)
{
    // The tooltip is shown every mouse message, whether or not the switch below handles it.
    BOOL handledByControl = TRUE;
    if (message >= WM_MOUSEFIRST && message <= kLastRelayedMouseMessage && m_hToolTip && ::IsWindow(m_hToolTip)) {
        MSG relay{this->m_hWnd, message, wParam, lParam, 0, {0, 0}};
        ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
    // Assumed handled. The default case and WM_THEMECHANGED clear the flag so the message goes on
    // to default processing.
    this->m_bMsgHandled = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE:
        m_bMouseOutside = 1;
        // The root view covers the client area and gets the root id. The derived OnCreate then
        // runs, and a full redraw with a dirty background is posted.
        m_pRootView->Create(this->m_hWnd, this, kRootViewId, ClientRect(), 0);
        OnCreate();
        Invalidate(nullptr, TRUE);
        break;
    case WM_DESTROY:
        OnWindowDestroy();
        break;
    case WM_SIZE: {
        // For WM_SIZE the low and high words of lParam are the new client width and height.
        RECT client{0, 0, LOWORD(lParam), HIWORD(lParam)};
        m_pRootView->OnRectChanged(client);
        OnSize(client);
        break;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A DC in wParam, as sent with WM_PRINTCLIENT, is drawn into directly. Otherwise the
        // update region is painted through a BeginPaint scope.
        if (wParam) {
            PaintTo(reinterpret_cast<HDC>(wParam));
        } else {
            CPaintScope paint(this->m_hWnd);
            PaintTo(paint.get());
        }
        break;
    case WM_ERASEBKGND:
        // Reporting the background as erased keeps the system from erasing it, since the frame
        // covers the whole client area.
        result = 1;
        break;
    case WM_SETCURSOR: {
        BOOL set = FALSE;
        m_pRootView->OnSetCursor(wParam, LOWORD(lParam), HIWORD(lParam), &set);
        // When no control chose a cursor, the default window procedure sets one.
        result = set ? TRUE : this->DefWindowProc();
        break;
    }
    case WM_NCHITTEST:
        result = HitTestForDrag();
        break;
    case WM_TIMER:
        m_pRootView->OnTimer(static_cast<unsigned>(wParam));
        OnTimer(static_cast<unsigned>(wParam));
        break;
    case WM_MOUSEMOVE:
        m_pRootView->OnMouseMove(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        OnMouseMove(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        // Tracking is armed once per entry, since TrackMouseEvent must be called again after each
        // WM_MOUSELEAVE.
        if (m_bMouseOutside == 1) {
            StartMouseTracking();
            m_bMouseOutside = 0;
        }
        break;
    case WM_MOUSEHOVER:
        m_pRootView->OnMouseHover(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        OnMouseHover(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        break;
    case WM_MOUSELEAVE:
        // Only a leave after an armed entry reaches the tree and the hook, so an extra
        // WM_MOUSELEAVE is ignored.
        if (m_bMouseOutside == 0) {
            m_pRootView->OnMouseLeave();
            OnMouseLeave();
            m_bMouseOutside = 1;
        }
        break;
    // Capture keeps button-up and moves coming to this window even when the mouse is released
    // outside it. Capture is released only after the tree and hook have seen the button-up.
    case WM_LBUTTONDOWN:
        ::SetCapture(this->m_hWnd);
        m_pRootView->OnLButtonDown(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handledByControl);
        OnLButtonDown(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        break;
    case WM_LBUTTONUP:
        m_pRootView->OnLButtonUp(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handledByControl);
        OnLButtonUp(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        ::ReleaseCapture();
        break;
    case WM_LBUTTONDBLCLK:
        m_pRootView->OnLButtonDblClk(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handledByControl);
        OnLButtonDblClk(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        break;
    case WM_RBUTTONDOWN:
        m_pRootView->OnRButtonDown(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handledByControl);
        OnRButtonDown(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        break;
    case WM_RBUTTONUP:
        m_pRootView->OnRButtonUp(static_cast<unsigned>(wParam), X(lParam), Y(lParam), &handledByControl);
        OnRButtonUp(static_cast<unsigned>(wParam), X(lParam), Y(lParam));
        break;
    case WM_THEMECHANGED:
        // The background is rebuilt with the new theme, and the message still goes on to default
        // processing.
        m_bBackgroundDirty = 1;
        ::PostMessageW(this->m_hWnd, WM_LAYERWND_REDRAW, 0, 0);
        this->m_bMsgHandled = FALSE;
        break;
    case WM_LAYERWND_REDRAW: {
        // Requests already queued are served by the same present: the union of their rectangles,
        // the whole window when one of them names no rectangle.
        std::unique_ptr<RECT> rect(reinterpret_cast<RECT*>(lParam));
        // Example: queued rectangles {0,0,10,10} and {20,20,30,30} are served as one present of
        // {0,0,30,30}. Any queued 0 makes it a whole-window present, and later rectangles are
        // still freed.
        bool whole = !rect;
        RECT area = rect ? *rect : RECT{0, 0, 0, 0};
        MSG queued;
        while (::PeekMessageW(&queued, this->m_hWnd, WM_LAYERWND_REDRAW, WM_LAYERWND_REDRAW, PM_REMOVE)) {
            std::unique_ptr<RECT> more(reinterpret_cast<RECT*>(queued.lParam));
            if (!more)
                whole = true;
            else if (!whole)
                ::UnionRect(&area, &area, more.get());
        }
        Present(whole ? nullptr : &area);
        break;
    }
    default:
        this->m_bMsgHandled = FALSE;
        break;
    }
    return this->m_bMsgHandled;
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::OnWindowDestroy()
{
    // Each registered id is killed once, whatever its use count. Kill calls are skipped when the
    // window handle is already gone.
    if (!m_mapTimers.empty()) {
        if (::IsWindow(this->m_hWnd)) {
            for (const auto& timer : m_mapTimers)
                ::KillTimer(this->m_hWnd, timer.first);
        }
        m_mapTimers.clear();
    }
    if (m_hToolTip) {
        if (::IsWindow(m_hToolTip))
            ::DestroyWindow(m_hToolTip);
        m_hToolTip = nullptr;
        m_strToolTip.clear();
    }
    // The derived window's OnDestroy runs before the control tree's.
    OnDestroy();
    m_pRootView->OnDestroy();
}

template <class T, class TWinTraits>
bool CLayerWindowBase<T, TWinTraits>::EnsureFrame()
{
    const RECT client = ClientRect();
    // A frame of the wrong size is dropped along with its bits pointer and rebuilt at the client
    // size.
    if (m_hFrameBitmap && SizeDiffers(m_hFrameBitmap.get(), client)) {
        m_hFrameBitmap.reset();
        m_pFrameBits = nullptr;
    }
    if (!m_hFrameBitmap) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = client.right - client.left;
        // A positive height makes the DIB bottom-up.
        info.bmiHeader.biHeight = client.bottom - client.top;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hFrameBitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_pFrameBits = m_hFrameBitmap ? bits : nullptr;
    }
    // False when the DIB could not be made, and then the caller draws nothing.
    return static_cast<bool>(m_hFrameBitmap);
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::RenderTo(HDC target)
{
    const RECT client = ClientRect();
    // The background layer follows the client size too. A new or resized layer is always redrawn.
    if (m_hBackgroundBitmap && SizeDiffers(m_hBackgroundBitmap.get(), client)) {
        m_hBackgroundBitmap.reset();
        m_bBackgroundDirty = 1;
    }
    if (!m_hBackgroundBitmap) {
        m_hBackgroundBitmap.reset(::CreateCompatibleBitmap(target, client.right - client.left, client.bottom - client.top));
        m_bBackgroundDirty = 1;
    }
    if (m_hBackgroundBitmap) {
        if (m_bBackgroundDirty) {
            CUniqueMemoryDC layer(::CreateCompatibleDC(target));
            CSelection selection(layer.get(), m_hBackgroundBitmap.get());
            // If the bitmap could not be selected, the dirty flag stays set, so the next render
            // tries again.
            if (selection) {
                CSavedDCState state(layer.get());
                DrawBackground(layer.get(), client);
                m_bBackgroundDirty = 0;
            }
        }
        BlitBitmap(target, 0, 0, m_hBackgroundBitmap.get());
    }
    // Hooks run in this order, so each one draws over the previous one's output.
    DrawBeforeControls(target, client);
    DrawControls(target, client);
    DrawAfterControls(target, client);
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::PaintTo(HDC target)
{
    // Painting through WM_PAINT or WM_PRINTCLIENT always uses text mode 0.
    SetLayeredTextMode(0);
    if (!EnsureFrame())
        return;
    CWindowDC screen(nullptr);
    CUniqueMemoryDC memory(::CreateCompatibleDC(screen.get()));
    if (!memory)
        return;
    // The frame is rendered in full and its client-size area copied to the target, so a paint
    // shows the same pixels as the layered window.
    CSelection selection(memory.get(), m_hFrameBitmap.get());
    RenderTo(memory.get());
    const RECT client = ClientRect();
    ::BitBlt(target, 0, 0, client.right - client.left, client.bottom - client.top, memory.get(), 0, 0, SRCCOPY);
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::Present(const RECT* rect)
{
    CWindowDC screen(nullptr);
    if (!EnsureFrame())
        return;
    CUniqueMemoryDC memory(::CreateCompatibleDC(screen.get()));
    if (!memory)
        return;
    CSelection selection(memory.get(), m_hFrameBitmap.get());
    CUniqueRegion clip;
    // The clip limits RenderTo to the dirty rectangle. Pixels outside it keep what the persistent
    // frame held from earlier presents.
    if (rect) {
        clip.reset(::CreateRectRgnIndirect(rect));
        ::SelectClipRgn(memory.get(), clip.get());
    }
    RenderTo(memory.get());
    if (rect)
        ::SelectClipRgn(memory.get(), nullptr);

    RECT window{0, 0, 0, 0};
    ::GetWindowRect(this->m_hWnd, &window);
    // The window's own screen rectangle gives the position and size. The source starts at the
    // frame's top-left corner.
    POINT position{window.left, window.top};
    SIZE size{window.right - window.left, window.bottom - window.top};
    POINT source{0, 0};
    // AC_SRC_ALPHA uses each pixel's alpha, scaled by m_byAlpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, m_byAlpha, AC_SRC_ALPHA};
    // The whole frame is given; only the redrawn rectangle changed, which the system may use to
    // copy less.
    UPDATELAYEREDWINDOWINFO update{};
    update.cbSize = sizeof(update);
    update.hdcDst = screen.get();
    update.pptDst = &position;
    update.psize = &size;
    update.hdcSrc = memory.get();
    update.pptSrc = &source;
    update.pblend = &blend;
    update.dwFlags = ULW_ALPHA;
    update.prcDirty = rect;
    ::UpdateLayeredWindowIndirect(this->m_hWnd, &update);
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::UpdateCaptionLatch(int key, int& latch, WPARAM button)
{
    // The high bit of GetAsyncKeyState means the key is down now.
    const bool down = (::GetAsyncKeyState(key) & 0x8000) != 0;
    // A button found down with its latch clear posts WM_LAYERWND_CAPTIONPRESS, with the button in
    // wParam and 1 in lParam. The latch then stays set until a later call finds it set while the
    // shared idle flag is clear.
    if (down && !latch) {
        latch = 1;
        m_bCaptionIdle = 0;
        ::PostMessageW(this->m_hWnd, WM_LAYERWND_CAPTIONPRESS, button, 1);
    } else if (latch && !m_bCaptionIdle) {
        latch = 0;
        m_bCaptionIdle = 1;
    }
}

template <class T, class TWinTraits>
LRESULT CLayerWindowBase<T, TWinTraits>::HitTestForDrag()
{
    const MSG* current = this->GetCurrentMessage();
    // With no current message the result is 0, which is never HTCLIENT, so it is returned
    // unchanged.
    LRESULT hit = current ? this->DefWindowProc() : 0;
    const LPARAM lParam = current ? current->lParam : 0;
    OnNcHitTest(X(lParam), Y(lParam));
    // Only client-area hits are changed, and only when the window is draggable. Borders and other
    // areas keep the default result.
    if (hit != HTCLIENT || !m_bDraggable)
        return hit;
    // WM_NCHITTEST gives screen coordinates, which the tree's hit test needs in client
    // coordinates.
    POINT point{X(lParam), Y(lParam)};
    ::ScreenToClient(this->m_hWnd, &point);
    ILayerControl* control = m_pRootView->HitTest(point.x, point.y);
    // An interactive control under the point keeps the client hit, so the control gets the mouse.
    // Background, and controls that let drags through, fall through to the caption.
    if (control && !control->IsDragThrough())
        return hit;
    UpdateCaptionLatch(VK_LBUTTON, m_bLeftCaptionLatch, 0);
    UpdateCaptionLatch(VK_RBUTTON, m_bRightCaptionLatch, 1);
    // Reporting the caption lets the system move the window when it is dragged from this point.
    return HTCAPTION;
}

template <class T, class TWinTraits>
BOOL CLayerWindowBase<T, TWinTraits>::SetTimer(unsigned id, unsigned elapseMs)
{
    // A second request for a registered id only counts the extra use. The timer keeps its first
    // interval. Example: SetTimer(5, 100) then SetTimer(5, 50) leaves one 100 ms timer with count
    // 2.
    auto found = m_mapTimers.find(id);
    if (found != m_mapTimers.end()) {
        ++found->second;
        return TRUE;
    }
    // No entry is recorded unless the system timer was really created.
    if (!this->m_hWnd || !::IsWindow(this->m_hWnd) || !::SetTimer(this->m_hWnd, id, elapseMs, nullptr))
        return FALSE;
    m_mapTimers[id] = 1;
    return TRUE;
}

template <class T, class TWinTraits>
BOOL CLayerWindowBase<T, TWinTraits>::KillTimer(unsigned id)
{
    auto found = m_mapTimers.find(id);
    if (found == m_mapTimers.end())
        return FALSE;
    // The entry is removed even if the window is already gone.
    if (this->m_hWnd && ::IsWindow(this->m_hWnd))
        ::KillTimer(this->m_hWnd, id);
    m_mapTimers.erase(found);
    return TRUE;
}

template <class T, class TWinTraits>
void CLayerWindowBase<T, TWinTraits>::ShowToolTip(BOOL show, const std::wstring& text)
{
    constexpr int kMaxTipWidth = 300;
    // The tooltip is created on first use, topmost and owned by this window. TTM_SETMAXTIPWIDTH
    // makes text wider than 300 pixels wrap.
    if (!m_hToolTip || !::IsWindow(m_hToolTip)) {
        m_hToolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, this->m_hWnd,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (m_hToolTip) {
            ::SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
            ::SendMessageW(m_hToolTip, TTM_ACTIVATE, TRUE, 0);
        }
        if (!m_hToolTip || !::IsWindow(m_hToolTip))
            return;
    }
    TOOLINFOW tool{};
    // Systems before Vista know only the shorter structure.
    tool.cbSize = CFontManager::SystemMajorVersion() > 5 ? sizeof(TOOLINFOW) : TTTOOLINFOW_V2_SIZE;
    // The tool is identified by this window's handle, so deleting and re-adding it always reaches
    // the same tool.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(this->m_hWnd);
    tool.uId = reinterpret_cast<UINT_PTR>(this->m_hWnd);
    if (show) {
        // Showing the same text again leaves the current tool alone.
        if (text == m_strToolTip)
            return;
        m_strToolTip = text;
        ::SendMessageW(m_hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        tool.lpszText = const_cast<wchar_t*>(m_strToolTip.c_str());
        ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        ::SendMessageW(m_hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Clearing the stored text lets the next show with any text, even the same text, add the
        // tool again.
        m_strToolTip.clear();
    }
}
