#pragma once

#include "VynUSB3/ChunkData.h"
#include "VynUSB3/Export.h"
#include "VynUSB3/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VynUSB3 {

namespace Detail {
struct FrameHandle;
}

// A host's handle of one frame: it shares the frame with the video source's
// queues, FIFOs and events (and with its own copies), and the frame returns
// to its pool when the last of them lets go. A handle holds its frame until
// it is moved from; a moved-from handle holds none: its geometry (GetWidth,
// GetHeight, GetStride, GetSize, GetBodySize, GetHeaderSize) is 0, Data, Body
// and End are null, and every other member raises InvalidOperationException
// "Null buffer.". Copying, assigning and comparing it stay safe (its copies
// hold no frame either, and it equals only handles without a frame).
// Copies may be used on different threads, one handle on one thread at a time.
// Errors of the library raise the public kinds (Exceptions.h).
class VYNUSB3_API BufferPtr {
public:
    BufferPtr(const BufferPtr& other);
    BufferPtr(BufferPtr&& other) noexcept;
    BufferPtr& operator=(const BufferPtr& other);
    BufferPtr& operator=(BufferPtr&& other) noexcept;
    ~BufferPtr();

    // Built by the library; InvalidOperationException "Empty buffer
    // received." for an empty frame.
    explicit BufferPtr(Detail::FrameHandle frame);

    // The frame as delivered, in pixels (in a converted frame a quarter turn
    // of the video source has swapped them).
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // The bytes from one row to the next: a converted frame's rows are
    // padded to a multiple of 4, a raw frame's are not padded.
    uint32_t GetStride() const;
    // In bytes: header and payload; the payload (the image); the header, a
    // converted frame's BMP file header (54 bytes, 1078 with the grey
    // palette) and none (0) for a raw frame.
    uint32_t GetSize() const;
    uint32_t GetBodySize() const;
    uint32_t GetHeaderSize() const;
    // The bytes ToArray(destination) asks for: header and payload, as
    // GetSize(), though it writes the payload only.
    uint32_t GetArraySize() const;
    // The bytes of ToBitmapData(), ToBitmap() and ToTiff(), in the frame's
    // own rotation.
    uint32_t GetBitmapDataSize() const;
    uint32_t GetBitmapSize() const;
    uint32_t GetTiffSize() const;
    ColorCoding GetColorCoding() const;
    // True for a frame as the camera sent it (a raw fetch, burst or FIFO,
    // or a converted fetch with the image thread off), false for a
    // converted one.
    bool GetRaw() const;
    // What the camera said of a frame it ended early. GetFlushed: the camera
    // flushed the frame before it was whole (as a frame combiner's time-out
    // or external flush does); the part it did not send reads 0.
    // GetPartialCounter:
    // for a flushed frame, the count the camera sent with the flush (the
    // lines or frames it had taken); for a whole frame 0, or with the
    // newer packet header the frame-combiner size (1 without a combiner).
    // GetFlushedFrameNumber: the frame number the camera sent with a flush
    // where its packets carry one, else 0.
    uint32_t GetPartialCounter() const;
    uint32_t GetFlushedFrameNumber() const;
    bool GetFlushed() const;
    // The chunk bytes the camera sent after the pixels (the chunk-data block
    // without its 16-byte header), as a copy, and in place:
    // GetRawChunkDataSize() bytes from GetRawChunkDataPtr(), valid while this
    // handle holds the frame. None without chunk data. Little-endian, each
    // field 16 bits, only the enabled fields, in an order that is not the
    // ChunkDataField ids': first one record per line (ChunkData::lineCount)
    // of LineNumber, LineEncoderPosition16, LineInputStatus,
    // LineEncoderPosition32; then FrameNumber, FrameTimeStamp,
    // FrameEncoderPosition16, FrameInputStatus, FrameBurstNumber,
    // FrameSequencerPage, FrameEncoderPosition32; then the raw stream's
    // bytes.
    std::vector<uint8_t> GetRawChunkData() const;
    const uint8_t* GetRawChunkDataPtr() const;
    uint32_t GetRawChunkDataSize() const;
    // The frame's chunk data, parsed at the first call and kept by this
    // handle; no field without chunk data. InvalidOperationException "No
    // chunk data found in this buffer." when the camera sent only part of it.
    const ChunkData& GetChunkData() const;

    const uint8_t* Data() const;
    const uint8_t* Body() const;
    const uint8_t* End() const;
    // The byte at `index` from Data(); ArgumentOutOfRangeException (parameter
    // "index") from GetSize() on.
    uint8_t operator[](uint32_t index) const;
    // The GetSize() bytes from Data(), so that a range-for walks the frame.
    const uint8_t* begin() const;
    const uint8_t* end() const;

    // Header and payload, GetSize() bytes.
    std::vector<uint8_t> ToArray() const;
    // The image rows into `destination` (at least GetArraySize() bytes).
    void ToArray(std::vector<uint8_t>& destination) const;
    // A BMP file's pixel rows, a whole BMP file, a whole TIFF file.
    std::vector<uint8_t> ToBitmapData() const;
    std::vector<uint8_t> ToBitmap() const;
    std::vector<uint8_t> ToTiff() const;
    // The same bytes into the front of `destination`, so that a host can
    // convert every frame into one buffer of its own: at least
    // GetBitmapDataSize(), GetBitmapSize(), respectively GetTiffSize() bytes;
    // a smaller one is left as it is, with InvalidOperationException
    // "Destination size insufficient.".
    void ToBitmapData(std::vector<uint8_t>& destination) const;
    void ToBitmap(std::vector<uint8_t>& destination) const;
    void ToTiff(std::vector<uint8_t>& destination) const;

    // Header and payload into a file.
    void Save(const std::string& path) const;
    // The frame as a BMP, respectively TIFF, file (replaced when it exists);
    // VynException with the system's reason when the file cannot be written.
    void SaveBitmap(const std::string& path) const;
    void SaveTiff(const std::string& path) const;

    // Two handles of the same frame are equal.
    friend VYNUSB3_API bool operator==(const BufferPtr& a, const BufferPtr& b) noexcept;

    // For the library: the frame handle inside (one without a frame for a
    // moved-from handle).
    const Detail::FrameHandle& Handle() const noexcept;

private:
    std::unique_ptr<Detail::FrameHandle> frame_;
};

} // namespace VynUSB3
