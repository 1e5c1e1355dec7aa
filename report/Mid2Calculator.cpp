/*
 * Decides the second identifier from the registry cache and the hardware sources. Compute reads
 * the cache and returns a valid value unchanged in a non-elevated process. Otherwise it collects
 * adapter, disk and CPU texts, hashes them with Mid2Hash and compares the digest with the cache. A
 * second collection after 500 ms fills in what the first one missed. A value that is not returned
 * from the cache is written back through StoreCache, which keeps the replaced one under the old
 * name.
 */
#include "report/Mid2Calculator.h"

#include <cstring>

#include "app/Handles.h"
#include "report/Mid2Digest.h"
#include "report/OSVersionCheck.h"

namespace {

const wchar_t kCacheKey[] = L"SOFTWARE\\ComVantor";
const wchar_t kCurrentValue[] = L"m2";
const wchar_t kOldValue[] = L"m2_old";
constexpr DWORD kMaxCacheBytes = 100;
constexpr DWORD kSecondTryDelay = 500;

std::wstring Widen(const std::string& text)
{
    // Each char becomes one wchar_t unchanged, which keeps ASCII hexadecimal text as it is.
    return std::wstring(text.begin(), text.end());
}

void WriteString(HKEY key, const wchar_t* name, const std::string& value)
{
    std::wstring wide = Widen(value);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

Mid2Cache CMid2Calculator::ReadCache(HKEY root)
{
    Mid2Cache cache;
    CUniqueKey key;
    // KEY_WOW64_32KEY makes 32-bit and 64-bit processes read the same cache.
    if (::RegOpenKeyExW(root, kCacheKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS)
        return cache;
    // 100 bytes hold 50 wide characters, enough for 44 and a terminator. A larger value fails the
    // query and counts as no cache.
    wchar_t buffer[kMaxCacheBytes / sizeof(wchar_t)] = {};
    DWORD type = 0;
    DWORD size = kMaxCacheBytes;
    if (::RegQueryValueExW(key.get(), kCurrentValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return cache;
    size_t count = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < count && buffer[length])
        ++length;
    // A value that fills the buffer without a NUL is rejected.
    if (length == count)
        return cache;  // no terminator
    for (size_t i = 0; i < length; ++i)
        cache.value += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
    cache.read = true;
    cache.valid = IsValidMid2(cache.value);
    cache.random = cache.valid && IsRandomMid2(cache.value);
    return cache;
}

void CMid2Calculator::StoreCache(HKEY root, const Mid2Cache& cache, const std::string& value)
{
    CUniqueKey key;
    if (::RegOpenKeyExW(root, kCacheKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.put()) != ERROR_SUCCESS &&
        ::RegCreateKeyExW(root, kCacheKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return;
    // The old copy is written only when a value was read and differs ignoring case, so storing the
    // same identifier again keeps m2_old.
    if (cache.read && _stricmp(cache.value.c_str(), value.c_str()) != 0)
        WriteString(key.get(), kOldValue, cache.value);
    WriteString(key.get(), kCurrentValue, value);
}

bool CMid2Calculator::IsProcessElevated()
{
    // Before major version 6 there is no token elevation, so the process counts as elevated; a
    // failed token query also counts as elevated.
    if (COSVersionCheck::Instance().Version().dwMajorVersion < 6)
        return true;
    CUniqueHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()))
        return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &size))
        return true;
    return elevation.TokenIsElevated != 0;
}

bool CMid2Calculator::Collect(HardwareRecord& record)
{
    bool found = false;
    if (record.adapter.empty()) {
        record.adapter = m_sources.Mid2Adapter();
        if (!record.adapter.empty()) {
            record.source |= kSourceAdapter;
            found = true;
        }
    }
    if (record.disk.empty()) {
        record.disk = m_sources.Mid2Disk();
        if (!record.disk.empty()) {
            record.source |= kSourceDisk;
            found = true;
        }
    }
    if (record.cpu.empty()) {
        record.cpu = m_sources.Mid2Cpu();
        // A CPU text alone does not make the result true, because the digest needs an address or a
        // disk.
        if (!record.cpu.empty())
            record.source |= kSourceCpu;
    }
    return found;
}

std::string CMid2Calculator::Compute(bool elevated)
{
    Mid2Cache cache = ReadCache(m_root);
    // A non-elevated process trusts a valid cache without touching the hardware; an elevated one
    // checks it again.
    if (cache.valid && !elevated)
        return cache.value;

    HardwareRecord record;
    Collect(record);
    bool bothFound = !record.adapter.empty() && !record.disk.empty();
    bool anyFound = !record.adapter.empty() || !record.disk.empty();

    std::string digest;
    bool haveDigest = false;
    if (anyFound && cache.valid) {
        // Reached only when elevated, since a valid cache returned above otherwise. If the digest
        // matches the cache ignoring case, or hashing fails, the cached value wins.
        if (!Mid2Hash(record, digest, elevated) || _stricmp(digest.c_str(), cache.value.c_str()) == 0)
            return cache.value;
        haveDigest = true;
    } else if (!anyFound && cache.random) {
        return cache.value;
    }

    bool foundMore = false;
    // Only while the address or the disk is missing: wait 500 ms and collect again, which fills
    // only the empty fields.
    if (!bothFound) {
        m_sources.Wait(kSecondTryDelay);
        foundMore = Collect(record);
    }
    // Hash again when there is no digest yet, or when the second collection found a new address or
    // disk. For example, a cache mismatch with both already found keeps the first digest.
    if (!haveDigest || (!bothFound && foundMore)) {
        bool hashed = Mid2Hash(record, digest, elevated);
        // If the hardware is still absent and the cache holds a random value, that value is kept
        // instead of a new random one.
        if (!hashed && cache.random)
            return cache.value;
    }
    StoreCache(m_root, cache, digest);
    return digest;
}
