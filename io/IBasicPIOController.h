#pragma once

#include <cstdint>

namespace CVynUSB3 {

// The small fixed I/O block of the reduced camera: lines whose levels are
// read, whose outputs are driven and whose edges the camera latches, and one
// strobe output. Every operation takes the device lock ("Camera not
// connected." on a closed camera); a line number beyond the last line is
// refused (out of range, "pinNumber") before the camera is touched.
class IBasicPIOController {
public:
    virtual ~IBasicPIOController() = default;

    // The level of the line at the last read, which this call makes.
    virtual bool PIOStatusRead(uint8_t pinNumber) = 0;
    // Drives the line's output; written even when the output already has
    // that value.
    virtual void PIOStatusWrite(uint8_t pinNumber, bool value) = 0;
    // Whether an edge was latched since it was last consumed or reset; the
    // query consumes it.
    virtual bool PIORaisingEventOccurred(uint8_t pinNumber) = 0;
    virtual bool PIOFallingEventOccurred(uint8_t pinNumber) = 0;
    // Forgets the line's two edges.
    virtual void PIOEventsReset(uint8_t pinNumber) = 0;
    // Forgets every edge, also those the camera reports at this very call.
    virtual void PIOEventsReset() = 0;
    // As found at the last open; no camera access.
    virtual bool GetStrobeAvailable() = 0;
    // Both raise "Strobe unavailable." without the strobe.
    virtual void SetStrobeEnabled(bool enable) = 0;
    virtual bool GetStrobeEnabled() = 0;
};

} // namespace CVynUSB3
