/*
 * Checks the 8-bit id of a public enumeration value against a count and a refusal message chosen
 * per kind in one switch.
 */
#include "video/PublicEnumId.h"

#include "core/Exception.h"

namespace CVynUSB3 {
namespace {

struct EnumRange {
    uint8_t count;
    const wchar_t* refusal;
};

// An id is valid when it is below count. BinningProperty allows only 0, yet it reports
// BinningMode's sentence. A kind outside the switch gets count 0, so every value is refused with
// the empty message.
EnumRange RangeOf(PublicEnum kind)
{
    switch (kind) {
    case PublicEnum::BinningMode:
        return {2, L"Invalid BinningMode id."};
    case PublicEnum::ColorCoding:
        return {19, L"Invalid ColorCoding id."};
    case PublicEnum::ExposureMode:
        return {3, L"Invalid ExposureMode id."};
    case PublicEnum::PolarizedOutput:
        return {14, L"Invalid PolarizedOutput id."};
    case PublicEnum::ChunkDataField:
        return {12, L"Invalid ChunkDataField id."};
    case PublicEnum::BinningProperty:
        return {1, L"Invalid BinningMode id."};
    case PublicEnum::FlipMode:
        return {4, L"Invalid FlipMode id."};
    case PublicEnum::RotateMode:
        return {4, L"Invalid RotateMode id."};
    case PublicEnum::LineOrder:
        return {2, L"Invalid LineOrder id."};
    }
    return {0, L""};
}

} // namespace

uint8_t ToEnumId(PublicEnum kind, uint32_t value)
{
    // Truncation happens before the check: a value of 258 becomes id 2, which ExposureMode (count
    // 3) accepts.
    const auto id = static_cast<uint8_t>(value);
    const EnumRange range = RangeOf(kind);
    if (id >= range.count)
        throw ArgumentException::FromSentence(range.refusal);
    return id;
}

} // namespace CVynUSB3
