/*
 * Routes each CHardwareSources accessor to its probe: adapter addresses, disk text and CPU strings
 * for the two identifiers. It also provides a plain wait.
 */
#include "report/HardwareSources.h"

#include "report/AdapterProbe.h"
#include "report/CpuStrings.h"
#include "report/DiskProbe.h"
#include "report/OSVersionCheck.h"

namespace {

constexpr DWORD kWindows7 = 61;

}  // namespace

std::string CHardwareSources::Mid2Adapter()
{
    return Mid2AdapterAddress();
}

std::string CHardwareSources::Mid2Disk()
{
    // Descriptor byte pairs are swapped when the version number is at most kWindows7's 61.
    return Mid2DiskText(COSVersionCheck::Instance().Number() <= kWindows7);
}

std::string CHardwareSources::Mid2Cpu()
{
    return CCpuStrings::Mid2Text();
}

std::string CHardwareSources::MidCpu()
{
    return CCpuStrings::MidText();
}

std::string CHardwareSources::MidDisk()
{
    return MidDiskSerial();
}

std::string CHardwareSources::MidAdapter()
{
    return MidAdapterAddress();
}

// The calling thread is blocked for the given time through Sleep.
void CHardwareSources::Wait(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}
