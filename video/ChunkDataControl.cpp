/*
 * Drives the chunk-data peripheral's register block through the messenger. InquireAvailable reads
 * and caches the inquiry word, the offered fields and the exponent list; the other getters read
 * that cache, so it must run first. The time-stamp control word is cached separately and re-read
 * according to the register-cache option. The exponent is decoded from and encoded into bits
 * 19..16 of that word. ToXml and FromXml save and restore the exponent.
 */
#include "video/ChunkDataControl.h"

#include "controls/OfferedValues.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "video/ChunkDataFields.h"

#include <bit>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kInquiry = 0x00;
constexpr uint32_t kOfferedFields = 0x04;
constexpr uint32_t kRawStreamSize = 0x18;
constexpr uint32_t kTimeStampControl = 0x1C;
constexpr uint32_t kTimeStamp = 0x20;

constexpr uint32_t kTimeStampReadable = 1u << 15;
constexpr uint32_t kExponentSettable = 1u << 14;
constexpr uint32_t kBytesPerFieldShift = 10;
constexpr uint32_t kLineGroupingShift = 24;
constexpr uint32_t kExponentShift = 16;
constexpr uint32_t kExponentBits = 0xFu << kExponentShift;
// A stored code c means exponent c - 9: code 6 is -3, and bit b of the offer mask offers b - 9.
constexpr int16_t kExponentBias = 9;
constexpr int16_t kFixedExponent = -3;

constexpr const wchar_t* kExponentElement = L"TimeStampExponent";

} // namespace

ChunkDataControl::ChunkDataControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::ChunkData,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::ChunkData))
{
}

bool ChunkDataControl::ExponentSettable() const noexcept
{
    return (inquiry_ & kExponentSettable) != 0;
}

void ChunkDataControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    // Without the peripheral, the cached state is reset so the inquiry-based getters give zero or
    // empty.
    if (!available_) {
        inquiry_ = 0;
        fields_ = Array<ChunkDataField>();
        exponents_ = Array<int16_t>();
        return;
    }
    inquiry_ = device_->ReadQuadlet(GetBaseAddress() + kInquiry);
    // One 8-byte block: a little-endian 64-bit mask, +0x04 holding bits 31..0.
    uint8_t bytes[8] = {};
    device_->ReadBlock(bytes, GetBaseAddress() + kOfferedFields, sizeof bytes);
    uint64_t offered = 0;
    for (size_t i = 0; i < sizeof bytes; ++i)
        offered |= uint64_t{bytes[i]} << (8 * i);
    fields_ = ChunkDataMaskToFields(offered);
    // The fixed list stays when the exponent cannot be set.
    exponents_ = Array<int16_t>{kFixedExponent};

    if (ExponentSettable()) {
        // Forced, because the cached word may predate this inquiry.
        Refresh(true);
        const uint32_t offeredBits = timeStampControl_ & 0xFFFFu;
        // For offered bits 0x0060 (bits 5 and 6), the list is [-4, -3], in ascending order.
        Array<int16_t> exponents(static_cast<size_t>(std::popcount(offeredBits)));
        size_t next = 0;
        for (int16_t bit = 0; bit < 16; ++bit)
            if (((offeredBits >> bit) & 1u) != 0)
                exponents[next++] = static_cast<int16_t>(bit - kExponentBias);
        exponents_ = std::move(exponents);
    }
    // A camera that offers no exponent has nothing to choose from: its own
    // stays, and the open goes on.
    if (exponents_.Count() != 0 && !IsOffered(exponents_, GetTimeStampExponent()))
        SetTimeStampExponent(exponents_[0]);
}

Array<int16_t> ChunkDataControl::GetAvailableTimeStampExponents()
{
    auto lock = device_->Lock(true);
    return exponents_;
}

int16_t ChunkDataControl::GetTimeStampExponent()
{
    auto lock = device_->Lock(true);
    if (!ExponentSettable())
        return kFixedExponent;
    Refresh(false);
    // A control word of 0x00060000 gives code 6, which is exponent -3.
    return static_cast<int16_t>(static_cast<int16_t>((timeStampControl_ & kExponentBits) >> kExponentShift) -
                                kExponentBias);
}

void ChunkDataControl::SetTimeStampExponent(int16_t exponent)
{
    auto lock = device_->Lock(true);
    // Reads the control word (as the cache allows) when the exponent is settable.
    if (!IsOfferedOrHeld(exponents_, exponent, GetTimeStampExponent()))
        throw ArgumentException(kExponentElement);
    if (!ExponentSettable())
        return;
    // For -3 the code is 6, placed in bits 19..16 while the other bits of the cached word stay. An
    // unchanged word skips the write.
    const uint32_t code = static_cast<uint32_t>(exponent + kExponentBias) & 0xFu;
    const uint32_t word = (timeStampControl_ & ~kExponentBits) | code << kExponentShift;
    if (word == timeStampControl_)
        return;
    device_->WriteQuadlet(GetBaseAddress() + kTimeStampControl, word);
    timeStampControl_ = word;
}

bool ChunkDataControl::GetTimeStampReadable()
{
    auto lock = device_->Lock(true);
    return (inquiry_ & kTimeStampReadable) != 0;
}

uint16_t ChunkDataControl::GetTimeStamp()
{
    auto lock = device_->Lock(true);
    if (!GetTimeStampReadable())
        throw InvalidOperationException(L"TimeStampRead not available.");
    return static_cast<uint16_t>(device_->ReadQuadlet(GetBaseAddress() + kTimeStamp) & 0xFFFFu);
}

bool ChunkDataControl::GetLineGroupingSupported()
{
    auto lock = device_->Lock(true);
    // Any nonzero bit in 31..24 counts as support.
    return (inquiry_ >> kLineGroupingShift) != 0;
}

void ChunkDataControl::Refresh(bool force)
{
    auto lock = device_->Lock(true);
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        timeStampControl_ = device_->ReadQuadlet(GetBaseAddress() + kTimeStampControl);
}

Array<ChunkDataField> ChunkDataControl::GetAvailableFields()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return fields_;
}

uint32_t ChunkDataControl::GetBytesPerField()
{
    auto lock = device_->Lock(true);
    return (inquiry_ >> kBytesPerFieldShift) & 0xFu;
}

ChunkSizes ChunkDataControl::GetChunkSizes(uint64_t mask, uint64_t lines)
{
    auto lock = device_->Lock(true);
    // Without the peripheral there is no block to read the raw size from.
    const uint32_t rawSize =
        (mask & kRawStreamBit) != 0 && available_ ? device_->ReadQuadlet(GetBaseAddress() + kRawStreamSize) : 0;
    return ComputeChunkSizes(mask, lines, GetBytesPerField(), rawSize);
}

void ChunkDataControl::ToXml(List<Xml::XmlNode>& children)
{
    Xml::XmlNode::AddChild(children, kExponentElement).text = Xml::ToText(static_cast<int>(GetTimeStampExponent()));
}

void ChunkDataControl::FromXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    // A missing child leaves the exponent as it is.
    if (const Xml::XmlNode* exponent = Xml::XmlNode::FindChild(element->children, kExponentElement))
        ApplySavedTimeStampExponent(Xml::Parse<short>(*exponent));
}

void ChunkDataControl::ApplySavedTimeStampExponent(int16_t exponent)
{
    auto lock = device_->Lock(true);
    // An exponent that is neither offered nor held falls back to the first offered one.
    SetTimeStampExponent(IsOfferedOrHeld(exponents_, exponent, GetTimeStampExponent()) ? exponent : exponents_[0]);
}

} // namespace CVynUSB3
