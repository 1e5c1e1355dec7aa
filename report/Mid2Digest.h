#pragma once

#include <string>

#include "report/IHardwareSources.h"

constexpr size_t kMid2Length = 44;

// The second identifier from a record: the SHA-1 of the address, disk and CPU texts when an
// address or disk is known, else "ffffffff" and a new GUID (source 0x10), else forty zeros.
// Outside an elevated process a non-random value starts with "eeeeeeee". The source byte and the
// CRC-8 of the first 42 characters follow. True when the hardware digest was used.
bool Mid2Hash(const HardwareRecord& record, std::string& result, bool elevated);

// 44 characters whose last two, read as hexadecimal, are the CRC-8 of the first 42.
bool IsValidMid2(const std::string& value);
// Starts with "ffffffff", in any case.
bool IsRandomMid2(const std::string& value);
