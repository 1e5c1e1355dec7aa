/*
 * Reads disk serial numbers through device control calls on \\.\PhysicalDriveN and \\.\ScsiN:
 * handles. Mid2DiskText takes the first drive whose storage descriptor marks a fixed local disk.
 * It uses that drive's SMART serial and model, else text from its descriptor. MidDiskSerial runs
 * four methods in turn, each over numbers 0 to 15, and returns the first non-empty serial. Each
 * handle is held in a CUniqueFile local to the helper that opens it.
 */
#include "report/DiskProbe.h"

#include <windows.h>
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Handles.h"
#include "report/AtaIdentify.h"
#include "report/StorageDescriptor.h"

namespace {

// This is how many drive or port numbers each pass tries.
constexpr int kMaxDrives = 16;
// These are the ATA command codes for IDENTIFY DEVICE and IDENTIFY PACKET DEVICE.
constexpr BYTE kIdentifyDevice = 0xEC;
constexpr BYTE kIdentifyPacketDevice = 0xA1;
// The "- 1" drops the one-byte bBuffer placeholder that ends each structure, leaving the header
// sizes 32 and 528.
constexpr DWORD kShortCommandSize = sizeof(SENDCMDINPARAMS) - 1;   // 32
constexpr DWORD kIdentifyOutputSize = sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifySize;  // 528
constexpr DWORD kMid2IdentifyBufferSize = 529;
constexpr DWORD kLongIdentifyBufferSize = 545;
constexpr DWORD kMid2DescriptorSize = 1000;
constexpr DWORD kMidDescriptorSize = 10000;
// The identify data starts at byte 16 of the SMART output.
constexpr size_t kIdentifyDataOffset = offsetof(SENDCMDOUTPARAMS, bBuffer);

CUniqueFile OpenDevice(const wchar_t* format, int number, DWORD access, DWORD share)
{
    wchar_t path[64] = {};
    // The number is inserted into the format, for example 2 gives \\.\PhysicalDrive2.
    std::swprintf(path, 64, format, number);
    return CUniqueFile(::CreateFileW(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

CUniqueFile OpenDrive(int number, DWORD access, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
{
    return OpenDevice(L"\\\\.\\PhysicalDrive%d", number, access, share);
}

bool SmartVersion(HANDLE drive, GETVERSIONINPARAMS& version)
{
    // The structure is zeroed first, so a failed call leaves bIDEDeviceMap at 0.
    version = GETVERSIONINPARAMS();
    DWORD returned = 0;
    // Success also requires that the whole structure was returned.
    return ::DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, &version, sizeof(version), &returned, nullptr) &&
           returned >= sizeof(version);
}

SENDCMDINPARAMS IdentifyCommand(int drive, BYTE command)
{
    SENDCMDINPARAMS in{};
    // The command asks for one sector, which is the 512-byte identify block.
    in.cBufferSize = kIdentifySize;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    // 0xA0 is the drive/head base value; bit 4 is set for odd drive numbers, so drive 3 gives
    // 0xB0.
    in.irDriveRegs.bDriveHeadReg = static_cast<BYTE>(0xA0 | ((drive & 1) << 4));
    in.irDriveRegs.bCommandReg = command;
    in.bDriveNumber = static_cast<BYTE>(drive);
    return in;
}

// SMART_RCV_DRIVE_DATA; the identify block follows the output header.
bool SmartIdentify(HANDLE handle, int drive, BYTE command, DWORD inputSize, DWORD outputSize,
                   std::vector<unsigned char>& output)
{
    SENDCMDINPARAMS in = IdentifyCommand(drive, command);
    // The output is resized and zeroed on every call.
    output.assign(outputSize, 0);
    DWORD returned = 0;
    // Requiring at least 16 + 512 returned bytes means the caller can read the full block.
    return ::DeviceIoControl(handle, SMART_RCV_DRIVE_DATA, &in, inputSize, output.data(), outputSize, &returned,
                             nullptr) &&
           returned >= kIdentifyDataOffset + kIdentifySize;
}

bool QueryDescriptor(HANDLE drive, DWORD size, std::vector<unsigned char>& descriptor)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    descriptor.assign(size, 0);
    DWORD returned = 0;
    if (!::DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), descriptor.data(), size,
                           &returned, nullptr))
        return false;
    // Shrinking to the returned size means the descriptor parsers see only bytes the driver wrote.
    descriptor.resize(returned);
    return true;
}

std::string AtaSerialAndModel(int number)
{
    // SMART calls here use read and write access. The version is only checked for success.
    CUniqueFile drive = OpenDrive(number, GENERIC_READ | GENERIC_WRITE);
    GETVERSIONINPARAMS version;
    std::vector<unsigned char> output;
    if (!drive || !SmartVersion(drive.get(), version) ||
        !SmartIdentify(drive.get(), number, kIdentifyDevice, kShortCommandSize, kMid2IdentifyBufferSize, output))
        return std::string();
    std::string serial, model;
    IdentifySerialAndModel(output.data() + kIdentifyDataOffset, serial, model);
    // With no serial the result is empty even when a model was read; otherwise serial and model
    // are joined with no separator.
    return serial.empty() ? std::string() : serial + model;
}

std::string SerialBySmart(int number, DWORD inputSize, DWORD outputSize, DWORD share, bool useDeviceMap)
{
    CUniqueFile drive = OpenDrive(number, GENERIC_READ | GENERIC_WRITE, share);
    GETVERSIONINPARAMS version;
    if (!drive || !SmartVersion(drive.get(), version))
        return std::string();
    BYTE command = kIdentifyDevice;
    // A device map of 0 gives up. Bit number+4 selects the packet command: for drive 1, a map of
    // 0x20 shifted once gives 0x10.
    if (useDeviceMap) {
        if (version.bIDEDeviceMap == 0)
            return std::string();
        if ((version.bIDEDeviceMap >> number) & 0x10)
            command = kIdentifyPacketDevice;
    }
    std::vector<unsigned char> output;
    if (!SmartIdentify(drive.get(), number, command, inputSize, outputSize, output))
        return std::string();
    return IdentifySerialHighByteFirst(output.data() + kIdentifyDataOffset);
}

std::string SerialByScsiMiniport(int port)
{
    CUniqueFile adapter = OpenDevice(L"\\\\.\\Scsi%d:", port, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!adapter)
        return std::string();
    // Each port is asked about drives 0 and 1 until one gives a serial.
    for (int drive = 0; drive < 2; ++drive) {
        // One buffer holds the SRB header followed by the command; the driver writes its answer
        // back into the same buffer.
        std::vector<unsigned char> buffer(sizeof(SRB_IO_CONTROL) + kIdentifyOutputSize + 1, 0);
        SRB_IO_CONTROL header{};
        header.HeaderLength = sizeof(SRB_IO_CONTROL);
        std::memcpy(header.Signature, "SCSIDISK", 8);
        header.Timeout = 10000;
        header.ControlCode = 0x1B0501;  // identify
        // Length counts only the bytes after the SRB header.
        header.Length = kIdentifyOutputSize + 1;
        std::memcpy(buffer.data(), &header, sizeof(header));
        SENDCMDINPARAMS in = IdentifyCommand(drive, kIdentifyDevice);
        // Only the 32-byte short command is copied after the header.
        std::memcpy(buffer.data() + sizeof(header), &in, kShortCommandSize);
        DWORD returned = 0;
        if (!::DeviceIoControl(adapter.get(), IOCTL_SCSI_MINIPORT, buffer.data(), static_cast<DWORD>(buffer.size()),
                               buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
            returned < sizeof(SRB_IO_CONTROL) + kIdentifyDataOffset + kIdentifySize)
            continue;
        std::string serial = IdentifySerialHighByteFirst(buffer.data() + sizeof(SRB_IO_CONTROL) + kIdentifyDataOffset);
        if (!serial.empty())
            return serial;
    }
    return std::string();
}

std::string SerialByDescriptor(int number)
{
    // Opening with access 0 is enough for the descriptor query.
    CUniqueFile drive = OpenDrive(number, 0);
    std::vector<unsigned char> descriptor;
    if (!drive || !QueryDescriptor(drive.get(), kMidDescriptorSize, descriptor))
        return std::string();
    return DescriptorSerialForMid(descriptor.data(), descriptor.size());
}

}  // namespace

std::string Mid2DiskText(bool swapDescriptorPairs)
{
    for (int number = 0; number < kMaxDrives; ++number) {
        CUniqueFile drive = OpenDrive(number, 0);
        std::vector<unsigned char> descriptor;
        // This pass reads at most 1000 descriptor bytes; SerialByDescriptor reads up to 10000.
        if (!drive || !QueryDescriptor(drive.get(), kMid2DescriptorSize, descriptor) ||
            !IsFixedLocalDisk(descriptor.data(), descriptor.size()))
            continue;
        std::string text = AtaSerialAndModel(number);
        // When SMART gives nothing, the descriptor's own text is used, with byte pairs swapped
        // when the caller asks.
        if (text.empty())
            text = DescriptorDiskText(descriptor.data(), descriptor.size(), swapDescriptorPairs);
        return text;  // the first fixed local disk decides, even without a serial
    }
    return std::string();
}

std::string MidDiskSerial()
{
    // The first three passes share for read and write; the last pass also shares for delete.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    constexpr DWORD kFullShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int number = 0; number < kMaxDrives; ++number) {
        std::string serial = SerialBySmart(number, kShortCommandSize, kMid2IdentifyBufferSize, kShare, true);
        if (!serial.empty())
            return serial;
    }
    for (int port = 0; port < kMaxDrives; ++port) {
        std::string serial = SerialByScsiMiniport(port);
        if (!serial.empty())
            return serial;
    }
    for (int number = 0; number < kMaxDrives; ++number) {
        std::string serial = SerialByDescriptor(number);
        if (!serial.empty())
            return serial;
    }
    // The last pass sends the full SENDCMDINPARAMS size, uses the larger buffer, skips the device
    // map and always sends IDENTIFY DEVICE.
    for (int number = 0; number < kMaxDrives; ++number) {
        std::string serial =
            SerialBySmart(number, sizeof(SENDCMDINPARAMS), kLongIdentifyBufferSize, kFullShare, false);
        if (!serial.empty())
            return serial;
    }
    return std::string();
}
