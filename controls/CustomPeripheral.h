#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The base of every control over a custom peripheral: a 128-byte register
// block found through the peripheral directory. Presence is a two-level
// test: the camera's peripheral bit (bit 3 of 0xF0F00408) gates its
// peripheral presence word, which is not read without it.
//
// The block's base address is read on first use after each refresh, so the
// same object follows another camera model when it is opened.
class CustomPeripheral : public virtual ICustomPeripheral {
public:
    // Reads nothing; the peripheral reports not available until refreshed.
    CustomPeripheral(IMessenger* device, uint32_t index, const String& name);
    CustomPeripheral(const CustomPeripheral&) = delete;
    CustomPeripheral& operator=(const CustomPeripheral&) = delete;
    ~CustomPeripheral() override = default;

    // Sets the available flag from the camera; takes no lock of its own
    // (callers hold the device lock). Derived controls read their block
    // after this base step when it found the peripheral.
    virtual void InquireAvailable();
    // Raises name + " control not available." when GetAvailable is false.
    virtual void EnsureAvailable();
    // Under the device lock (closed camera: "Camera not connected.").
    bool GetAvailable() override;

    // The peripheral's block: (directory OR 0xFC3C0000) × 4 + 128 × index.
    uint32_t GetBaseAddress();

    const String& GetName() const noexcept { return name_; }
    uint32_t GetIndex() const noexcept { return index_; }

protected:
    IMessenger* device_;
    String name_;
    uint32_t index_;
    uint32_t baseAddress_ = 0; // 0: not read since the last refresh
    bool available_ = false;
};

} // namespace CVynUSB3
