#pragma once

#include <windows.h>

#include <string>

// Source bits of the second identifier.
constexpr unsigned char kSourceAdapter = 0x01;
constexpr unsigned char kSourceDisk = 0x02;
constexpr unsigned char kSourceCpu = 0x08;
constexpr unsigned char kSourceRandom = 0x10;
constexpr unsigned char kSourceDigest = 0x20;

// What the second identifier is computed from.
struct HardwareRecord
{
    std::string adapter;
    std::string disk;
    std::string cpu;
    unsigned char source = 0;
};

// The machine's identification sources; each returns an empty string when it finds nothing.
class IHardwareSources
{
public:
    virtual ~IHardwareSources() = default;

    virtual std::string Mid2Adapter() = 0;
    virtual std::string Mid2Disk() = 0;
    virtual std::string Mid2Cpu() = 0;

    virtual std::string MidCpu() = 0;
    virtual std::string MidDisk() = 0;
    virtual std::string MidAdapter() = 0;

    virtual void Wait(DWORD milliseconds) = 0;
};
