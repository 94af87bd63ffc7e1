#include "calibration/FlashFeatureControl.h"

#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kFlashRecordOffset = 4;
constexpr uint32_t kFlashRecordWords = 4;
// The largest low nibble whose id may carry bit 4 in bit 20 (ids 16 and 17).
constexpr uint32_t kHighBitNibbleMax = 1;

} // namespace

FlashFeatureControl::FlashFeatureControl(IMessenger* device)
    : CustomPeripheral(device, kPeripheralIndex, String(L"FlashFeature"))
{
}

void FlashFeatureControl::Refresh()
{
    InquireAvailable();
    recordValid_ = false;
    if (!available_)
        return;
    const uint32_t info = device_->ReadQuadlet(GetBaseAddress());
    if ((info >> 24) != 0) {
        available_ = false;
        return;
    }
    infoLow_ = static_cast<uint8_t>(info & 0xFF);
}

void FlashFeatureControl::ReadRecord()
{
    EnsureAvailable();
    const Array<uint32_t> words = device_->ReadBlock<uint32_t>(GetBaseAddress() + kFlashRecordOffset, kFlashRecordWords);
    for (size_t i = 0; i < kFlashRecordWords; ++i)
        record_[i] = words[i];
    recordValid_ = (record_[0] & kTagMask) == kValidTag;
}

void FlashFeatureControl::WriteRecord()
{
    EnsureAvailable();
    record_[0] = kWrittenTag;
    Array<uint32_t> words(kFlashRecordWords);
    for (size_t i = 0; i < kFlashRecordWords; ++i)
        words[i] = record_[i];
    device_->WriteBlock(GetBaseAddress() + kFlashRecordOffset, words);
}

uint32_t FlashFeatureControl::Field(size_t word, uint32_t shift, uint32_t width) const noexcept
{
    return (record_[word] >> shift) & ((1u << width) - 1);
}

void FlashFeatureControl::SetField(size_t word, uint32_t shift, uint32_t width, uint32_t value) noexcept
{
    const uint32_t mask = ((1u << width) - 1) << shift;
    record_[word] = (record_[word] & ~mask) | ((value << shift) & mask);
}

bool FlashFeatureControl::GetUseBulkEndPoint() const noexcept { return Field(1, 31, 1) != 0; }
void FlashFeatureControl::SetUseBulkEndPoint(bool value) noexcept { SetField(1, 31, 1, value ? 1 : 0); }
bool FlashFeatureControl::GetDisableIdleStates() const noexcept { return Field(1, 30, 1) != 0; }
void FlashFeatureControl::SetDisableIdleStates(bool value) noexcept { SetField(1, 30, 1, value ? 1 : 0); }
uint8_t FlashFeatureControl::GetXferPeriods() const noexcept { return static_cast<uint8_t>(Field(1, 8, 8)); }
void FlashFeatureControl::SetXferPeriods(uint32_t value) noexcept { SetField(1, 8, 8, value); }
uint8_t FlashFeatureControl::GetXferRequests() const noexcept { return static_cast<uint8_t>(Field(1, 0, 8)); }
void FlashFeatureControl::SetXferRequests(uint32_t value) noexcept { SetField(1, 0, 8, value); }
uint32_t FlashFeatureControl::GetFlip() const noexcept { return Field(3, 28, 4); }
void FlashFeatureControl::SetFlip(uint32_t id) noexcept { SetField(3, 28, 4, id); }
uint32_t FlashFeatureControl::GetRotate() const noexcept { return Field(3, 24, 4); }
void FlashFeatureControl::SetRotate(uint32_t id) noexcept { SetField(3, 24, 4, id); }
bool FlashFeatureControl::GetAutoBitmapColorCoding() const noexcept { return Field(3, 23, 1) != 0; }
void FlashFeatureControl::SetAutoBitmapColorCoding(bool value) noexcept { SetField(3, 23, 1, value ? 1 : 0); }

// Bit 20 means bit 4 of the id only beside a low nibble of 0 or 1 (ids 16 and
// 17); with any other nibble it belongs to whoever else wrote the record.
uint32_t FlashFeatureControl::GetBitmapColorCoding() const noexcept
{
    const uint32_t low = Field(3, 16, 4);
    if (low <= kHighBitNibbleMax && Field(3, 20, 1) != 0)
        return low | 16u;
    return low;
}

// Bit 20 is written only where the reader needs it: set for ids 16 and 17,
// clear for ids 0 and 1; beside any other nibble it stays as the copy holds it.
void FlashFeatureControl::SetBitmapColorCoding(uint32_t id) noexcept
{
    SetField(3, 16, 4, id);
    if ((id & 15u) <= kHighBitNibbleMax)
        SetField(3, 20, 1, id >> 4);
}

} // namespace CVynUSB3
