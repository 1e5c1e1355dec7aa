/*
 * Derives the first identifier and keeps it in the registry with a check: the stored text is the
 * 32-character identifier followed by its MidHash. Compute returns a verified cache; otherwise it
 * hashes the CPU, disk and adapter texts joined together and stores the result. With no hardware
 * text it returns MidHash of a fixed string and stores nothing.
 */
#include "report/MidCalculator.h"

#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "report/Md5.h"

namespace {

const char kCacheKey[] = "Software\\Vantor2\\Rilset";
const char kCurrentValue[] = "mid";
const char kOldValue[] = "mid_old";
constexpr DWORD kMaxCacheBytes = 1024;
constexpr size_t kMidLength = 32;
const char kFailedText[] = "Mid2Failed";

}  // namespace

std::string CMidCalculator::CacheValue(const std::string& mid)
{
    // MidHash gives 32 characters, so a 32-character identifier yields the 64-character cached
    // form.
    return mid + MidHash(mid);
}

std::string CMidCalculator::ReadCache(HKEY root)
{
    char buffer[kMaxCacheBytes + 1] = {};
    DWORD type = 0;
    DWORD size = kMaxCacheBytes;
    // size is capped at 1024 and the buffer has one extra byte, so the terminator written below
    // always fits, even for a value stored without one.
    if (::SHGetValueA(root, kCacheKey, kCurrentValue, &type, buffer, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxCacheBytes)
        return std::string();
    buffer[size] = '\0';
    std::string value(buffer);
    if (value.size() != kMidLength * 2)
        return std::string();
    std::string mid = value.substr(0, kMidLength);
    // The check is compared ignoring case, so an uppercased cache still verifies.
    if (_stricmp(value.c_str() + kMidLength, MidHash(mid).c_str()) != 0)
        return std::string();
    return mid;
}

void CMidCalculator::StoreCache(HKEY root, const std::string& mid)
{
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the size; the second copies the existing value, type included,
    // to mid_old, even when it equals the new one.
    if (::SHGetValueA(root, kCacheKey, kCurrentValue, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<char> old(size + 1, '\0');
        if (::SHGetValueA(root, kCacheKey, kCurrentValue, &type, old.data(), &size) == ERROR_SUCCESS)
            ::SHSetValueA(root, kCacheKey, kOldValue, type, old.data(), size);
    }
    std::string value = CacheValue(mid);
    ::SHSetValueA(root, kCacheKey, kCurrentValue, REG_SZ, value.data(), static_cast<DWORD>(value.size()));
}

std::string CMidCalculator::Compute()
{
    std::string cached = ReadCache(m_root);
    if (!cached.empty())
        return cached;
    std::string text = m_sources.MidCpu() + m_sources.MidDisk() + m_sources.MidAdapter();
    // Nothing is stored here, so a later process tries the sources again.
    if (text.empty())
        return MidHash(kFailedText);
    std::string mid = MidHash(text);
    StoreCache(m_root, mid);
    return mid;
}
