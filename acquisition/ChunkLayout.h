#pragma once

#include <cstdint>

namespace CVynUSB3 {

// How the camera lays out the chunk data of one frame, read at each
// acquisition start from the chunk-data configuration; all 0 when chunk
// data is off.
struct ChunkLayout {
    uint64_t totalBytes = 0;
    uint64_t frameFieldBytes = 0;
    uint64_t lineCount = 0;
    uint64_t bytesPerLineRecord = 0;
    uint64_t rawStreamBytes = 0;
};

} // namespace CVynUSB3
