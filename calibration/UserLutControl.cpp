/*
 * Drives a camera's user lookup tables through two register areas: the peripheral's info and
 * control words, and the list's banks that take the table data. InquireAvailable clears the cached
 * geometry, checks both parts, decodes the info word into entries per channel, channel count and
 * bytes per entry, and reads the control word; later queries and writes work from these cached
 * fields. Stored writes select a table in the control word, then send each channel into bank 8;
 * volatile writes send each channel through its pointer and port in banks 2 and 4. Values are
 * packed by the UserLutPacking helpers, with floats first scaled to integers.
 */
#include "calibration/UserLutControl.h"

#include "calibration/LutCurveFile.h"
#include "calibration/LutCurveSampler.h"
#include "calibration/UserLutPacking.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "device/ChunkedTransfer.h"
#include "device/IMessenger.h"

#include <algorithm>
#include <vector>

namespace CVynUSB3 {

namespace {

namespace LutP = PeripheralRegisters;

// Byte offsets from the peripheral's base address, added in Register.
constexpr uint32_t kUserLutInfo = 0;
constexpr uint32_t kUserLutControlWord = 4;

constexpr uint32_t kUserLutSelectMask = 0xF;
constexpr uint32_t kUserLutVolatileBit = 1u << 12;
// The 4-bit select field reaches tables 0 to 15 only.
constexpr uint32_t kUserLutHighestSelectable = 15;

// List banks passed to GetAddress: stored table data, per-channel write pointer, per-channel data
// port.
constexpr uint8_t kUserLutStoredBank = 8;
constexpr uint8_t kUserLutPointerBank = 2;
constexpr uint8_t kUserLutPortBank = 4;
// A channel's start in the stored bank is a 16-bit offset.
constexpr uint64_t kUserLutOffsetLimit = 0x10000;

// Bit of the device's boot status that WriteChannel tests to refuse stored writes during
// acquisition.
constexpr uint64_t kUserLutAcquiringBit = uint64_t{1} << 62;

} // namespace

UserLutControl::UserLutControl(IMessenger* device)
    : ListControl(device, LutP::List::UserLut, LutP::ListName(LutP::List::UserLut)),
      CustomPeripheral(device, LutP::Index::UserLutParameters, LutP::PeripheralName(LutP::Index::UserLutParameters))
{
}

// Zeroes every cached field; InquireAvailable calls it first, so a camera lacking either part
// keeps no geometry from a previous camera.
void UserLutControl::ClearGeometry() noexcept
{
    lutLength_ = 0;
    channels_ = 0;
    bytesPerEntry_ = 0;
    info_ = 0;
    control_ = 0;
}

void UserLutControl::Refresh()
{
    auto lock = Device().Lock(true);
    InquireAvailable();
}

void UserLutControl::InquireAvailable()
{
    auto lock = Device().Lock(true);
    // Another camera on this object must never be written with the last
    // one's table geometry.
    ClearGeometry();
    // Both parts are inquired, even when the first is absent, so each available_ flag describes
    // this camera.
    ListControl::InquireAvailable();
    CustomPeripheral::InquireAvailable();
    if (!ListControl::available_ || !CustomPeripheral::available_)
        return;
    const uint32_t info = Device().ReadQuadlet(Register(kUserLutInfo));
    // Example: info 0x0400220C gives 1024 entries, (2 + 1) = 3 channels and 2 bytes per entry; the
    // low byte, width 12, stays in info_ for GetLutWidth and the packing helpers.
    lutLength_ = static_cast<uint16_t>(info >> 16);
    channels_ = static_cast<uint8_t>(((info >> 12) & 0xF) + 1);
    bytesPerEntry_ = static_cast<uint8_t>((info >> 8) & 0xF);
    info_ = info;
    // Forced, so that an enabled register cache cannot keep a control word from an earlier camera.
    ReadControlWord(true);
}

bool UserLutControl::GetAvailable()
{
    auto lock = Device().Lock(true);
    return ListControl::available_ && CustomPeripheral::available_;
}

uint32_t UserLutControl::Register(uint32_t offset)
{
    return GetBaseAddress() + offset;
}

void UserLutControl::ReadControlWord(bool force)
{
    // With the register cache on, only a forced read refreshes control_; otherwise the cached word
    // is used, and WriteControlWord keeps it in step.
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        control_ = Device().ReadQuadlet(Register(kUserLutControlWord));
}

void UserLutControl::WriteControlWord(uint32_t value)
{
    Device().WriteQuadlet(Register(kUserLutControlWord), value);
    // Keeps the cache equal to what was written, so a later cached read sees the new selection.
    control_ = value;
}

uint32_t UserLutControl::GetNumberOfLuts()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    ReadControlWord(false);
    // Bits 11..8 hold the count minus one: a control word of 0x300 gives 4.
    return ((control_ >> 8) & 0xF) + 1;
}

uint32_t UserLutControl::GetNumberOfChannels()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return channels_;
}

uint32_t UserLutControl::GetLutLength()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return lutLength_;
}

uint32_t UserLutControl::GetLutWidth()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return info_ & 0xFF;
}

bool UserLutControl::GetVolatileAvailable()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    ReadControlWord(false);
    return (control_ & kUserLutVolatileBit) != 0;
}

bool UserLutControl::LutWritable(uint8_t index)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    if (index > GetNumberOfLuts())
        throw ArgumentOutOfRangeException(L"index");
    ReadControlWord(false);
    // The writable flags count down from bit 31: index 0 is bit 31, index 2 is bit 29.
    return ((control_ >> (31 - index)) & 1u) != 0;
}

void UserLutControl::SelectTable(uint8_t index)
{
    // The count can reach 16, but the 4-bit select field stops at 15, so the bound is the smaller
    // of the two.
    const uint32_t highest = std::min(GetNumberOfLuts(), kUserLutHighestSelectable);
    if (index > highest)
        throw ArgumentOutOfRangeException(
            L"LutIndex",
            StringUtils::Format(L"Invalid value %u: LutIndex must not exceed %u.", index, highest).CStr());
    if (!LutWritable(index))
        throw InvalidOperationException(StringUtils::Format(L"Lut %d not accessible.", index));
    ReadControlWord(false);
    // Only the select bits change; the rest of the word goes back as read. Example: 0x80001305
    // with index 2 becomes 0x80001302.
    WriteControlWord((control_ & ~kUserLutSelectMask) | (index & kUserLutSelectMask));
}

void UserLutControl::EnsureRgb()
{
    if (channels_ != 3)
        throw InvalidOperationException(L"RGB lut unavailable.");
}

void UserLutControl::EnsureVolatile()
{
    if (!GetVolatileAvailable())
        throw InvalidOperationException(L"Volatile write not available on this device.");
}

void UserLutControl::WriteChannel(uint32_t channel, const uint32_t* values, size_t count, bool stored)
{
    // Only stored writes check acquisition; volatile writes pass stored false and skip this.
    if (stored && (Device().GetBootStatus() & kUserLutAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot write LUTs during acquisition.");
    if (values == nullptr && count != 0)
        throw ArgumentException(L"Array");
    // The array must hold exactly one value per table entry.
    if (count != lutLength_)
        throw ArgumentException(L"Array", StringUtils::Format(L"Array length must be %d.", lutLength_).CStr());
    // Packing raises before any byte is sent, so a bad value leaves this channel untouched, though
    // earlier channels stay written.
    const std::vector<uint8_t> bytes = PackUserLutChannel(values, count, bytesPerEntry_, info_ & 0xFF);
    if (stored) {
        // Example: channel 2 of a 1024-entry, 2-byte table starts at 2 × 1024 × 2 = 4096. The
        // product is taken in 64 bits, so it stays exact for the check below.
        const uint64_t offset = uint64_t{channel} * lutLength_ * bytesPerEntry_;
        // The offset is 16 bits: a channel beyond it would land on channel 0.
        if (offset >= kUserLutOffsetLimit)
            throw InvalidOperationException(
                StringUtils::Format(L"LUT channel %u lies beyond the camera's table area.", channel));
        // The stored channel is sent with advancing chunk addresses, while the volatile one below
        // uses a fixed address: a range of memory here, a single data port there.
        DeviceWriteChunked(Device(), GetAddress(static_cast<uint16_t>(offset), kUserLutStoredBank), bytes.data(),
                           bytes.size(), ChunkAddressing::Advancing);
    } else {
        // Pointer and port slots are one quadlet per channel: channel 2 uses slot 8.
        const auto slot = static_cast<uint16_t>(4 * channel);
        // The write pointer is zeroed first, so the port data starts at the working table's first
        // entry.
        Device().WriteQuadlet(GetAddress(slot, kUserLutPointerBank), 0);
        DeviceWriteChunked(Device(), GetAddress(slot, kUserLutPortBank), bytes.data(), bytes.size(),
                           ChunkAddressing::Fixed);
    }
}

void UserLutControl::WriteFloatChannel(uint32_t channel, const float* values, size_t count, bool stored)
{
    if (values == nullptr && count != 0)
        throw ArgumentException(L"Array");
    // Converted with the cached width. A float out of range is reported before a wrong length,
    // which only WriteChannel checks.
    const std::vector<uint32_t> converted = UserLutValuesOfFloats(values, count, info_ & 0xFF);
    WriteChannel(channel, converted.data(), converted.size(), stored);
}

void UserLutControl::Write(uint8_t index, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                           size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    EnsureRgb();
    SelectTable(index);
    const uint32_t* channels[] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c)
        WriteChannel(c, channels[c], count, true);
}

void UserLutControl::Write(uint8_t index, const uint32_t* values, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    SelectTable(index);
    // The same array goes to each of the channels_ channels.
    for (uint32_t c = 0; c < channels_; ++c)
        WriteChannel(c, values, count, true);
}

void UserLutControl::Write(uint8_t index, const float* red, const float* green, const float* blue, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    EnsureRgb();
    SelectTable(index);
    const float* channels[] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c)
        WriteFloatChannel(c, channels[c], count, true);
}

void UserLutControl::Write(uint8_t index, const float* values, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    SelectTable(index);
    for (uint32_t c = 0; c < channels_; ++c)
        WriteFloatChannel(c, values, count, true);
}

void UserLutControl::Write(uint8_t index, const wchar_t* path)
{
    // The file is read before the camera is held.
    const std::vector<LutCurve> curves = LoadLutCurveFile(LutCurveFilePath(path));
    // Raised before the device lock is taken.
    if (curves.empty())
        throw Exception(L"Unable to parse input file.");
    auto lock = Device().Lock(true);
    // Also checks availability, so a missing part raises before any table is selected.
    const uint32_t channels = GetNumberOfChannels();
    if (curves.size() != channels)
        throw Exception(StringUtils::Format(
            L"Incorrect number of channels. Camera expects %u channels, but lut file has %u channels.", channels,
            static_cast<uint32_t>(curves.size()))
                            .CStr());
    SelectTable(index);
    for (uint32_t c = 0; c < curves.size(); ++c) {
        // A curve that yields no samples is skipped, which leaves that channel of the selected
        // table as it was.
        const std::vector<float> samples = SampleLutCurve(lutLength_, curves[c]);
        if (!samples.empty())
            WriteFloatChannel(c, samples.data(), samples.size(), true);
    }
}

void UserLutControl::VolatileWrite(const uint32_t* red, const uint32_t* green, const uint32_t* blue, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    // No table is selected: volatile data goes to the working table through each channel's port.
    EnsureVolatile();
    EnsureRgb();
    const uint32_t* channels[] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c)
        WriteChannel(c, channels[c], count, false);
}

void UserLutControl::VolatileWrite(const uint32_t* values, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    EnsureVolatile();
    for (uint32_t c = 0; c < channels_; ++c)
        WriteChannel(c, values, count, false);
}

void UserLutControl::VolatileWrite(const float* red, const float* green, const float* blue, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    EnsureVolatile();
    EnsureRgb();
    const float* channels[] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c)
        WriteFloatChannel(c, channels[c], count, false);
}

void UserLutControl::VolatileWrite(const float* values, size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    EnsureVolatile();
    for (uint32_t c = 0; c < channels_; ++c)
        WriteFloatChannel(c, values, count, false);
}

} // namespace CVynUSB3
