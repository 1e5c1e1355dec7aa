#pragma once

#include <cstddef>
#include <string>

// Reading a STORAGE_DEVICE_DESCRIPTOR as IOCTL_STORAGE_QUERY_PROPERTY returns it. Every string
// offset is checked against the descriptor's size and the bytes returned.

// False for removable media and for SCSI, 1394, USB, SAS and virtual buses.
bool IsFixedLocalDisk(const unsigned char* descriptor, size_t returned);

// Serial followed by vendor and product for the second identifier; empty without a serial or
// when an offset lies outside the descriptor. A serial of 40 hexadecimal digits is decoded,
// and in ATA byte order when swapPairs is set (Windows 7 and earlier).
std::string DescriptorDiskText(const unsigned char* descriptor, size_t returned, bool swapPairs);

// Serial for the first identifier: hexadecimal pairs while they decode to printable characters
// (a space counts as 0), else the printable text, byte pairs swapped, trailing spaces removed.
std::string DescriptorSerialForMid(const unsigned char* descriptor, size_t returned);

// The 40-hexadecimal-digit rule alone: 20 characters, or empty when text is anything else.
std::string DecodeHexSerial(const std::string& text);
