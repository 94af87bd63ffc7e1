#pragma once

#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The base of every user of a list area: a large window for bulk data
// addressed by list number, bank and offset. Presence: the camera's list bit
// (bit 0 of 0xF0F00408) gates the list presence word.
//
// The area's base address is read on first use after each refresh.
class ListControl {
public:
    // Reads nothing; the list reports not available until refreshed.
    ListControl(IMessenger* device, uint32_t listNumber, const String& name);
    ListControl(const ListControl&) = delete;
    ListControl& operator=(const ListControl&) = delete;
    virtual ~ListControl() = default;

    // Takes no lock of its own (callers hold the device lock).
    virtual void InquireAvailable();
    // base + ((list AND 31) << 24 | (bank AND 15) << 20 | offset), the base
    // being 4 × the list-base register (32 bits, no OR).
    virtual uint32_t GetAddress(uint16_t offset, uint8_t bank);
    // Under the device lock.
    bool GetAvailable();

    const String& GetName() const noexcept { return name_; }
    uint32_t GetListNumber() const noexcept { return listNumber_; }

protected:
    IMessenger* device_;
    String name_;
    uint32_t listNumber_;
    bool available_ = false;
    uint32_t baseAddress_ = 0; // 0: not read since the last refresh
};

} // namespace CVynUSB3
