#pragma once

#include <windows.h>

#include <string>

#include "report/IHardwareSources.h"

// Computes the first identifier against the cache "mid" under "Software\Vantor2\Rilset" of a
// root key: the value and its check, 64 characters without terminator.
class CMidCalculator
{
public:
    CMidCalculator(HKEY root, IHardwareSources& sources) : m_root(root), m_sources(sources) {}

    // 32 lowercase hexadecimal characters, from a verified cache or from the sources.
    std::string Compute();

    // The first 32 characters of a verified cached value, else empty.
    static std::string ReadCache(HKEY root);
    // Stores mid and its check, first copying an existing value to "mid_old".
    static void StoreCache(HKEY root, const std::string& mid);
    // The cache value for an identifier: the identifier followed by its check.
    static std::string CacheValue(const std::string& mid);

private:
    HKEY m_root;
    IHardwareSources& m_sources;
};
