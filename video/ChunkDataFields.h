#pragma once

#include "core/Array.h"
#include "imaging/ChunkData.h"

#include <cstdint>

namespace CVynUSB3 {

// The chunk fields as the video configuration names and combines them; ids
// and mask bits are those of ChunkDataField and ChunkDataFieldMask. Bits
// 31..0 of a mask are the line fields, bits 63..33 the frame fields, bit 32
// the raw stream. A 32-bit encoder position needs its 16-bit field too.

// "FrameNumber" ... "LineInputStatus"; the empty text for an id above 11.
const wchar_t* ChunkDataFieldName(ChunkDataField field) noexcept;
// The field of a name, compared exactly; any other text raises the argument
// error "Invalid ChunkDataField id." (sentence form).
ChunkDataField ChunkDataFieldFromName(const wchar_t* name);

// Every id 0 to 11 whose bit is set, in id order.
Array<ChunkDataField> ChunkDataMaskToFields(uint64_t mask);
// The bits of every listed id 0 to 11, with the 16-bit encoder field of each
// 32-bit one listed; other ids are ignored.
uint64_t FieldsToMask(const Array<ChunkDataField>& fields);

// A mask with one field enabled: a 32-bit encoder position brings its 16-bit
// field along.
uint64_t WithChunkField(uint64_t mask, ChunkDataField field) noexcept;
// A mask with one field disabled: a 16-bit encoder position takes its 32-bit
// field along.
uint64_t WithoutChunkField(uint64_t mask, ChunkDataField field) noexcept;

} // namespace CVynUSB3
