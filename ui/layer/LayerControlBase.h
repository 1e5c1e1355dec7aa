/*
 * Declares the shared base of all drawn controls, which implements the control interface once for
 * geometry, state, text, tooltip, cursor, parent link and coordinate conversion. Derived controls
 * override only the paint, mouse, timer and life-cycle hooks they need; the defaults do nothing.
 * Create attaches a control to its host window and layer window before anything can be drawn or
 * invalidated. The parent pointer builds the tree that every coordinate conversion walks.
 */
#pragma once

#include <windows.h>

#include <string>

#include "ui/layer/ILayerControl.h"

namespace Gdiplus {
class Font;
}
struct ILayerWindow;

// The common part of every drawn control: geometry, states, text attributes, tooltip, one timer
// and invalidation through the window.
class CLayerControlBase : public ILayerControl
{
public:
    // The type is fixed at construction; groups and the root view test it to recognise containers.
    explicit CLayerControlBase(int type);
    CLayerControlBase(const CLayerControlBase&) = delete;
    CLayerControlBase& operator=(const CLayerControlBase&) = delete;

    // Identity
    void Release() override;
    int GetID() override { return m_nId; }
    void SetID(int id) override { m_nId = id; }
    int GetPage() override { return m_nPage; }
    // Only groups act on the redraw flag.
    void SetPage(int page, BOOL redraw) override;
    // -1 while no timer runs.
    int GetTimerID() override { return m_nTimerId; }
    int GetType() override { return m_nType; }

    // State
    BOOL IsVisible() override { return m_bVisible; }
    void SetVisible(BOOL visible, BOOL redraw) override;
    BOOL IsEnabled() override { return m_bEnabled; }
    void SetEnabled(BOOL enabled, BOOL redraw) override;

    // Geometry
    void GetWindowRect(RECT* out) override;
    void GetRect(RECT* out) override;
    void GetPosition(POINT* out) override;
    // Takes a rectangle in the parent's coordinates, and invalidates the old and new areas when
    // redraw is set and a window is attached.
    void SetRect(const RECT& rect, BOOL redraw) override;
    void SetBounds(int x, int y, int cx, int cy, BOOL redraw) override;

    // Tooltip
    BOOL IsToolTipEnabled() override { return m_bToolTip; }
    void EnableToolTip(BOOL enable) override { m_bToolTip = enable; }
    void GetToolTipText(std::wstring* out) override;
    void SetToolTipText(const std::wstring& text) override { m_strToolTip = text; }

    // Text
    void GetText(std::wstring* out) override;
    void SetText(const std::wstring& text, BOOL redraw) override;
    COLORREF GetTextColor() override { return m_clrText; }
    void SetTextColor(COLORREF color, BOOL redraw) override;

    // Cursor and tree
    HCURSOR GetCursor() override { return m_hCursor; }
    void SetCursor(HCURSOR cursor) override { m_hCursor = cursor; }
    ILayerControl* GetParent() override { return m_pParent; }
    void SetParent(ILayerControl* parent) override { m_pParent = parent; }

    // Geometry: hit, redraw, moves
    BOOL PtInControl(int x, int y) override;
    // Null repaints the whole control; does nothing before Create attaches a window.
    void Invalidate(const RECT* rect) override;
    void MoveTo(int x, int y, BOOL redraw) override;
    void Offset(int dx, int dy, BOOL redraw) override;
    void SetSize(int cx, int cy, BOOL redraw) override;

    // Mouse behaviour
    BOOL IsDragThrough() override { return m_bDragThrough; }
    void SetDragThrough(BOOL dragThrough) override { m_bDragThrough = dragThrough; }
    BOOL IsClickable() override { return m_bClickable; }
    void SetClickable(BOOL clickable) override;

    // Coordinate conversion
    void RectToWindow(RECT* out, const RECT* in) override;
    void PointToWindow(POINT* out, const POINT* in) override;
    void RectFromWindow(RECT* out, const RECT* in) override;
    void PointFromWindow(POINT* out, const POINT* in) override;

    // Life cycle, timer, paint: nothing by default
    void OnCreate(HWND) override {}
    void OnDestroy() override {}
    void OnRectChanged(RECT) override {}
    void OnTimer(unsigned) override {}
    void Paint(HDC) override {}

    // Mouse: nothing by default; a double click is a press
    void OnSetCursor(WPARAM, unsigned, unsigned, BOOL*) override {}
    void OnMouseMove(unsigned, int, int) override {}
    void OnMouseHover(unsigned, int, int) override {}
    void OnMouseLeave() override {}
    void OnLButtonDown(unsigned, int, int, BOOL*) override {}
    void OnLButtonUp(unsigned, int, int, BOOL*) override {}
    // Forwards to OnLButtonDown, so a control that handles only presses also reacts to double
    // clicks.
    void OnLButtonDblClk(unsigned flags, int x, int y, BOOL* handled) override;
    void OnRButtonDown(unsigned, int, int, BOOL*) override {}
    void OnRButtonUp(unsigned, int, int, BOOL*) override {}

    // Virtual, so that Release deletes the derived object.
    virtual ~CLayerControlBase();

    // Attaches the control to its window with id, rectangle and flags.
    BOOL Create(HWND host, ILayerWindow* window, int id, int x, int y, int cx, int cy, int flags);
    // Sets the id, flags and rectangle, then calls OnCreate.
    BOOL Create(HWND host, ILayerWindow* window, int id, RECT rect, int flags);

    void SetFont(Gdiplus::Font* font) { m_pFont = font; }
    Gdiplus::Font* GetFont() const { return m_pFont; }
    void SetTextFormat(unsigned flags) { m_nTextFormat = flags; }
    unsigned GetTextFormat() const { return m_nTextFormat; }
    void SetFlags(int flags) { m_nFlags = flags; }
    BOOL IsHover() const { return m_bHover; }
    BOOL IsPressed() const { return m_bPressed; }
    ILayerWindow* GetLayerWindow() const { return m_pWindow; }

    // The control's one timer: remembered by id and run by the window.
    void StartTimer(unsigned id, unsigned elapseMs);
    void StopTimer(unsigned id);

    // Flag bit: size an image control to its image.
    static constexpr int kFlagSizeToImage = 0x1;

protected:
    // The text in m_rc with the control's colour, format and the controls' alpha.
    void PaintText(HDC dc, const RECT& rect);

    // Control kind tested by groups and the root view; the root view rewrites it in its
    // constructor.
    int m_nType;
    int m_nId = 0;
    // -1 shows the control on every page of its group.
    int m_nPage = -1;
    std::wstring m_strToolTip;
    BOOL m_bToolTip = FALSE;
    std::wstring m_strText;
    // Target of messages posted straight to the host window.
    HWND m_hHostWnd = nullptr;
    // Relative to the parent's window rectangle.
    RECT m_rc{0, 0, 0, 0};
    int m_nFlags = 0;
    BOOL m_bVisible = TRUE;
    // Hover and press are set by derived controls from the root view's mouse calls.
    BOOL m_bHover = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bEnabled = TRUE;
    // Without a font, no text is painted.
    Gdiplus::Font* m_pFont = nullptr;
    COLORREF m_clrText = 0;
    COLORREF m_clrShadow = static_cast<COLORREF>(-1);
    unsigned m_nTextFormat = 0x1011;
    // Shrinks the text rectangle on each side in PaintText.
    RECT m_rcPadding{0, 0, 0, 0};
    ILayerControl* m_pParent = nullptr;
    // Null until Create; invalidation, timers and posted commands are skipped while it is null.
    ILayerWindow* m_pWindow = nullptr;
    // Matched against tick ids by the parent group.
    int m_nTimerId = -1;
    // TRUE by default: the root view then reports a press on the control as not handled.
    BOOL m_bDragThrough = TRUE;
    // Changed only together with drag-through by SetClickable.
    BOOL m_bClickable = FALSE;
    HCURSOR m_hCursor = nullptr;
};
