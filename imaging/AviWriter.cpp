/*
 * Writes a RIFF AVI file with one video stream in three phases. gwavi_open checks the sizes,
 * allocates the writer and its offset table, and writes the headers with zero in every size field.
 * gwavi_add_frame and gwavi_add_frame_rows each append one "00dc" chunk and record its size.
 * gwavi_close patches the movi size and appends an idx1 index built from the recorded sizes. It
 * then rewrites the header list with the final frame count, patches the RIFF size and frees the
 * writer, so the writer must not be used after that call. Size fields are filled in by seeking
 * back through BeginSizeField and PatchSizes, and every integer goes out little-endian.
 */
#include "imaging/AviWriter.h"

#include "imaging/AviFrameLayout.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

#include <sys/uio.h>
#include <unistd.h>

namespace CVynUSB3 {

namespace {

constexpr uint32_t kIndexFlag = 0x10;     // avih flags: the file has an index
constexpr uint32_t kKeyFrameFlag = 0x10;  // idx1 entry flags: key frame
// After "RIFF", its 4-byte size and "AVI " (12 bytes) comes the hdrl LIST, which gwavi_close
// rewrites in place.
constexpr long kHeaderListPosition = 12;  // the "LIST" of "hdrl"
constexpr long kRiffSizePosition = 4;
// The header bytes add up to 220. That is 12 for the RIFF head, 12 for the hdrl LIST head, 64 for
// avih, 12 for the strl LIST head, 64 for strh, 48 for strf and 8 for the movi LIST head.
constexpr uint64_t kMoviFourccPosition = 220;
// The RIFF size field is 32 bits, so the whole file, less its first 8 bytes, must stay within
// this.
constexpr uint64_t kLargestRiffSize = std::numeric_limits<uint32_t>::max();
// Rows are padded to whole 32-bit words at most.
constexpr size_t kLargestRowPadding = 3;

void Print(const char* line) { std::fputs(line, stderr); }

// Returns the bytes needed to round n up to a multiple of 4. For example, n = 5 gives 3, and n = 8
// gives (4 - 0) % 4 = 0.
uint32_t PaddingOf(size_t n) { return static_cast<uint32_t>((4 - n % 4) % 4); }

// Remembers the position of a size field and writes it as 0; PatchSizes
// fills it in once the end of what it covers is known.
int BeginSizeField(std::FILE* out, long& position, const char* ftellMessage, const char* writeMessage)
{
    // The position is taken before the placeholder is written, so it points at the field itself.
    position = std::ftell(out);
    if (position < 0) {
        std::perror(ftellMessage);
        return -1;
    }
    if (write_int(out, 0) < 0) {
        Print(writeMessage);
        return -1;
    }
    return 0;
}

// Patches the size fields at the given positions with the bytes from each to
// the current position (the field itself excluded), then returns to the end.
int PatchSizes(std::FILE* out, std::initializer_list<long> positions, const char* ftellMessage,
               const char* fseekMessage, const char* writeMessage)
{
    // Every patched value is end - position - 4, because a RIFF size counts only the bytes after
    // its own 4-byte field. Nested lists listed together all measure up to the same end.
    const long end = std::ftell(out);
    if (end < 0) {
        std::perror(ftellMessage);
        return -1;
    }
    for (long position : positions) {
        if (std::fseek(out, position, SEEK_SET) != 0) {
            std::perror(fseekMessage);
            return -1;
        }
        if (write_int(out, static_cast<uint32_t>(end - position - 4)) < 0) {
            Print(writeMessage);
            return -1;
        }
    }
    // Going back to the end lets the next write append instead of overwriting the header.
    if (std::fseek(out, end, SEEK_SET) != 0) {
        std::perror(fseekMessage);
        return -1;
    }
    return 0;
}

int WriteInts(std::FILE* out, std::initializer_list<uint32_t> values)
{
    for (uint32_t value : values)
        if (write_int(out, value) < 0)
            return -1;
    return 0;
}

// These thin wrappers give the plain function pointers of AviAllocator something to point at.
void* StandardZeroAllocate(size_t count, size_t size) { return std::calloc(count, size); }
void* StandardReallocate(void* block, size_t size) { return std::realloc(block, size); }
void StandardRelease(void* block) { std::free(block); }

void ReleaseWriter(AviWriter* writer)
{
    // The allocator is copied out first because it lives inside the block that the second release
    // frees.
    const AviAllocator allocator = writer->allocator;
    allocator.release(writer->offsets);
    allocator.release(writer);
}

// Closes the stream and releases the state of a writer that gwavi_open gives up.
void AbandonOpen(AviWriter* writer)
{
    std::fclose(writer->file);
    ReleaseWriter(writer);
}

} // namespace

const AviAllocator& DefaultAviAllocator() noexcept
{
    // This function-local static is built once, on the first call, and is shared by every writer
    // opened with the default argument.
    static const AviAllocator standard{StandardZeroAllocate, StandardReallocate, StandardRelease};
    return standard;
}

// Writes the lowest byte first, as RIFF requires: 0x01020304 goes out as 04 03 02 01.
int write_int(std::FILE* out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::fputc(static_cast<int>((value >> shift) & 0xFF), out) == EOF)
            return -1;
    return 0;
}

int write_short(std::FILE* out, uint16_t value)
{
    if (std::fputc(value & 0xFF, out) == EOF || std::fputc((value >> 8) & 0xFF, out) == EOF)
        return -1;
    return 0;
}

// Writes exactly count bytes, zero bytes included, so it suits fourccs and a handler of four zero
// bytes.
int write_chars_bin(std::FILE* out, const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::fputc(static_cast<unsigned char>(bytes[i]), out) == EOF)
            return -1;
    return 0;
}

int write_chars(std::FILE* out, const char* text)
{
    // Stops at the terminating NUL or after 255 bytes, whichever comes first.
    for (size_t i = 0; text[i] != '\0' && i < 255; ++i)
        if (std::fputc(static_cast<unsigned char>(text[i]), out) == EOF)
            return -1;
    return 0;
}

int write_avi_header(std::FILE* out, const AviMainHeader* header)
{
    long sizePosition = 0;
    if (write_chars_bin(out, "avih", 4) < 0) {
        Print("write_avi_header: write_chars_bin() failed\n");
        return -1;
    }
    if (BeginSizeField(out, sizePosition, "write_avi_header (ftell)", "write_avi_header: write_int() failed\n") < 0)
        return -1;
    // The ten header fields plus four zero words make the 56-byte avih payload that the 220-byte
    // total assumes.
    if (WriteInts(out, {header->microSecondsPerFrame, header->maxBytesPerSecond, header->paddingGranularity,
                        header->flags, header->totalFrames, header->initialFrames, header->streams,
                        header->suggestedBufferSize, header->width, header->height, 0, 0, 0, 0}) < 0) {
        Print("write_avi_header: write_int() failed\n");
        return -1;
    }
    return PatchSizes(out, {sizePosition}, "write_avi_header (ftell)", "write_avi_header (fseek)",
                      "write_avi_header: write_int() failed\n");
}

int write_stream_header(std::FILE* out, const AviStreamHeader* header)
{
    long sizePosition = 0;
    if (write_chars_bin(out, "strh", 4) < 0) {
        Print("write_stream_header: write_chars_bin() failed\n");
        return -1;
    }
    if (BeginSizeField(out, sizePosition, "write_stream_header (ftell)",
                         "write_stream_header: write_int() failed\n") < 0)
        return -1;
    // Type and handler are four raw bytes each, not NUL-terminated, so they are written by count.
    if (write_chars_bin(out, header->type, 4) < 0 || write_chars_bin(out, header->handler, 4) < 0) {
        Print("write_stream_header: write_chars_bin() failed\n");
        return -1;
    }
    // The last two values are the (empty) frame rectangle.
    if (WriteInts(out, {header->flags, header->priority, header->initialFrames, header->scale, header->rate,
                        header->start, header->length, header->suggestedBufferSize, header->quality,
                        header->sampleSize, 0, 0}) < 0) {
        Print("write_stream_header: write_int() failed\n");
        return -1;
    }
    return PatchSizes(out, {sizePosition}, "write_stream_header (ftell)", "write_stream_header (fseek)",
                      "write_stream_header: write_int() failed\n");
}

int write_stream_format_v(std::FILE* out, const AviStreamFormat* format)
{
    long sizePosition = 0;
    if (write_chars_bin(out, "strf", 4) < 0) {
        Print("write_stream_format_v: write_chars_bin() failed\n");
        return -1;
    }
    if (BeginSizeField(out, sizePosition, "write_stream_format_v (ftell)",
                         "write_stream_format_v: write_int() failed\n") < 0)
        return -1;
    // Width and height are written as the bit patterns of the signed fields, which gwavi_open
    // keeps positive.
    if (WriteInts(out, {format->headerSize, static_cast<uint32_t>(format->width),
                        static_cast<uint32_t>(format->height)}) < 0) {
        Print("write_stream_format_v: write_int() failed\n");
        return -1;
    }
    if (write_short(out, format->planes) < 0 || write_short(out, format->bitCount) < 0) {
        Print("write_stream_format_v: write_short() failed\n");
        return -1;
    }
    if (WriteInts(out, {format->compression, format->imageSize, format->xPelsPerMeter, format->yPelsPerMeter,
                        format->colorsUsed, format->colorsImportant}) < 0) {
        Print("write_stream_format_v: write_int() failed\n");
        return -1;
    }
    return PatchSizes(out, {sizePosition}, "write_stream_format_v (ftell)", "write_stream_format_v (fseek)",
                      "write_stream_format_v: write_int() failed\n");
}

// Called once by gwavi_open and again by gwavi_close at offset 12. Every field has a fixed size,
// so the rewrite covers exactly the bytes of the first one.
int write_avi_header_chunk(AviWriter* writer)
{
    std::FILE* out = writer->file;
    const char* const writeIntFailed = "write_avi_header_chunk: write_int() failed\n";
    long listSizePosition = 0;
    long streamListSizePosition = 0;

    if (write_chars_bin(out, "LIST", 4) < 0) {
        Print("write_avi_header_chunk: write_chars_bin() failed\n");
        return -1;
    }
    if (BeginSizeField(out, listSizePosition, "write_avi_header_chunk (ftell)", writeIntFailed) < 0)
        return -1;
    if (write_chars_bin(out, "hdrl", 4) < 0) {
        Print("write_avi_header_chunk: write_chars_bin() failed\n");
        return -1;
    }
    if (write_avi_header(out, &writer->mainHeader) < 0) {
        Print("write_avi_header_chunk: write_avi_header() failed\n");
        return -1;
    }
    if (write_chars_bin(out, "LIST", 4) < 0) {
        Print("write_avi_header_chunk: write_chars_bin() failed\n");
        return -1;
    }
    if (BeginSizeField(out, streamListSizePosition, "write_avi_header_chunk (ftell)", writeIntFailed) < 0)
        return -1;
    if (write_chars_bin(out, "strl", 4) < 0) {
        Print("write_avi_header_chunk: write_chars_bin() failed\n");
        return -1;
    }
    if (write_stream_header(out, &writer->streamHeader) < 0) {
        Print("write_avi_header_chunk: write_stream_header failed\n");
        return -1;
    }
    if (write_stream_format_v(out, &writer->streamFormat) < 0) {
        Print("write_avi_header_chunk: write_stream_format_v failed\n");
        return -1;
    }
    // The inner strl list is patched before the outer hdrl list. Both measure up to the end of
    // strf.
    return PatchSizes(out, {streamListSizePosition, listSizePosition}, "write_avi_header_chunk (ftell)",
                      "write_avi_header_chunk (fseek)", writeIntFailed);
}

int write_index(std::FILE* out, size_t count, const uint32_t* offsets)
{
    long sizePosition = 0;
    if (write_chars_bin(out, "idx1", 4) < 0) {
        Print("write_index: write_chars_bin) failed\n");
        return -1;
    }
    if (BeginSizeField(out, sizePosition, "write_index (ftell)", "write_index: write_int() failed\n") < 0)
        return -1;
    // Offsets count from the "movi" fourcc: the first chunk follows it.
    uint32_t offset = 4;
    // Each entry's offset moves on by the previous chunk size plus its 8-byte head. For example,
    // chunks of 1000 and 2000 bytes get offsets 4 and 1012.
    for (size_t i = 0; i < count; ++i) {
        if (write_chars_bin(out, "00dc", 4) < 0) {
            Print("write_index: write_chars_bin) failed\n");
            return -1;
        }
        if (WriteInts(out, {kKeyFrameFlag, offset, offsets[i]}) < 0) {
            Print("write_index: write_int() failed\n");
            return -1;
        }
        offset += offsets[i] + 8;
    }
    return PatchSizes(out, {sizePosition}, "write_index (ftell)", "write_index (fseek)",
                      "write_index: write_int() failed\n");
}

AviWriter* gwavi_open(const char* path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                      const char fourcc[4], uint32_t fps, const AviAllocator& allocator)
{
    // fps 0 would divide by zero when microSecondsPerFrame is set, so it is refused here, without
    // a message.
    if (fps == 0)
        return nullptr;
    // The format header stores width and height as int32_t, so neither may exceed its largest
    // value.
    constexpr uint32_t kLargestSide = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) {
        std::fprintf(stderr, "gwavi_open: a frame of %" PRIu32 " x %" PRIu32 " pixels cannot be recorded\n", width,
                     height);
        return nullptr;
    }
    // bitCount is a 16-bit field holding 8 x bytesPerPixel, which caps bytesPerPixel at 8191.
    if (bytesPerPixel == 0 || bytesPerPixel > std::numeric_limits<uint16_t>::max() / 8) {
        std::fprintf(stderr, "gwavi_open: %" PRIu32 " bytes per pixel cannot be recorded\n", bytesPerPixel);
        return nullptr;
    }
    // The bytes of one frame as stored: rows of an uncompressed DIB are padded to 4 bytes.
    const PictureRows layout = AviFrameLayout(width, height, bytesPerPixel, fourcc);
    constexpr uint64_t kLargestFrame = std::numeric_limits<uint32_t>::max();
    // The first test keeps the stride within 32 bits. The second ensures stride x height does too,
    // without multiplying, so the uint32_t cast of layout.Size() below loses nothing.
    if (layout.stride > kLargestFrame || layout.stride > kLargestFrame / height) {
        Print("gwavi_open: frame size does not fit in 32 bits\n");
        return nullptr;
    }
    // Sets errno so that the perror below reports an invalid argument for a null path.
    if (path == nullptr)
        errno = EINVAL;
    // The "e" in the mode asks for close-on-exec on C libraries that accept it.
    std::FILE* file = path != nullptr ? std::fopen(path, "wb+e") : nullptr;
    if (file == nullptr) {
        std::perror("gwavi_open: failed to open file for writing");
        return nullptr;
    }

    // Both allocations come before the first byte is written, so that a
    // writer that cannot get its state leaves no file behind.
    auto* writer = static_cast<AviWriter*>(allocator.zeroAllocate(1, sizeof(AviWriter)));
    if (writer == nullptr) {
        Print("gwavi_open: could not allocate memoryi for gwavi structure\n");
        std::fclose(file);
        // Nothing has been written yet, so the empty file that fopen created is removed.
        std::remove(path);
        return nullptr;
    }
    writer->allocator = allocator;
    writer->file = file;
    // The offset table starts with kAviOffsetTableStep zeroed entries, and AddFrameChunk grows it
    // by the same step.
    writer->offsets = static_cast<uint32_t*>(allocator.zeroAllocate(kAviOffsetTableStep, sizeof(uint32_t)));
    if (writer->offsets == nullptr) {
        Print("gwavi_info: could not allocate memory for gwavi offsets table\n");
        AbandonOpen(writer);
        std::remove(path);
        return nullptr;
    }
    writer->offsetCapacity = kAviOffsetTableStep;
    // moviBytes starts at 4 because it counts the "movi" fourcc itself.
    writer->moviBytes = 4;

    const char noCodec[4] = {0, 0, 0, 0};
    const char* handler = fourcc != nullptr ? fourcc : noCodec;
    const auto S = static_cast<uint32_t>(layout.Size());

    AviMainHeader& main = writer->mainHeader;
    // Integer division: for example, fps 30 gives 33333 microseconds per frame.
    main.microSecondsPerFrame = 1000000 / fps;
    main.maxBytesPerSecond = S;
    main.flags = kIndexFlag;
    main.streams = 1;
    main.suggestedBufferSize = S;
    main.width = width;
    main.height = height;

    AviStreamHeader& stream = writer->streamHeader;
    std::memcpy(stream.type, "vids", 4);
    std::memcpy(stream.handler, handler, 4);
    stream.scale = 1;
    stream.rate = fps;
    stream.suggestedBufferSize = S;

    AviStreamFormat& format = writer->streamFormat;
    format.headerSize = 40;
    format.width = static_cast<int32_t>(width);
    format.height = static_cast<int32_t>(height);
    format.planes = 1;
    format.bitCount = static_cast<uint16_t>(8 * bytesPerPixel);
    // Packs the four handler bytes lowest first, so the field holds the same bytes as the fourcc
    // written in strh.
    format.compression = uint32_t{static_cast<unsigned char>(handler[0])} |
                         uint32_t{static_cast<unsigned char>(handler[1])} << 8 |
                         uint32_t{static_cast<unsigned char>(handler[2])} << 16 |
                         uint32_t{static_cast<unsigned char>(handler[3])} << 24;
    format.imageSize = S;

    // Closes the stream and frees the writer after printing line. A null line is passed where
    // perror has already reported the cause.
    auto give_up = [&](const char* line) -> AviWriter* {
        if (line != nullptr)
            Print(line);
        AbandonOpen(writer);
        return nullptr;
    };
    if (write_chars_bin(file, "RIFF", 4) < 0)
        return give_up("gwavi_open: write_chars_bin() failed\n");
    // This is the RIFF size placeholder at offset 4, which gwavi_close patches to the file length
    // minus 8.
    if (write_int(file, 0) < 0)
        return give_up("gwavi_info: write_int() failed\n");
    if (write_chars_bin(file, "AVI ", 4) < 0)
        return give_up("gwavi_open: write_chars_bin() failed\n");
    if (write_avi_header_chunk(writer) < 0)
        return give_up("gwavi_info: write_avi_header_chunk failed\n");
    if (write_chars_bin(file, "LIST", 4) < 0)
        return give_up("gwavi_open: write_chars_bin() failed\n");
    // The movi LIST size position is kept so that gwavi_close can patch it once every frame is
    // written.
    writer->moviSizePosition = std::ftell(file);
    if (writer->moviSizePosition < 0) {
        std::perror("gwavi_info (ftell)");
        return give_up(nullptr);
    }
    if (write_int(file, 0) < 0)
        return give_up("gwavi_info: write_int() failed\n");
    if (write_chars_bin(file, "movi", 4) < 0)
        return give_up("gwavi_open: write_chars_bin() failed\n");
    return writer;
}

namespace {

// Writes every byte the vectors describe, resuming after partial writes.
bool WriteAll(int fd, iovec* vectors, int count)
{
    // writev may write fewer bytes than asked. Each pass skips the vectors written in full and
    // trims the one written in part. For example, with vectors of 100 and 3 bytes and 50 written,
    // the first resumes 50 bytes in with 50 left. An EINTR retries, and a result of 0 or another
    // error fails.
    while (count > 0) {
        const ssize_t done = ::writev(fd, vectors, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        auto left = static_cast<size_t>(done);
        while (count > 0 && left >= vectors->iov_len) {
            left -= vectors->iov_len;
            ++vectors;
            --count;
        }
        if (count > 0) {
            vectors->iov_base = static_cast<char*>(vectors->iov_base) + left;
            vectors->iov_len -= left;
        }
    }
    return true;
}

// The rows straight from the caller's memory, a batch of them per system
// call. The stream is flushed first and set to the end of the rows after.
bool WriteRows(std::FILE* out, const AviFrameRows& rows)
{
    // A single shared source of zero bytes serves the padding vector of every row.
    static const char kZeros[kLargestRowPadding] = {};
    const long start = std::ftell(out);
    // The chunk head is still in the stdio buffer. Flushing it first keeps it ahead of the rows,
    // which go straight to the descriptor.
    if (start < 0 || std::fflush(out) != 0)
        return false;
    constexpr int kBatch = 256;
    iovec vectors[kBatch];
    size_t written = 0;
    size_t row = 0;
    while (row < rows.count) {
        int used = 0;
        // A row is taken only while two vectors remain free, one for its pixels and one for its
        // padding. A padded batch therefore holds 128 rows.
        for (; row < rows.count && used + 2 <= kBatch; ++row) {
            const unsigned char* pixels = rows.first + static_cast<ptrdiff_t>(row) * rows.step;
            vectors[used++] = {const_cast<unsigned char*>(pixels), rows.rowBytes};
            if (rows.rowPadding > 0)
                vectors[used++] = {const_cast<char*>(kZeros), rows.rowPadding};
            written += rows.rowBytes + rows.rowPadding;
        }
        if (!WriteAll(fileno(out), vectors, used))
            return false;
    }
    // The stream learns where the file now ends.
    return std::fseek(out, start + static_cast<long>(written), SEEK_SET) == 0;
}

// Checks, indexes and writes one frame chunk of n bytes; writeData writes
// the n bytes themselves.
template <class WriteData>
int AddFrameChunk(AviWriter* writer, size_t n, WriteData&& writeData)
{
    // This is only a warning; the frame is still written.
    if (n < 256)
        std::fprintf(stderr, "WARNING: specified buffer len seems rather small: %d. Are you sure about this?\n",
                     static_cast<int>(n));

    // Every refusal comes before the first byte of the frame is written and
    // before the frame is counted, so that the file stays consistent.
    const uint32_t padding = PaddingOf(n);
    // The check is written as a subtraction so that n + padding cannot wrap around before it is
    // compared.
    if (n > std::numeric_limits<uint32_t>::max() - padding) {
        std::fprintf(stderr, "gwavi_add_frame: frame of %zu bytes does not fit in a 32-bit chunk size\n", n);
        return -1;
    }
    const auto chunkSize = static_cast<uint32_t>(n + padding);
    // The projected RIFF size is the movi fourcc position, plus the movi bytes with this chunk's
    // 8-byte head, plus an index of an 8-byte head and 16 bytes per entry, this frame included.
    // The first 8 bytes of the file are not counted.
    const uint64_t moviBytes = writer->moviBytes + 8 + chunkSize;
    const uint64_t indexBytes = 8 + 16 * (uint64_t{writer->offsetCount} + 1);
    if (kMoviFourccPosition + moviBytes + indexBytes - 8 > kLargestRiffSize) {
        std::fprintf(stderr, "gwavi_add_frame: the file would exceed the 4 GiB that its sizes can describe\n");
        return -1;
    }
    // The table grows by a fixed step. If reallocate fails, the old table stays valid and nothing
    // has been counted yet.
    if (writer->offsetCount == writer->offsetCapacity) {
        const size_t capacity = writer->offsetCapacity + kAviOffsetTableStep;
        auto* grown = static_cast<uint32_t*>(writer->allocator.reallocate(writer->offsets, capacity * sizeof(uint32_t)));
        if (grown == nullptr) {
            Print("gwavi_add_frame: could not grow the offsets table\n");
            return -1;
        }
        writer->offsets = grown;
        writer->offsetCapacity = capacity;
    }

    // The frame is recorded before any of its bytes go out. If a write then fails, writeFailed
    // marks the mismatch for gwavi_close.
    ++writer->frameCount;
    ++writer->streamHeader.length;
    writer->offsets[writer->offsetCount++] = chunkSize;
    writer->moviBytes = moviBytes;

    auto failed = [writer](const char* line) {
        Print(line);
        writer->writeFailed = true;
        return -1;
    };
    std::FILE* out = writer->file;
    if (write_chars_bin(out, "00dc", 4) < 0)
        return failed("gwavi_add_frame: write_chars_bin() failed\n");
    if (write_int(out, chunkSize) < 0)
        return failed("gwavi_add_frame: write_int() failed\n");
    // A frame of zero bytes gets a chunk head and no data, since PaddingOf(0) is 0.
    if (n > 0 && !writeData(out))
        return failed("gwavi_add_frame: fwrite() failed\n");
    for (uint32_t i = 0; i < padding; ++i)
        if (std::fputc(0, out) == EOF)
            return failed("gwavi_add_frame: fputc() failed\n");
    return 0;
}

} // namespace

int gwavi_add_frame(AviWriter* writer, const unsigned char* data, size_t n)
{
    if (writer == nullptr || data == nullptr) {
        Print("gwavi and/or buffer argument cannot be NULL");
        return -1;
    }
    // These bytes go through the stdio buffer, unlike gwavi_add_frame_rows.
    return AddFrameChunk(writer, n, [&](std::FILE* out) { return std::fwrite(data, 1, n, out) == n; });
}

int gwavi_add_frame_rows(AviWriter* writer, const AviFrameRows& rows)
{
    if (writer == nullptr || (rows.first == nullptr && rows.count > 0)) {
        Print("gwavi and/or buffer argument cannot be NULL");
        return -1;
    }
    // kZeros holds only kLargestRowPadding bytes, so larger padding cannot be written from it.
    if (rows.rowPadding > kLargestRowPadding) {
        std::fprintf(stderr, "gwavi_add_frame: rows padded by %zu bytes\n", rows.rowPadding);
        return -1;
    }
    // The size the rows add up to, refused like any frame too large for a chunk.
    const size_t rowSize = rows.rowBytes + rows.rowPadding;
    // The first test catches rowBytes + rowPadding wrapping around. The second checks count x
    // rowSize by division. AddFrameChunk then applies the 32-bit limit.
    if (rowSize < rows.rowBytes || (rows.count > 0 && rowSize > std::numeric_limits<size_t>::max() / rows.count)) {
        std::fprintf(stderr, "gwavi_add_frame: frame of %zu rows does not fit in a 32-bit chunk size\n", rows.count);
        return -1;
    }
    return AddFrameChunk(writer, rows.count * rowSize,
                         [&](std::FILE* out) { return WriteRows(out, rows); });
}

int gwavi_close(AviWriter* writer)
{
    if (writer == nullptr) {
        Print("gwavi argument cannot be NULL");
        return -1;
    }
    std::FILE* out = writer->file;
    int result = 0;
    // An earlier partial frame makes the result -1, but the file is still finished and closed.
    if (writer->writeFailed) {
        Print("gwavi_close: a frame was not completely written\n");
        result = -1;
    }

    // Each step runs only while the ones before it succeeded; the file and
    // the state are released whatever happens.
    auto step = [&](bool ok, const char* line, bool systemError) {
        if (!ok) {
            if (systemError)
                std::perror(line);
            else
                Print(line);
            result = -1;
        }
        return ok;
    };
    // The movi LIST size becomes end - moviSizePosition - 4, covering the "movi" fourcc and every
    // chunk, before the index is appended after them.
    long end = std::ftell(out);
    bool ok = step(end >= 0, "gwavi_close: (ftell)", true) &&
              step(std::fseek(out, writer->moviSizePosition, SEEK_SET) == 0, "gwavi_close (fseek)", true) &&
              step(write_int(out, static_cast<uint32_t>(end - writer->moviSizePosition - 4)) == 0,
                   "gwavi_close: write_int() failed\n", false) &&
              step(std::fseek(out, end, SEEK_SET) == 0, "gwavi_close (fseek)", true) &&
              step(write_index(out, writer->offsetCount, writer->offsets) == 0, "gwavi_close: write_index() failed\n",
                   false);

    // Set to null because ReleaseWriter releases offsets again.
    writer->allocator.release(writer->offsets);
    writer->offsets = nullptr;
    // The rewritten avih carries the frame count that the stream header accumulated.
    writer->mainHeader.totalFrames = writer->streamHeader.length;

    // RIFF size is end - 8: the whole file except "RIFF" and the size field itself.
    if (ok) {
        end = std::ftell(out);
        ok = step(end >= 0, "gwavi_close: (ftell)", true) &&
             step(std::fseek(out, kHeaderListPosition, SEEK_SET) == 0, "gwavi_close (fseek)", true) &&
             step(write_avi_header_chunk(writer) == 0, "gwavi_close: write_avi_header_chunk() failed\n", false) &&
             step(std::fseek(out, kRiffSizePosition, SEEK_SET) == 0, "gwavi_close (fseek)", true) &&
             step(write_int(out, static_cast<uint32_t>(end - 8)) == 0, "gwavi_close: write_int() failed\n", false) &&
             step(std::fseek(out, end, SEEK_SET) == 0, "gwavi_close (fseek)", true);
    }
    // fclose is attempted even after a failed step, so the stream is never left open.
    step(std::fclose(out) == 0, "gwavi_close (fclose)", true);
    ReleaseWriter(writer);
    return result;
}

} // namespace CVynUSB3
