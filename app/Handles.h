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
    explicit CUniqueResource(pointer value) : m_value(value) {}
    ~CUniqueResource() { reset(); }

    CUniqueResource(CUniqueResource&& other) noexcept : m_value(other.release()) {}
    CUniqueResource& operator=(CUniqueResource&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    CUniqueResource(const CUniqueResource&) = delete;
    CUniqueResource& operator=(const CUniqueResource&) = delete;

    pointer get() const { return m_value; }
    explicit operator bool() const { return m_value != Traits::invalid(); }

    // Out-parameter access: releases what is held first.
    pointer* put()
    {
        reset();
        return &m_value;
    }

    pointer release() { return std::exchange(m_value, Traits::invalid()); }

    void reset(pointer value = Traits::invalid())
    {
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
    static type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(type value) { ::CloseHandle(value); }
};

struct FindHandleTraits
{
    using type = HANDLE;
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

using CUniqueHandle = CUniqueResource<HandleTraits>;
using CUniqueFile = CUniqueResource<FileHandleTraits>;
using CUniqueFind = CUniqueResource<FindHandleTraits>;
using CUniqueKey = CUniqueResource<KeyTraits>;
using CUniqueModule = CUniqueResource<ModuleTraits>;
using CUniqueLocal = CUniqueResource<LocalMemoryTraits>;

// Runs a callable when the scope ends.
template <class F>
class CScopeExit
{
public:
    explicit CScopeExit(F f) : m_f(std::move(f)) {}
    ~CScopeExit() { m_f(); }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

private:
    F m_f;
};
