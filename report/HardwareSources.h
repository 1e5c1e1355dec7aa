#pragma once

#include "report/IHardwareSources.h"

// The real sources: CPUID, the disk and network drivers, the adapter list and NetBIOS.
class CHardwareSources : public IHardwareSources
{
public:
    std::string Mid2Adapter() override;
    std::string Mid2Disk() override;
    std::string Mid2Cpu() override;

    std::string MidCpu() override;
    std::string MidDisk() override;
    std::string MidAdapter() override;

    void Wait(DWORD milliseconds) override;
};
