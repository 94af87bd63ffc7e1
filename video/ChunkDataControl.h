#pragma once

#include "controls/CustomPeripheral.h"
#include "core/Array.h"
#include "core/List.h"
#include "core/XmlNode.h"
#include "imaging/ChunkData.h"
#include "video/ChunkSizes.h"

#include <cstdint>

namespace CVynUSB3 {

// The chunk-data peripheral (custom peripheral 5 "ChunkData"): which chunk
// fields the camera can send, how many bytes each adds, the raw stream's
// size, and the time stamp with its exponent. Block layout:
//   +0x00 inquiry: bit 15 time stamp readable, bit 14 exponent settable,
//         bits 13..10 N bytes per field, bits 31..24 not 0: line grouping
//   +0x04 the offered fields, one 8-byte block holding a little-endian
//         64-bit mask (+0x04 bits 31..0, +0x08 bits 63..32)
//   +0x18 raw-stream size in bytes
//   +0x1C time-stamp control: bit b of 15..0 offers exponent b - 9; bits
//         19..16 the current exponent + 9
//   +0x20 time stamp (its low 16 bits count)
// Every operation takes the device lock.
class ChunkDataControl : public CustomPeripheral {
public:
    explicit ChunkDataControl(IMessenger* device);

    // The presence test; when present, the inquiry word, the offered fields
    // and exponents read from the camera, and an exponent the camera does
    // not offer replaced by the first it offers. A camera that offers no
    // exponent at all keeps its own.
    void InquireAvailable() override;

    // [-3] when the exponent cannot be set.
    Array<int16_t> GetAvailableTimeStampExponents();
    int16_t GetTimeStampExponent();
    // An exponent neither offered nor held raises the argument error
    // "TimeStampExponent"; writes only a changed word, and nothing when the
    // exponent is fixed.
    void SetTimeStampExponent(int16_t exponent);
    bool GetTimeStampReadable();
    // "TimeStampRead not available." without the readable bit.
    uint16_t GetTimeStamp();
    bool GetLineGroupingSupported();
    // Re-reads the time-stamp control when forced or the cache is off.
    void Refresh(bool force);
    // "ChunkData control not available." without the peripheral.
    Array<ChunkDataField> GetAvailableFields();
    // N, bits 13..10 of the inquiry word.
    uint32_t GetBytesPerField();
    // The sizes of a field mask over `lines` lines; the raw-stream size is
    // read from the camera when the mask has the raw stream.
    ChunkSizes GetChunkSizes(uint64_t mask, uint64_t lines);

    // The "TimeStampExponent" child of the controller's "ChunkData" element.
    void ToXml(List<Xml::XmlNode>& children);
    // Applies the element's "TimeStampExponent" child when present (null:
    // nothing); the caller refuses it during acquisition.
    void FromXml(const Xml::XmlNode* element);
    // A saved exponent: itself when offered or held, else the first one
    // offered (an empty list raises "Array bound exceeded.").
    void ApplySavedTimeStampExponent(int16_t exponent);

private:
    bool ExponentSettable() const noexcept;

    uint32_t inquiry_ = 0;
    Array<ChunkDataField> fields_;
    Array<int16_t> exponents_;
    uint32_t timeStampControl_ = 0;
};

} // namespace CVynUSB3
