#pragma once

// Helpers of the layered toolkit's tests: a readable 32-bit surface, GDI+ for the program's
// lifetime, the skin images of the built Uninstall.exe and a window stand-in that records what
// controls ask of it.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Handles.h"
#include "ui/layer/GdiplusApi.h"
#include "ui/layer/ILayerWindow.h"
#include "ui/layer/Image.h"

// A top-down 32-bit DIB selected into a memory DC, cleared to transparent black.
class CDibSurface
{
public:
    CDibSurface(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_bits = static_cast<uint32_t*>(bits);
        m_dc.reset(::CreateCompatibleDC(nullptr));
        m_previous = ::SelectObject(m_dc.get(), m_bitmap.get());
        Clear(0);
    }
    ~CDibSurface() { ::SelectObject(m_dc.get(), m_previous); }
    CDibSurface(const CDibSurface&) = delete;
    CDibSurface& operator=(const CDibSurface&) = delete;

    HDC DC() const { return m_dc.get(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void Clear(uint32_t value)
    {
        ::GdiFlush();
        for (int i = 0; i < m_width * m_height; ++i)
            m_bits[i] = value;
    }
    // Premultiplied 0xAARRGGBB.
    uint32_t Pixel(int x, int y) const
    {
        ::GdiFlush();
        return m_bits[y * m_width + x];
    }
    std::vector<uint32_t> Snapshot() const
    {
        ::GdiFlush();
        return std::vector<uint32_t>(m_bits, m_bits + m_width * m_height);
    }
    // Pixels inside rect whose value is not 0.
    int CountPainted(const RECT& rect) const
    {
        int count = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                count += Pixel(x, y) != 0;
        return count;
    }

private:
    int m_width;
    int m_height;
    CUniqueBitmap m_bitmap;
    CUniqueMemoryDC m_dc;
    HGDIOBJ m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

inline int Channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Every channel within tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 1)
{
    for (int shift : {0, 8, 16, 24}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    }
    return true;
}

// The premultiplied value GDI+ writes for an ARGB colour.
inline uint32_t Premultiplied(BYTE a, BYTE r, BYTE g, BYTE b)
{
    auto scale = [a](BYTE c) { return static_cast<uint32_t>((c * a + 127) / 255); };
    return (uint32_t(a) << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

// A pixel of the image as it lands premultiplied in a surface.
inline uint32_t SourcePixel(const CImage& image, int x, int y)
{
    Gdiplus::Color color;
    image.GetBitmap()->GetPixel(x, y, &color);
    return Premultiplied(color.GetA(), color.GetR(), color.GetG(), color.GetB());
}

// Pixels of surface rect (at left, top) that differ from the image's source rectangle.
inline int MismatchesWithSource(const CDibSurface& surface, int left, int top, const CImage& image, int srcX, int srcY,
                                int cx, int cy, int tolerance = 1)
{
    int mismatches = 0;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            mismatches += !Near(surface.Pixel(left + x, top + y), SourcePixel(image, srcX + x, srcY + y), tolerance);
    return mismatches;
}

// The built Uninstall.exe as a resource module (its skin images).
HMODULE SkinModule();

// A skin image of Uninstall.exe, decoded once per call.
std::unique_ptr<CImage> LoadSkinImage(int id, int frames);

// What a control asked of its window.
class CRecordingWindow : public ILayerWindow
{
public:
    struct Posted
    {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Invalidation
    {
        RECT rect;
        bool whole;
        BOOL background;
    };

    int GetShowOutlines() override { return 0; }
    void SetShowOutlines(int) override {}
    HWND GetHWND() override { return host; }
    void ShowToolTip(BOOL show, const std::wstring& text) override
    {
        tooltipShown = show != FALSE;
        tooltip = text;
        ++tooltipCalls;
    }
    BOOL SetTimer(unsigned id, unsigned elapse) override
    {
        timers.push_back({id, elapse});
        return TRUE;
    }
    BOOL KillTimer(unsigned id) override
    {
        killed.push_back(id);
        return TRUE;
    }
    BOOL PostMessage(unsigned message, WPARAM wParam, LPARAM lParam, ILayerControl*) override
    {
        posted.push_back({message, wParam, lParam});
        return TRUE;
    }
    LRESULT SendMessage(unsigned, WPARAM, LPARAM, ILayerControl*) override { return 0; }
    void Invalidate(RECT* rect, BOOL background) override
    {
        invalidations.push_back({rect ? *rect : RECT{}, rect == nullptr, background});
        delete rect;
    }

    void Reset()
    {
        posted.clear();
        invalidations.clear();
        timers.clear();
        killed.clear();
        tooltipCalls = 0;
    }
    int Commands(int id) const
    {
        int count = 0;
        for (const Posted& p : posted)
            count += p.message == WM_COMMAND && LOWORD(p.wParam) == id && HIWORD(p.wParam) == 0;
        return count;
    }

    HWND host = nullptr;
    std::vector<Posted> posted;
    std::vector<Invalidation> invalidations;
    std::vector<std::pair<unsigned, unsigned>> timers;
    std::vector<unsigned> killed;
    bool tooltipShown = false;
    std::wstring tooltip;
    int tooltipCalls = 0;
};

inline bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
