#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A small writer of uncompressed AVI files with one video stream. It writes
// the bytes it is given, knows nothing of frame buffers, never raises, and
// reports each failure on the standard error stream; callers turn a null
// writer or -1 into their own errors.

namespace CVynUSB3 {

// The allocation functions a writer uses for its state and its offset table
// (replaceable so that a caller can run the writer on its own memory).
struct AviAllocator {
    void* (*zeroAllocate)(size_t count, size_t size) = nullptr;
    void* (*reallocate)(void* block, size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
};

// The standard runtime's calloc, realloc and free.
const AviAllocator& DefaultAviAllocator() noexcept;

struct AviMainHeader {
    uint32_t microSecondsPerFrame;
    uint32_t maxBytesPerSecond;
    uint32_t paddingGranularity;
    uint32_t flags;
    uint32_t totalFrames;
    uint32_t initialFrames;
    uint32_t streams;
    uint32_t suggestedBufferSize;
    uint32_t width;
    uint32_t height;
};

struct AviStreamHeader {
    char type[4];
    char handler[4];
    uint32_t flags;
    uint32_t priority;
    uint32_t initialFrames;
    uint32_t scale;
    uint32_t rate;
    uint32_t start;
    uint32_t length;
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
};

struct AviStreamFormat {
    uint32_t headerSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    uint32_t xPelsPerMeter;
    uint32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};

// Writer state, allocated zero-filled by gwavi_open and freed by gwavi_close.
struct AviWriter {
    std::FILE* file;
    AviMainHeader mainHeader;
    AviStreamHeader streamHeader;
    AviStreamFormat streamFormat;
    long moviSizePosition;
    // Chunk size (data plus padding) of every frame added, in order.
    uint32_t* offsets;
    size_t offsetCount;
    size_t offsetCapacity;
    uint32_t frameCount;
    // Bytes from the "movi" fourcc to the end of the last frame chunk.
    uint64_t moviBytes;
    // A write of a frame failed part way: the file no longer matches its index.
    bool writeFailed;
    AviAllocator allocator;
};

inline constexpr size_t kAviOffsetTableStep = 1024;

// Opens (creating or truncating) the file and writes the headers. fourcc is
// four bytes: "GREY" for 8-bit grey, four zero bytes for uncompressed BGR.
// The sizes the headers announce are those of frames laid out as
// AviFrameLayout says (a DIB's rows padded to 4 bytes). Width and height
// must lie in 1..0x7fffffff (the format header holds them signed) and 8 x
// bytesPerPixel in 8..65535.
// Returns null on failure.
AviWriter* gwavi_open(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      const char fourcc[4], uint32_t fps,
                      const AviAllocator& allocator = DefaultAviAllocator());

// Appends one "00dc" chunk of n bytes (padded to 4). 0, or -1 on failure.
int gwavi_add_frame(AviWriter* writer, const unsigned char* data, size_t n);

// One frame given as rows: `count` rows of rowBytes each, the first at
// `first` and each next `step` bytes from the one before (negative: upwards
// in memory), each followed in the file by rowPadding (at most 3) zero bytes.
struct AviFrameRows {
    const unsigned char* first = nullptr;
    ptrdiff_t step = 0;
    size_t count = 0;
    size_t rowBytes = 0;
    size_t rowPadding = 0;
};

// Appends one "00dc" chunk of the rows as they follow each other in the
// file, written from where they are without being gathered first. 0, or -1
// on failure (the same refusals and messages as gwavi_add_frame).
int gwavi_add_frame_rows(AviWriter* writer, const AviFrameRows& rows);

// Writes the index, patches the counts and sizes, closes the file and frees
// the writer. 0, or -1 when any step failed or an earlier frame was only
// partly written; the file is closed and the writer freed in both cases.
int gwavi_close(AviWriter* writer);

// File-level steps; each returns 0 or -1.
int write_avi_header_chunk(AviWriter* writer);
int write_avi_header(std::FILE* out, const AviMainHeader* header);
int write_stream_header(std::FILE* out, const AviStreamHeader* header);
int write_stream_format_v(std::FILE* out, const AviStreamFormat* format);
int write_index(std::FILE* out, size_t count, const uint32_t* offsets);
int write_int(std::FILE* out, uint32_t value);
int write_short(std::FILE* out, uint16_t value);
int write_chars_bin(std::FILE* out, const char* bytes, size_t count);
int write_chars(std::FILE* out, const char* text);

} // namespace CVynUSB3
