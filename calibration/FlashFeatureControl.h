#pragma once

#include "controls/CustomPeripheral.h"

#include <array>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The 16-byte settings record the camera keeps in its "FlashFeature" block
// (custom peripheral 16), which travels with a user set. Block layout:
// +0 info (31..24 version, only 0; 7..0 kept), then the record:
// +4  word 0: tag (31..8, 0xABCD00 when valid; written as 0xABCD0004)
// +8  word 1: UseBulkEndPoint (31), DisableIdleStates (30), XferPeriods
//             (15..8), XferRequests (7..0)
// +12 word 2: ImageTimeout in ms
// +16 word 3: Flip (31..28), Rotate (27..24), AutoBitmapColorCoding (23),
//             bit 4 of the BitmapColorCoding id (20), its bits 3..0 (19..16)
//
// The colour-coding field is four bits wide; ids 16 and 17 keep their bit 4
// in bit 20. Bits 22..20 are not otherwise ours: another writer may set them,
// so bit 20 counts only beside a low nibble of 0 or 1 and is written only
// there; a record of an older writer reads as it always did.
//
// The field accessors work on the host copy only; bits no field covers keep
// what the copy holds (zero, or the last record read). The callers hold the
// device lock.
class FlashFeatureControl : public CustomPeripheral {
public:
    static constexpr uint32_t kPeripheralIndex = 16;
    static constexpr uint32_t kTagMask = 0xFFFFFF00;
    static constexpr uint32_t kValidTag = 0xABCD0000;
    static constexpr uint32_t kWrittenTag = 0xABCD0004;

    // Reads nothing; the record's words start at zero.
    explicit FlashFeatureControl(IMessenger* device);

    // Presence, then the version test (a version other than 0 counts as
    // absent); the record counts as not valid until it is read again.
    void Refresh();
    // One block read of the record; raises "FlashFeature control not
    // available." without the peripheral.
    void ReadRecord();
    // Writes word 0 as the valid tag, then the four words in one block.
    void WriteRecord();
    bool IsRecordValid() const noexcept { return recordValid_; }
    const std::array<uint32_t, 4>& GetRecord() const noexcept { return record_; }
    uint8_t GetInfoLow() const noexcept { return infoLow_; }

    bool GetUseBulkEndPoint() const noexcept;
    void SetUseBulkEndPoint(bool value) noexcept;
    bool GetDisableIdleStates() const noexcept;
    void SetDisableIdleStates(bool value) noexcept;
    uint8_t GetXferPeriods() const noexcept;
    void SetXferPeriods(uint32_t value) noexcept;
    uint8_t GetXferRequests() const noexcept;
    void SetXferRequests(uint32_t value) noexcept;
    uint32_t GetImageTimeout() const noexcept { return record_[2]; }
    void SetImageTimeout(uint32_t value) noexcept { record_[2] = value; }
    uint32_t GetFlip() const noexcept;
    void SetFlip(uint32_t id) noexcept;
    uint32_t GetRotate() const noexcept;
    void SetRotate(uint32_t id) noexcept;
    bool GetAutoBitmapColorCoding() const noexcept;
    void SetAutoBitmapColorCoding(bool value) noexcept;
    // The colour-coding id: bits 19..16, plus 16 when they are 0 or 1 and bit
    // 20 is set.
    uint32_t GetBitmapColorCoding() const noexcept;
    void SetBitmapColorCoding(uint32_t id) noexcept;

private:
    uint32_t Field(size_t word, uint32_t shift, uint32_t width) const noexcept;
    void SetField(size_t word, uint32_t shift, uint32_t width, uint32_t value) noexcept;

    uint8_t infoLow_ = 0;
    bool recordValid_ = false;
    std::array<uint32_t, 4> record_{};
};

} // namespace CVynUSB3
