#pragma once

#include <cstdint>
#include <string>

// The CPUID registers the identifiers use.
struct CpuIdRegisters
{
    uint32_t maxLeaf = 0;           // leaf 0 EAX
    char vendor[13] = {};           // leaf 0 EBX, EDX, ECX
    uint32_t signature = 0;         // leaf 1 EAX
    uint32_t features = 0;          // leaf 1 EDX
    uint32_t maxExtendedLeaf = 0;   // leaf 0x80000000 EAX
    char brand[49] = {};            // leaves 0x80000002 to 0x80000004
};

// The processor's identification strings, read once per process.
class CCpuStrings
{
public:
    // "vendor,signature,brand" for the second identifier (at most 127 characters).
    static const std::string& Mid2Text();
    // "vendor:features" for the first identifier.
    static const std::string& MidText();

    static CpuIdRegisters Read();
    static std::string FormatMid2(const CpuIdRegisters& registers);
    static std::string FormatMid(const CpuIdRegisters& registers);
    // The vendor trimmed of spaces, with a known misreading corrected.
    static std::string Vendor(const CpuIdRegisters& registers);
};
