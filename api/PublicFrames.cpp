// The public frame handle, FIFO and video encoder over the library's own.

#include "VynUSB3/BufferFifo.h"
#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/VideoEncoder.h"

#include "api/ErrorTranslation.h"
#include "api/FacadeState.h"
#include "api/PublicConversions.h"
#include "controls/IUnitInfo.h"
#include "core/Exception.h"
#include "core/FileHandle.h"
#include "imaging/BufferFifo.h"
#include "imaging/VideoEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace VynUSB3 {
namespace {

using CVynUSB3::Translated;

// Returns the library frame behind a public handle. A moved-from handle yields the empty frame
// from Handle() and is never dereferenced here, so checking for an absent frame is left to Held or
// to the library accessor.
const CVynUSB3::BufferPtr& Native(const BufferPtr& frame)
{
    return frame.Handle().frame;
}

// The frame of a handle whose member needs one: none raises "Null buffer.",
// as the library's own accessors of an absent frame do.
const CVynUSB3::BufferPtr& Held(const BufferPtr& frame)
{
    // Used by the members that read the frame's memory directly, so an empty handle fails before
    // the library pointers are touched.
    const CVynUSB3::BufferPtr& native = Native(frame);
    if (!native)
        throw CVynUSB3::InvalidOperationException(L"Null buffer.");
    return native;
}

// Copies the whole FrameHandle, including the frame it holds, inside the error translation. An
// empty source, such as a moved-from handle, copies as empty.
std::unique_ptr<Detail::FrameHandle> CopyOf(const std::unique_ptr<Detail::FrameHandle>& frame)
{
    return Translated([&] { return frame ? std::make_unique<Detail::FrameHandle>(*frame) : nullptr; });
}

// Copies element by element, so the vector does not depend on the library array's lifetime.
std::vector<uint8_t> Bytes(const CVynUSB3::Array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Keeps only the low 32 bits; for example, 4294967301 (2^32 + 5) becomes 5.
uint32_t Narrow(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

// The "e" mode flag asks glibc for close-on-exec. The result counts as written only if the file
// opened and every byte went out; an empty span skips fwrite.
void WriteFile(const std::string& path, std::span<const uint8_t> bytes)
{
    CVynUSB3::FileHandle file(std::fopen(path.c_str(), "wbe"));
    bool written = file != nullptr &&
                   (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size());
    // Buffered bytes reach the file only at the close.
    if (file != nullptr)
        written = std::fclose(file.release()) == 0 && written;
    // errno is read after fclose, so the message reports whichever call failed last.
    if (!written)
        throw VynException("Cannot write " + path + ": " + std::strerror(errno) + ".");
}

} // namespace

namespace Detail {

// The public Multiplier takes the unit's factor and the public Factor takes its multiplier, the
// same pairing the bandwidth-limit units use.
UnitInfo Out(As<UnitInfo>, const CVynUSB3::IUnitInfo& unit)
{
    UnitInfo copy;
    copy.Base = unit.GetBase();
    copy.Exponent = unit.GetExponent();
    copy.Multiplier = unit.GetFactor();
    copy.Factor = unit.GetMultiplier();
    copy.Unit = unit.GetUnit().ToUtf8();
    copy.Text = unit.ToString().ToUtf8();
    return copy;
}

// An empty array gives a 0 x 0 matrix, even with width 0. Otherwise the width must divide the
// count: 12 values with width 4 give 3 rows of 4, while width 5 throws.
Matrix<float> MatrixOut(const CVynUSB3::Array<float>& values, uint32_t width)
{
    Matrix<float> matrix;
    if (values.Count() == 0)
        return matrix;
    if (width == 0 || values.Count() % width != 0)
        throw CVynUSB3::InvalidOperationException(L"Array size must be a multiple of width.");
    matrix.Columns = width;
    matrix.Rows = static_cast<uint32_t>(values.Count() / width);
    matrix.Values.assign(values.begin(), values.end());
    return matrix;
}

// All three checks must hold, so a 9-value matrix declared as 1 x 9 is refused. The values are
// copied in their stored order.
CVynUSB3::Array<float> Matrix3x3In(const Matrix<float>& matrix)
{
    if (matrix.Rows != 3 || matrix.Columns != 3 || matrix.Values.size() != 9)
        throw ArgumentException("Matrix must be a 3 x 3 array.", "matrix");
    CVynUSB3::Array<float> values(matrix.Values.size());
    std::copy(matrix.Values.begin(), matrix.Values.end(), values.begin());
    return values;
}

// An empty library frame makes the public constructor throw "Empty buffer received.", so no handle
// is ever built around an absent frame.
BufferPtr Out(As<BufferPtr>, const CVynUSB3::BufferPtr& frame)
{
    return BufferPtr(FrameHandle{frame});
}

} // namespace Detail

// A constructed handle therefore always holds a frame until it is moved from.
BufferPtr::BufferPtr(Detail::FrameHandle frame)
{
    if (!frame.frame)
        throw InvalidOperationException("Empty buffer received.");
    frame_ = std::make_unique<Detail::FrameHandle>(std::move(frame));
}

// The copy gets its own FrameHandle, so the two handles share only the library frame that
// FrameHandle carries.
BufferPtr::BufferPtr(const BufferPtr& other) : frame_(CopyOf(other.frame_)) {}
// A moved-from handle is left with no FrameHandle, which Handle() answers with the empty frame.
BufferPtr::BufferPtr(BufferPtr&& other) noexcept = default;
BufferPtr& BufferPtr::operator=(const BufferPtr& other)
{
    // On self-assignment the handle is kept as it is, without a needless copy.
    if (this != &other)
        frame_ = CopyOf(other.frame_);
    return *this;
}
BufferPtr& BufferPtr::operator=(BufferPtr&& other) noexcept = default;
BufferPtr::~BufferPtr() = default;

const Detail::FrameHandle& BufferPtr::Handle() const noexcept
{
    // A moved-from handle answers with no frame, as the library's empty
    // handle does; this one is never filled, since every use of it fails.
    static const Detail::FrameHandle noFrame{CVynUSB3::BufferPtr()};
    return frame_ ? *frame_ : noFrame;
}

// Equality is decided by the library frames behind the handles, not by the public handle objects.
bool operator==(const BufferPtr& a, const BufferPtr& b) noexcept
{
    return Native(a) == Native(b);
}

// These six getters call the library without Translated; each value is narrowed to 32 bits.
uint32_t BufferPtr::GetWidth() const { return Narrow(Native(*this).GetWidth()); }
uint32_t BufferPtr::GetHeight() const { return Narrow(Native(*this).GetHeight()); }
uint32_t BufferPtr::GetStride() const { return Narrow(Native(*this).Stride()); }
uint32_t BufferPtr::GetSize() const { return Narrow(Native(*this).Size()); }
uint32_t BufferPtr::GetBodySize() const { return Narrow(Native(*this).BodySize()); }
uint32_t BufferPtr::GetHeaderSize() const { return Narrow(Native(*this).HeaderSize()); }
// From here on, each member runs inside Translated, so library exceptions reach the caller as
// public ones.
uint32_t BufferPtr::GetArraySize() const { return Translated([&] { return Narrow(Native(*this).ArraySize()); }); }
uint32_t BufferPtr::GetBitmapDataSize() const
{
    return Translated([&] { return Narrow(Native(*this).BitmapDataSize()); });
}
uint32_t BufferPtr::GetBitmapSize() const { return Translated([&] { return Narrow(Native(*this).BitmapSize()); }); }
uint32_t BufferPtr::GetTiffSize() const { return Translated([&] { return Narrow(Native(*this).TiffSize()); }); }
ColorCoding BufferPtr::GetColorCoding() const
{
    return Translated([&] { return Detail::Out(Detail::As<ColorCoding>{}, Native(*this).GetColorCoding()); });
}
bool BufferPtr::GetRaw() const { return Translated([&] { return Native(*this).Raw(); }); }
uint32_t BufferPtr::GetPartialCounter() const { return Translated([&] { return Native(*this).GetPartialCounter(); }); }
uint32_t BufferPtr::GetFlushedFrameNumber() const
{
    return Translated([&] { return Native(*this).GetFlushedFrameNumber(); });
}
bool BufferPtr::GetFlushed() const { return Translated([&] { return Native(*this).GetFlushed(); }); }
std::vector<uint8_t> BufferPtr::GetRawChunkData() const
{
    // The bytes are copied while the handle's chunk-data lock is held.
    return Translated(
        [&] { return Handle().WithChunkDataLock([&] { return Bytes(Native(*this).GetRawChunkData()); }); });
}
const uint8_t* BufferPtr::GetRawChunkDataPtr() const
{
    return Translated([&] { return Native(*this).GetRawChunkDataPtr(); });
}
uint32_t BufferPtr::GetRawChunkDataSize() const
{
    return Translated([&] { return Narrow(Native(*this).GetRawChunkDataSize()); });
}
const ChunkData& BufferPtr::GetChunkData() const
{
    // The conversion is handed to the handle's ChunkDataOnce, and the reference it returns is
    // passed straight through, so the converted data is kept by that call rather than by this one.
    return Translated([&]() -> const ChunkData& {
        return Handle().ChunkDataOnce(
            [&] { return Detail::Out(Detail::As<ChunkData>{}, Native(*this).GetChunkData()); });
    });
}

// These return the library pointers directly, without Held's check or error translation.
const uint8_t* BufferPtr::Data() const { return Native(*this).Data(); }
const uint8_t* BufferPtr::Body() const { return Native(*this).Body(); }
const uint8_t* BufferPtr::End() const { return Native(*this).End(); }

uint8_t BufferPtr::operator[](uint32_t index) const
{
    return Translated([&] {
        const CVynUSB3::BufferPtr& frame = Held(*this);
        // Valid indexes are 0 to Size() - 1; an index equal to Size() throws.
        if (index >= frame.Size())
            throw ArgumentOutOfRangeException("index", "Index was out of range.");
        return frame.Data()[index];
    });
}

// begin and end both go through Held, so iterating over an empty handle raises "Null buffer.".
const uint8_t* BufferPtr::begin() const { return Translated([&] { return Held(*this).Data(); }); }

const uint8_t* BufferPtr::end() const
{
    return Translated([&] {
        const CVynUSB3::BufferPtr& frame = Held(*this);
        // Points one past the last byte: a frame of 1000 bytes ends at Data() + 1000.
        return frame.Data() + frame.Size();
    });
}

std::vector<uint8_t> BufferPtr::ToArray() const { return Translated([&] { return Bytes(Native(*this).CopyTo()); }); }

void BufferPtr::ToArray(std::vector<uint8_t>& destination) const
{
    // The vector is not resized here; its current size is what the library is told it may fill.
    Translated([&] { Native(*this).ToArray(destination.data(), destination.size()); });
}

std::vector<uint8_t> BufferPtr::ToBitmapData() const
{
    return Translated([&] {
        // The vector is sized to BitmapDataSize first, and the library then fills exactly that
        // many bytes.
        std::vector<uint8_t> bytes(Native(*this).BitmapDataSize());
        Native(*this).ToBitmapData(bytes.data(), bytes.size());
        return bytes;
    });
}

void BufferPtr::ToBitmapData(std::vector<uint8_t>& destination) const
{
    Translated([&] { Native(*this).ToBitmapData(destination.data(), destination.size()); });
}

std::vector<uint8_t> BufferPtr::ToBitmap() const
{
    // The library builds its own array, which Bytes then copies.
    return Translated([&] { return Bytes(Native(*this).ToBitmapArray()); });
}

void BufferPtr::ToBitmap(std::vector<uint8_t>& destination) const
{
    Translated([&] { Native(*this).ToBitmap(destination.data(), destination.size()); });
}

std::vector<uint8_t> BufferPtr::ToTiff() const
{
    return Translated([&] {
        // Sized from TiffSize and then filled, like ToBitmapData.
        std::vector<uint8_t> bytes(Native(*this).TiffSize());
        Native(*this).ToTiff(bytes.data(), bytes.size());
        return bytes;
    });
}

void BufferPtr::ToTiff(std::vector<uint8_t>& destination) const
{
    Translated([&] { Native(*this).ToTiff(destination.data(), destination.size()); });
}

void BufferPtr::Save(const std::string& path) const
{
    // The path is converted from UTF-8 to the library's string type, and the library writes the
    // file.
    Translated([&] { Native(*this).Save(CVynUSB3::String::FromUtf8(path)); });
}

void BufferPtr::SaveBitmap(const std::string& path) const
{
    // The bitmap is built in memory first, so a conversion error is raised before any file is
    // opened.
    WriteFile(path, ToBitmap());
}

void BufferPtr::SaveTiff(const std::string& path) const
{
    WriteFile(path, ToTiff());
}

// The FIFO reaches the library queue through the shared target on every call, never through a
// stored reference.
BufferFifo::BufferFifo(std::shared_ptr<Detail::FifoTarget> target) : target_(std::move(target)) {}
BufferFifo::~BufferFifo() = default;

bool BufferFifo::GetEnabled() const { return Translated([&] { return target_->Fifo().GetEnabled(); }); }
void BufferFifo::SetEnabled(bool enabled) { Translated([&] { target_->Fifo().SetEnabled(enabled); }); }
uint32_t BufferFifo::GetCapacity() const { return Translated([&] { return Narrow(target_->Fifo().GetCapacity()); }); }
void BufferFifo::SetCapacity(uint32_t capacity) { Translated([&] { target_->Fifo().SetCapacity(capacity); }); }
uint32_t BufferFifo::GetSize() const { return Translated([&] { return Narrow(target_->Fifo().Size()); }); }
uint32_t BufferFifo::GetOverruns() { return Translated([&] { return target_->Fifo().Overruns(); }); }
BufferPtr BufferFifo::Front() const
{
    // If the library hands back an empty frame, the public constructor throws instead of returning
    // an empty handle.
    return Translated([&] { return Detail::Out(Detail::As<BufferPtr>{}, target_->Fifo().Front()); });
}
BufferPtr BufferFifo::Back() const
{
    return Translated([&] { return Detail::Out(Detail::As<BufferPtr>{}, target_->Fifo().Back()); });
}
void BufferFifo::Pop() { Translated([&] { target_->Fifo().Pop(); }); }
void BufferFifo::Clear() { Translated([&] { target_->Fifo().Clear(); }); }

namespace Detail {
// The public ColorCode is cast to the library's by value, so the two enumerations must keep the
// same numbers.
struct Encoder {
    Encoder(uint32_t width, uint32_t height, VideoEncoder::ColorCode code, uint32_t fps)
        : encoder(width, height, static_cast<CVynUSB3::VideoEncoder::ColorCode>(code), fps)
    {
    }
    CVynUSB3::VideoEncoder encoder;
};
} // namespace Detail

VideoEncoder::VideoEncoder(uint32_t width, uint32_t height, ColorCode code, uint32_t fps)
    : encoder_(Translated([&] { return std::make_unique<Detail::Encoder>(width, height, code, fps); }))
{
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::Open(const std::string& path) { Translated([&] { encoder_->encoder.Open(path); }); }
void VideoEncoder::AddFrame(const BufferPtr& frame) { Translated([&] { encoder_->encoder.AddFrame(Native(frame)); }); }
void VideoEncoder::Close() { Translated([&] { encoder_->encoder.Close(); }); }
// These getters read the library encoder directly, without error translation.
uint32_t VideoEncoder::GetWidth() const { return encoder_->encoder.GetWidth(); }
uint32_t VideoEncoder::GetHeight() const { return encoder_->encoder.GetHeight(); }
uint32_t VideoEncoder::GetChannels() const { return encoder_->encoder.GetChannels(); }
uint32_t VideoEncoder::GetFPS() const { return encoder_->encoder.GetFPS(); }
bool VideoEncoder::GetIsMono() const { return encoder_->encoder.IsMono(); }

} // namespace VynUSB3
