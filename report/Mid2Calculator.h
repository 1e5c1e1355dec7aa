#pragma once

#include <windows.h>

#include <string>

#include "report/IHardwareSources.h"

// The cached second identifier as read from the registry.
struct Mid2Cache
{
    bool read = false;    // a terminated string value of at most 100 bytes was there
    std::string value;
    bool valid = false;   // 44 characters with a matching check
    bool random = false;  // valid and from the random fallback
};

// Computes the second identifier against the cache under "SOFTWARE\ComVantor" of a root key (in
// the 32-bit view), asking the sources only for what the cache cannot answer.
class CMid2Calculator
{
public:
    CMid2Calculator(HKEY root, IHardwareSources& sources) : m_root(root), m_sources(sources) {}

    std::string Compute(bool elevated);

    static Mid2Cache ReadCache(HKEY root);
    // Writes value to "m2", first moving a different cached value to "m2_old". Failures are ignored.
    static void StoreCache(HKEY root, const Mid2Cache& cache, const std::string& value);

    // False only on Vista and later when the token says it is not elevated.
    static bool IsProcessElevated();

private:
    // Collects what the record lacks; true when an address or disk was newly found.
    bool Collect(HardwareRecord& record);

    HKEY m_root;
    IHardwareSources& m_sources;
};
