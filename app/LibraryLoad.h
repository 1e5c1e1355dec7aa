#pragma once

#include <windows.h>

#include <string>

// Loads a library by its full path. What it imports is looked up beside it and in System32,
// never in the program's folder or on PATH.
inline HMODULE LoadLibraryByPath(const std::wstring& fullPath)
{
    return ::LoadLibraryExW(fullPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A function of a system library, loaded from System32 only and kept for the process. For the few
// imports the compiler's headers declare as imported data slots, which late binding cannot serve.
template <typename Function>
Function SystemFunction(const wchar_t* library, const char* name)
{
    HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}
