#pragma once

#include "VynUSB3/Export.h"

namespace VynUSB3 {

enum class UsbBackend {
    // Real cameras when one is attached, else the simulated camera.
    Automatic,
    // Real cameras through libusb.
    Libusb,
    // One simulated camera of the matrix family, in this process; it sends
    // chunk data (frame and line fields) in each mode once enabled.
    Simulated,
    // One simulated two-head camera (VantorMPCamera), its second head on.
    SimulatedTwoHead,
    // One simulated reduced camera (TamoCamera), each of its output lines
    // wired back to its input: writing an output raises the line's edge.
    SimulatedReduced,
};

// Chooses the USB backend that camera objects built from now on use, and
// returns the one chosen (Automatic decides). The simulated camera is
// already plugged in, and announced, when the call returns. Raises
// InvalidOperationException while camera objects exist, and
// NotImplementedException for Libusb in a build without it.
VYNUSB3_API UsbBackend SelectUsbBackend(UsbBackend choice);

// The same, chosen by the environment variable VYNUSB3_BACKEND ("sim",
// "libusb", or "auto" also when unset); ArgumentException for another value.
VYNUSB3_API UsbBackend SelectUsbBackendFromEnvironment();

} // namespace VynUSB3
