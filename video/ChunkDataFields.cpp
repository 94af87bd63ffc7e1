/*
 * Converts chunk field ids to their names and back, and converts between field lists and bit
 * masks. The helpers keep the 16-bit and 32-bit encoder position fields tied together:
 * FieldsToMask and WithChunkField set a 32-bit encoder field together with its 16-bit partner, and
 * WithoutChunkField clears a 16-bit one together with its 32-bit partner. Starting from a mask
 * that already keeps this pairing, these helpers never produce a 32-bit encoder field without its
 * 16-bit one.
 */
#include "video/ChunkDataFields.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

namespace {

// Indexed by field id, so this order must match ChunkDataField's numbering; both the name lookup
// and the reverse search convert by position.
constexpr const wchar_t* kNames[kChunkDataFieldCount] = {
    L"FrameNumber",          L"FrameTimeStamp",        L"FrameEncoderPosition16", L"FrameEncoderPosition32",
    L"FrameInputStatus",     L"FrameBurstNumber",      L"FrameSequencerPage",     L"FrameRawStream",
    L"LineNumber",           L"LineEncoderPosition16", L"LineEncoderPosition32",  L"LineInputStatus",
};

uint64_t Bit(ChunkDataField field) noexcept
{
    return ChunkDataFieldMask(field);
}

// The 16-bit partner of a 32-bit encoder field, or the field itself.
uint64_t WithPartner16(ChunkDataField field) noexcept
{
    if (field == ChunkDataField::FrameEncoderPosition32)
        return Bit(field) | Bit(ChunkDataField::FrameEncoderPosition16);
    if (field == ChunkDataField::LineEncoderPosition32)
        return Bit(field) | Bit(ChunkDataField::LineEncoderPosition16);
    return Bit(field);
}

// The reverse pairing, used when disabling a field: a 16-bit encoder field brings its 32-bit
// partner, so clearing the 16-bit field cannot leave the 32-bit one on alone.
uint64_t WithPartner32(ChunkDataField field) noexcept
{
    if (field == ChunkDataField::FrameEncoderPosition16)
        return Bit(field) | Bit(ChunkDataField::FrameEncoderPosition32);
    if (field == ChunkDataField::LineEncoderPosition16)
        return Bit(field) | Bit(ChunkDataField::LineEncoderPosition32);
    return Bit(field);
}

} // namespace

const wchar_t* ChunkDataFieldName(ChunkDataField field) noexcept
{
    const auto id = static_cast<uint32_t>(field);
    // The id is taken as unsigned, so any value past the table lands in the empty-text branch
    // instead of indexing beyond it.
    return id < kChunkDataFieldCount ? kNames[id] : L"";
}

ChunkDataField ChunkDataFieldFromName(const wchar_t* name)
{
    // A null name skips the loop and reaches the same throw as an unknown name.
    for (uint32_t id = 0; name != nullptr && id < kChunkDataFieldCount; ++id)
        if (std::wcscmp(name, kNames[id]) == 0)
            return static_cast<ChunkDataField>(id);
    throw ArgumentException::FromSentence(L"Invalid ChunkDataField id.");
}

Array<ChunkDataField> ChunkDataMaskToFields(uint64_t mask)
{
    // Two passes: the first counts the set bits of ids 0..11 so the Array is sized exactly, and
    // the second fills it in id order. Bits of other ids are ignored. For example, a mask holding
    // the bits of ids 2 and 3 gives {FrameEncoderPosition16, FrameEncoderPosition32}.
    size_t count = 0;
    for (uint32_t id = 0; id < kChunkDataFieldCount; ++id)
        count += (mask & Bit(static_cast<ChunkDataField>(id))) != 0 ? 1 : 0;
    Array<ChunkDataField> fields(count);
    size_t next = 0;
    for (uint32_t id = 0; id < kChunkDataFieldCount; ++id)
        if ((mask & Bit(static_cast<ChunkDataField>(id))) != 0)
            fields[next++] = static_cast<ChunkDataField>(id);
    return fields;
}

uint64_t FieldsToMask(const Array<ChunkDataField>& fields)
{
    uint64_t mask = 0;
    for (ChunkDataField field : fields)
        mask |= WithPartner16(field); // 0 for an id above 11
    return mask;
}

uint64_t WithChunkField(uint64_t mask, ChunkDataField field) noexcept
{
    return mask | WithPartner16(field);
}

uint64_t WithoutChunkField(uint64_t mask, ChunkDataField field) noexcept
{
    // For example, removing FrameEncoderPosition16 from a mask that holds both encoder bits clears
    // both of them, while removing FrameEncoderPosition32 clears only its own bit.
    return mask & ~WithPartner32(field);
}

} // namespace CVynUSB3
