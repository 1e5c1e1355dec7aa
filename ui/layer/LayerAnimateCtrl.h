#pragma once

#include <windows.h>

#include "ui/layer/LayerControlBase.h"

class CImage;

// A frame strip played on a timer (its id is the control id), looping or once; a one-shot run
// posts WM_LAYERANIM_DONE when it ends.
class CLayerAnimateCtrl : public CLayerControlBase
{
public:
    static constexpr unsigned kMinInterval = 20;
    static constexpr unsigned kMaxInterval = 30000;

    CLayerAnimateCtrl();

    void SetFrames(CImage* strip, unsigned intervalMs, BOOL loop);
    void SetStillImage(CImage* image) { m_pStillImage = image; }
    void Play();
    void Stop();

    BOOL IsPlaying() const { return m_bPlaying; }
    int GetFrame() const { return m_nFrame; }
    int GetInterval() const { return m_nInterval; }

    // Timer, paint, mouse
    void OnTimer(unsigned id) override;
    void Paint(HDC dc) override;
    void OnLButtonUp(unsigned flags, int x, int y, BOOL* handled) override;

private:
    void Advance();

    CImage* m_pFrames = nullptr;
    CImage* m_pStillImage = nullptr;
    int m_nFrameCount = 0;
    int m_nInterval = 100;
    BOOL m_bLoop = TRUE;
    int m_nFrame = 0;
    BOOL m_bPlaying = FALSE;
};
