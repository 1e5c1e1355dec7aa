#pragma once

#include <windows.h>

#include <string>

#include "app/DialogImpl.h"
#include "app/Handles.h"
#include "res/resource.h"
#include "ui/layer/ILayerWindow.h"

class CLayerButtonCtrl;
class CLayerControlRootView;

// The uninstaller's message box: a skinned, rounded, per-pixel-alpha modal dialog with a message
// and one or two drawn buttons. Types (low four bits): 0 OK; 1 Cancel (right) and OK (left);
// 4 Yes (right) and No (left); any other no button (Alt+F4 closes it with IDCLOSE).
class CMessageBox : public CDialogImpl<CMessageBox>, public ILayerWindow
{
public:
    static constexpr int IDD = IDD_MESSAGEBOX;
    static constexpr int kWidth = 381;
    static constexpr int kHeight = 183;

    // The pressed button's id, IDCLOSE when closed, -1 at once in a silent run or when the dialog
    // cannot be made.
    static int Show(const wchar_t* text, int type);

    CMessageBox(const std::wstring& text, int type);
    ~CMessageBox() override;

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // ILayerWindow: no outlines, tooltips or timers in a message box
    int GetShowOutlines() override { return 0; }
    void SetShowOutlines(int) override {}
    HWND GetHWND() override { return m_hWnd; }
    void ShowToolTip(BOOL, const std::wstring&) override {}
    BOOL SetTimer(unsigned, unsigned) override { return TRUE; }
    BOOL KillTimer(unsigned) override { return TRUE; }
    BOOL PostMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl* sender) override;
    LRESULT SendMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl* sender) override;
    void Invalidate(RECT* rect, BOOL background) override;

protected:
    // Drawing hooks
    virtual void DrawBackground(HDC, const RECT&) {}
    virtual void DrawBeforeControls(HDC, const RECT&) {}
    virtual void DrawControls(HDC dc, const RECT& client);
    virtual void DrawAfterControls(HDC, const RECT&) {}

private:
    void OnInitDialog();
    void CenterOnOwner();
    void BuildControls();
    CLayerButtonCtrl* AddButton(int id, int x, int imageId, COLORREF color, const wchar_t* text);
    void Render(const RECT* rect);
    void SetRoundRegion();
    LRESULT HitTest(LPARAM lParam);
    void TrackMouse();

    CLayerControlRootView* m_pRootView;
    CLayerButtonCtrl* m_pRightButton = nullptr;
    CLayerButtonCtrl* m_pLeftButton = nullptr;
    CUniqueMemoryDC m_screenCopy;
    CUniqueBitmap m_screenCopyBitmap;
    HGDIOBJ m_screenCopyPrevious = nullptr;
    int m_bMouseOutside = 1;
    int m_nType;
    int m_nRightButtonId = 0;
    int m_nLeftButtonId = 0;
    std::wstring m_strText;
    CUniqueBitmap m_hLayerBitmap;
    CUniqueBitmap m_hBackgroundBitmap;
    BYTE m_byAlpha = 255;

    static int s_nextControlId;
};
