#pragma once

#include <string>

// Serial numbers of the first fixed disk, read from the drivers (drives 0 to 15).

// Serial followed by model for the second identifier; empty when no fixed local disk tells one.
std::string Mid2DiskText(bool swapDescriptorPairs);
// Serial for the first identifier: SMART, SCSI miniport, storage descriptor, SMART again.
std::string MidDiskSerial();
