/*
 * Plays a frame strip on a timer whose id is the control id, and shows a still image while stopped
 * if one is set. Play starts the timer, each matching tick from the parent group calls OnTimer,
 * and OnTimer advances the frame and repaints. A one-shot run stops at its last frame and posts
 * WM_LAYERANIM_DONE to the host window.
 */
#include "ui/layer/LayerAnimateCtrl.h"

#include "ui/layer/ILayerWindow.h"
#include "ui/layer/Image.h"
#include "ui/layer/LayerMessages.h"

CLayerAnimateCtrl::CLayerAnimateCtrl() : CLayerControlBase(CTRL_ANIMATE) {}

void CLayerAnimateCtrl::SetFrames(CImage* strip, unsigned intervalMs, BOOL loop)
{
    m_pFrames = strip;
    m_nFrameCount = strip ? strip->GetFrameCount() : 0;
    // Clamps the interval to 20..30000 ms, so 5 becomes 20.
    if (intervalMs < kMinInterval)
        intervalMs = kMinInterval;
    if (intervalMs > kMaxInterval)
        intervalMs = kMaxInterval;
    m_nInterval = static_cast<int>(intervalMs);
    m_bLoop = loop;
}

void CLayerAnimateCtrl::Play()
{
    if (m_bPlaying)
        return;
    // Every run starts at frame 0; a second Play while running is ignored and does not restart the
    // run.
    m_nFrame = 0;
    m_bPlaying = TRUE;
    StartTimer(static_cast<unsigned>(m_nId), static_cast<unsigned>(m_nInterval));
    Invalidate(nullptr);
}

void CLayerAnimateCtrl::Stop()
{
    if (!m_bPlaying)
        return;
    m_nFrame = 0;
    m_bPlaying = FALSE;
    StopTimer(static_cast<unsigned>(m_nId));
    Invalidate(nullptr);
}

void CLayerAnimateCtrl::Advance()
{
    // With 4 frames, frame 3 is the last. Looping wraps it to 0, otherwise the run stops. An empty
    // strip (count 0) takes the same path on the first tick.
    if (m_nFrame + 1 < m_nFrameCount) {
        ++m_nFrame;
    } else if (m_bLoop) {
        m_nFrame = 0;
    } else {
        Stop();
        if (m_hHostWnd)
            ::PostMessageW(m_hHostWnd, WM_LAYERANIM_DONE, static_cast<WPARAM>(m_nId), 0);
    }
}

void CLayerAnimateCtrl::OnTimer(unsigned)
{
    if (!m_bPlaying)
        return;
    Advance();
    // A hidden control keeps advancing but asks for no repaint.
    if (m_bVisible)
        Invalidate(nullptr);
}

void CLayerAnimateCtrl::Paint(HDC dc)
{
    const int cx = m_rc.right - m_rc.left;
    const int cy = m_rc.bottom - m_rc.top;
    // While stopped, the still image wins. Without one, the strip shows frame 0, because Stop
    // resets the frame.
    if (!m_bPlaying && m_pStillImage) {
        m_pStillImage->DrawFrame(dc, m_rc.left, m_rc.top, cx, cy, 0);
        return;
    }
    if (m_pFrames)
        m_pFrames->DrawFrame(dc, m_rc.left, m_rc.top, cx, cy, m_nFrame);
}

void CLayerAnimateCtrl::OnLButtonUp(unsigned, int, int, BOOL*)
{
    if (m_pWindow)
        m_pWindow->PostMessage(WM_COMMAND, MAKEWPARAM(m_nId, 0), 0, this);
}
