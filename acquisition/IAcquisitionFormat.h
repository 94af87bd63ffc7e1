#pragma once

#include "acquisition/ChunkLayout.h"
#include "core/Array.h"
#include "imaging/ImageDescriptor.h"

#include <cstdint>

namespace CVynUSB3 {

// What a video source reads from its camera's video controller while it is
// stopped: the raw frames of the current mode and how they are assembled.
class IAcquisitionFormat {
public:
    virtual ~IAcquisitionFormat() = default;

    // A raw descriptor (Init with Raw) of the current mode's frames.
    virtual ImageDescriptor GetRawFrameDescriptor() = 0;
    // The frame combiner's size when the camera combines frames, else 1.
    virtual uint32_t GetInitialPartialCounter() = 0;
    // All 0 unless chunk data is available and enabled in the current mode.
    virtual ChunkLayout GetChunkLayout() = 0;
    // The header bytes in front of each frame's chunk part; empty without chunk data.
    virtual Array<uint8_t> GetChunkHeader() = 0;
};

} // namespace CVynUSB3
