#pragma once

#include "io/IBasicPIOController.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The reduced camera's basic I/O block (0xF0F01004 to 0xF0F01108). The host
// keeps the edge flags of every status read until a query consumes them or
// a reset clears them, so that an edge reported by any read is not lost;
// the level bits always show the last read. The flags and the strobe word
// are guarded by the device lock and outlive a close and reopen.
class BasicPIOController : public virtual IBasicPIOController {
public:
    // Reads nothing. More than 8 lines are refused (out of range,
    // "numOfPins"): the status word has edge flags for 8 lines only.
    BasicPIOController(IMessenger* device, size_t numOfPins);
    BasicPIOController(const BasicPIOController&) = delete;
    BasicPIOController& operator=(const BasicPIOController&) = delete;
    ~BasicPIOController() override = default;

    bool PIOStatusRead(uint8_t pinNumber) override;
    void PIOStatusWrite(uint8_t pinNumber, bool value) override;
    bool PIORaisingEventOccurred(uint8_t pinNumber) override;
    bool PIOFallingEventOccurred(uint8_t pinNumber) override;
    void PIOEventsReset(uint8_t pinNumber) override;
    void PIOEventsReset() override;
    bool GetStrobeAvailable() override;
    void SetStrobeEnabled(bool enable) override;
    bool GetStrobeEnabled() override;

    // At each open: whether the camera has the strobe (bit 6 of 0xF0F00408,
    // then bit 0 of 0xF0F01004) and its control word. A camera without the
    // strobe block has no strobe, whatever the last camera had.
    void Refresh();

    size_t GetNumOfPins() const noexcept { return numOfPins_; }

private:
    void CheckPin(uint8_t pinNumber) const;
    // Keeps the edge flags, takes the register's flags and levels.
    void UpdateStatus();
    bool ConsumeFlag(uint32_t bit);
    void EnsureStrobe() const;
    void ReadStrobeUnlessCached();

    IMessenger* device_;
    uint32_t status_ = 0;
    size_t numOfPins_;
    bool strobeAvailable_ = false;
    uint32_t strobe_ = 0;
};

} // namespace CVynUSB3
