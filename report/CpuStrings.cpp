/*
 * Reads processor identification through CPUID and formats it into two text identifiers. Read
 * fills CpuIdRegisters with the leaf 0 vendor and highest leaf. It adds the leaf 1 signature and
 * feature bits when leaf 1 exists, and the 48-byte brand when the extended leaves reach
 * 0x80000004. FormatMid2 and FormatMid turn those registers into text. Mid2Text and MidText keep
 * their result in a function-local static, so each runs CPUID only on its first call.
 */
#include "report/CpuStrings.h"

#include <cpuid.h>

#include <cstdio>
#include <cstring>

namespace {

// Longer text is cut by snprintf to 127 characters plus the terminator.
constexpr size_t kMaxMid2Text = 127;

// Only the space character is trimmed; tabs and other whitespace stay.
std::string TrimSpaces(const char* text)
{
    std::string value(text);
    size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    size_t last = value.find_last_not_of(' ');
    return value.substr(first, last - first + 1);
}

void Store(char* target, uint32_t value)
{
    // Copying the register's bytes in memory order lays out the characters the way CPUID returns
    // them on little-endian x86.
    std::memcpy(target, &value, sizeof(value));
}

}  // namespace

CpuIdRegisters CCpuStrings::Read()
{
    CpuIdRegisters registers;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    registers.maxLeaf = eax;
    // The vendor text is stored in EBX, EDX, ECX order; vendor[12] stays zero as its terminator.
    Store(registers.vendor, ebx);
    Store(registers.vendor + 4, edx);
    Store(registers.vendor + 8, ecx);
    // When maxLeaf is 0, signature and features keep their zero defaults.
    if (registers.maxLeaf != 0) {
        __cpuid(1, eax, ebx, ecx, edx);
        registers.signature = eax;
        registers.features = edx;
    }
    __cpuid(0x80000000, eax, ebx, ecx, edx);
    registers.maxExtendedLeaf = eax;
    if (registers.maxExtendedLeaf >= 0x80000004) {
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __cpuid(0x80000002 + leaf, eax, ebx, ecx, edx);
            Store(registers.brand + leaf * 16, eax);
            Store(registers.brand + leaf * 16 + 4, ebx);
            Store(registers.brand + leaf * 16 + 8, ecx);
            Store(registers.brand + leaf * 16 + 12, edx);
        }
    }
    return registers;
}

std::string CCpuStrings::Vendor(const CpuIdRegisters& registers)
{
    char vendor[13] = {};
    // Twelve bytes go into a 13-byte zeroed buffer, so the text is always terminated.
    std::memcpy(vendor, registers.vendor, 12);
    std::string text = TrimSpaces(vendor);
    if (text == "GenuineIotel")
        text = "GenuineIntel";
    return text;
}

std::string CCpuStrings::FormatMid2(const CpuIdRegisters& registers)
{
    char brand[49] = {};
    // Without the extended leaves the brand stays empty, giving text such as "vendor,0,".
    if (registers.maxExtendedLeaf >= 0x80000004)
        std::memcpy(brand, registers.brand, 48);
    char text[kMaxMid2Text + 1] = {};
    std::snprintf(text, sizeof(text), "%s,%x,%s", Vendor(registers).c_str(),
                  registers.maxLeaf != 0 ? registers.signature : 0u, TrimSpaces(brand).c_str());
    return text;
}

std::string CCpuStrings::FormatMid(const CpuIdRegisters& registers)
{
    char text[64] = {};
    // %08x pads the features to eight digits: 0x1234 gives "vendor:00001234".
    std::snprintf(text, sizeof(text), "%s:%08x", Vendor(registers).c_str(),
                  registers.maxLeaf != 0 ? registers.features : 0u);
    return text;
}

const std::string& CCpuStrings::Mid2Text()
{
    static const std::string text = FormatMid2(Read());
    return text;
}

const std::string& CCpuStrings::MidText()
{
    static const std::string text = FormatMid(Read());
    return text;
}
