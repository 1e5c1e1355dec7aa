/*
 * Scope owners for Win32 handles and GDI state. CUniqueResource is a move-only owner driven by a
 * traits struct that names the handle type, its empty value and its close call. The traits differ
 * because some APIs report failure as null and others as INVALID_HANDLE_VALUE, and each kind has
 * its own release function. The remaining classes pair calls that do not fit that shape: GetDC
 * with ReleaseDC, BeginPaint with EndPaint, SelectObject with its restore, SaveDC with RestoreDC,
 * and any callable run at scope end.
 */
#pragma once

#include <windows.h>

#include <utility>

// Owners for every kind of handle the program holds: each is closed by its owner on every path.
template <class Traits>
class CUniqueResource
{
public:
    using pointer = typename Traits::type;

    CUniqueResource() = default;
    // Takes ownership of value; passing the traits' empty value leaves the owner empty.
    explicit CUniqueResource(pointer value) : m_value(value) {}
    ~CUniqueResource() { reset(); }

    CUniqueResource(CUniqueResource&& other) noexcept : m_value(other.release()) {}
    // The self-check keeps an owner moved onto itself from closing the handle it holds.
    CUniqueResource& operator=(CUniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    CUniqueResource(const CUniqueResource&) = delete;
    CUniqueResource& operator=(const CUniqueResource&) = delete;

    pointer get() const { return m_value; }
    // Compares only with the traits' empty value. For CUniqueFile a null handle counts as held;
    // for CUniqueHandle, INVALID_HANDLE_VALUE does.
    explicit operator bool() const { return m_value != Traits::invalid(); }

    // Out-parameter access: releases what is held first.
    pointer* put()
    {
        reset();
        return &m_value;
    }

    // Gives up ownership without closing; whoever takes the returned handle must close it.
    pointer release() { return std::exchange(m_value, Traits::invalid()); }

    void reset(pointer value = Traits::invalid())
    {
        // The member takes the new value before the old handle is closed, so the owner never
        // refers to a handle that is already closed.
        pointer old = std::exchange(m_value, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }

private:
    pointer m_value = Traits::invalid();
};

struct HandleTraits
{
    using type = HANDLE;
    static type invalid() { return nullptr; }
    static void close(type value) { ::CloseHandle(value); }
};

struct FileHandleTraits
{
    using type = HANDLE;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null, so this empty value
    // differs from HandleTraits.
    static type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(type value) { ::CloseHandle(value); }
};

struct FindHandleTraits
{
    using type = HANDLE;
    // FindFirstFileW also fails with INVALID_HANDLE_VALUE, and its handle must be closed with
    // FindClose, not CloseHandle.
    static type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(type value) { ::FindClose(value); }
};

struct KeyTraits
{
    using type = HKEY;
    static type invalid() { return nullptr; }
    static void close(type value) { ::RegCloseKey(value); }
};

struct ModuleTraits
{
    using type = HMODULE;
    static type invalid() { return nullptr; }
    static void close(type value) { ::FreeLibrary(value); }
};

struct LocalMemoryTraits
{
    using type = HLOCAL;
    static type invalid() { return nullptr; }
    static void close(type value) { ::LocalFree(value); }
};

struct MemoryDCTraits
{
    using type = HDC;
    static type invalid() { return nullptr; }
    static void close(type value) { ::DeleteDC(value); }
};

template <class T>
struct GdiObjectTraits
{
    using type = T;
    static type invalid() { return nullptr; }
    static void close(type value) { ::DeleteObject(value); }
};

using CUniqueHandle = CUniqueResource<HandleTraits>;
using CUniqueFile = CUniqueResource<FileHandleTraits>;
using CUniqueFind = CUniqueResource<FindHandleTraits>;
using CUniqueKey = CUniqueResource<KeyTraits>;
using CUniqueModule = CUniqueResource<ModuleTraits>;
using CUniqueLocal = CUniqueResource<LocalMemoryTraits>;
// A DC made by CreateCompatibleDC or CreateDC.
using CUniqueMemoryDC = CUniqueResource<MemoryDCTraits>;
using CUniqueBitmap = CUniqueResource<GdiObjectTraits<HBITMAP>>;
using CUniqueFont = CUniqueResource<GdiObjectTraits<HFONT>>;
using CUniqueRegion = CUniqueResource<GdiObjectTraits<HRGN>>;
using CUniqueBrush = CUniqueResource<GdiObjectTraits<HBRUSH>>;

// A DC taken with GetDC (null window: the screen), given back with ReleaseDC.
class CWindowDC
{
public:
    // The window is kept because ReleaseDC needs the same window the DC was taken from.
    explicit CWindowDC(HWND window) : m_window(window), m_dc(::GetDC(window)) {}
    ~CWindowDC()
    {
        if (m_dc)
            ::ReleaseDC(m_window, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// BeginPaint and EndPaint as one pair.
class CPaintScope
{
public:
    explicit CPaintScope(HWND window) : m_window(window), m_dc(::BeginPaint(window, &m_paint)) {}
    ~CPaintScope() { ::EndPaint(m_window, &m_paint); }
    CPaintScope(const CPaintScope&) = delete;
    CPaintScope& operator=(const CPaintScope&) = delete;

    HDC get() const { return m_dc; }

private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

// Selects a GDI object into a DC and selects the previous one back at the end.
class CSelection
{
public:
    // Nothing is selected when dc or object is null. A null or HGDI_ERROR result marks a failed
    // selection, which both the destructor and operator bool skip.
    CSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelection()
    {
        if (m_previous && m_previous != HGDI_ERROR)
            ::SelectObject(m_dc, m_previous);
    }
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    explicit operator bool() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// SaveDC and RestoreDC as one pair.
class CSavedDCState
{
public:
    // SaveDC gives 0 on failure and a positive state number otherwise; only a nonzero state is
    // restored.
    explicit CSavedDCState(HDC dc) : m_dc(dc), m_state(dc ? ::SaveDC(dc) : 0) {}
    ~CSavedDCState()
    {
        if (m_state)
            ::RestoreDC(m_dc, m_state);
    }
    CSavedDCState(const CSavedDCState&) = delete;
    CSavedDCState& operator=(const CSavedDCState&) = delete;

private:
    HDC m_dc;
    int m_state;
};

// Runs a callable when the scope ends.
template <class F>
class CScopeExit
{
public:
    explicit CScopeExit(F f) : m_f(std::move(f)) {}
    // The callable runs on every exit from the scope, including unwinding by an exception.
    ~CScopeExit() { m_f(); }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

private:
    F m_f;
};
