#pragma once

// The conversions between the public types and the library's own, applied
// to the arguments and results of every forwarded member.

#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/ChunkData.h"
#include "VynUSB3/Types.h"
#include "core/Array.h"
#include "core/String.h"
#include "imaging/BufferPtr.h"
#include "imaging/ChunkData.h"
#include "imaging/ColorCoding.h"
#include "video/PartialScanDescriptor.h"
#include "video/VideoModeDescriptor.h"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace VynUSB3::Detail {

// A host's frame handle. The library's handle fills its chunk-data copies
// at their first request; a host may call a handle's const members, or copy
// it, from several threads at once, so those go through this handle's lock.
struct FrameHandle {
    explicit FrameHandle(CVynUSB3::BufferPtr handle) : frame(std::move(handle)) {}
    FrameHandle(const FrameHandle& other)
    {
        std::lock_guard lock(other.chunkDataMutex);
        frame = other.frame;
        chunkData = other.chunkData;
    }
    FrameHandle& operator=(const FrameHandle&) = delete;

    // Runs `use`, which may fill the library handle's chunk-data copies.
    template <class Use>
    decltype(auto) WithChunkDataLock(Use use) const
    {
        std::lock_guard lock(chunkDataMutex);
        return use();
    }

    // The frame's chunk data as the host sees it, made at the first request.
    template <class Parse>
    const ChunkData& ChunkDataOnce(Parse parse) const
    {
        std::lock_guard lock(chunkDataMutex);
        if (!chunkData)
            chunkData = parse();
        return *chunkData;
    }

    CVynUSB3::BufferPtr frame;

private:
    mutable std::mutex chunkDataMutex;
    mutable std::optional<ChunkData> chunkData{};
};

// Arguments in.
template <class T>
    requires std::is_arithmetic_v<T>
T In(T value) noexcept
{
    return value;
}
inline CVynUSB3::String In(const std::string& text)
{
    return CVynUSB3::String::FromUtf8(text);
}
inline CVynUSB3::ColorCoding In(ColorCoding coding)
{
    return CVynUSB3::ColorCoding(static_cast<uint32_t>(coding.GetId()));
}
inline CVynUSB3::ImagePair In(const ImageSize& size) noexcept
{
    return CVynUSB3::ImagePair{size.Width, size.Height};
}

// Results out, by the public type.
template <class T>
struct As {};

template <class T, class V>
    requires std::is_arithmetic_v<T>
T Out(As<T>, V value) noexcept
{
    return static_cast<T>(value);
}

// A public enumeration whose values are those of one internal enumeration
// names it (VYN_MIRRORED_ENUM, once per pair) and goes out as it is; the
// pairing keeps a mismatched internal type from compiling.
template <class Public>
struct MirrorOf;
#define VYN_MIRRORED_ENUM(Public, Internal)                                                                            \
    template <>                                                                                                      \
    struct MirrorOf<Public> {                                                                                        \
        using Type = Internal;                                                                                       \
    }
template <class Public>
Public Out(As<Public>, typename MirrorOf<Public>::Type value) noexcept
{
    return static_cast<Public>(value);
}
inline std::string Out(As<std::string>, const CVynUSB3::String& text)
{
    return text.ToUtf8();
}
ColorCoding Out(As<ColorCoding>, CVynUSB3::ColorCoding coding);
inline std::optional<BufferPtr> Out(As<std::optional<BufferPtr>>, CVynUSB3::BufferPtr frame)
{
    if (!frame)
        return std::nullopt;
    return BufferPtr(FrameHandle{std::move(frame)});
}
VideoModeDescriptor Out(As<VideoModeDescriptor>, const CVynUSB3::VideoModeDescriptor& mode);
ChunkData Out(As<ChunkData>, const CVynUSB3::ChunkData& chunk);
// An internal array with no element is an empty vector.
template <class T, class V>
std::vector<T> Out(As<std::vector<T>>, const CVynUSB3::Array<V>& values)
{
    std::vector<T> result;
    result.reserve(values.Count());
    for (const V& value : values)
        result.push_back(Out(As<T>{}, value));
    return result;
}
inline std::vector<uint8_t> Out(As<std::vector<uint8_t>>, const CVynUSB3::Array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace VynUSB3::Detail

namespace CVynUSB3 {
class IUnitInfo;
}

namespace VynUSB3::Detail {

// The six getters in their order: base, exponent, factor (the public
// Multiplier), multiplier (the public Factor), unit and display texts.
UnitInfo Out(As<UnitInfo>, const CVynUSB3::IUnitInfo& unit);
// A matrix out: an internal array of `width` columns, row by row; an empty
// array is an empty matrix, a count that is not a multiple of the width
// raises InvalidOperationException "Array size must be a multiple of width.".
Matrix<float> MatrixOut(const CVynUSB3::Array<float>& values, uint32_t width);
// A colour-correction matrix in: ArgumentException "Matrix must be a 3 x 3
// array." (parameter "matrix") unless it is 3 x 3.
CVynUSB3::Array<float> Matrix3x3In(const Matrix<float>& matrix);

// A frame the caller knows to be there; InvalidOperationException "Empty
// buffer received." otherwise.
BufferPtr Out(As<BufferPtr>, const CVynUSB3::BufferPtr& frame);

} // namespace VynUSB3::Detail

#include "VynUSB3/TriggerTypes.h"
#include "io/TriggerTypes.h"

namespace VynUSB3::Detail {

// The trigger enumerations in, refusing an id out of range (the low 8 bits
// count) with the enumeration's own argument error; out, as they are.
inline CVynUSB3::TriggerSource In(TriggerSource source)
{
    return CVynUSB3::TriggerSourceFromId(static_cast<uint32_t>(source));
}
inline CVynUSB3::PLLSource In(PLLSource source)
{
    return CVynUSB3::PLLSourceFromId(static_cast<uint32_t>(source));
}
inline CVynUSB3::EncoderResetSource In(EncoderResetSource source)
{
    return CVynUSB3::EncoderResetSourceFromId(static_cast<uint32_t>(source));
}
VYN_MIRRORED_ENUM(TriggerSource, CVynUSB3::TriggerSource);
VYN_MIRRORED_ENUM(PLLSource, CVynUSB3::PLLSource);
VYN_MIRRORED_ENUM(EncoderResetSource, CVynUSB3::EncoderResetSource);

} // namespace VynUSB3::Detail

#include "VynUSB3/Feature.h"
#include "controls/FeatureTable.h"

namespace VynUSB3::Detail {

// A feature id in: its low 8 bits, refused with "Invalid Feature id." from 27.
inline CVynUSB3::Feature In(Feature feature)
{
    return CVynUSB3::FeatureTable::FromId(static_cast<uint32_t>(feature));
}

} // namespace VynUSB3::Detail

// The video format's own values, declared before the forwarders use In:
// a public enumeration's namespace does not lead lookup to them.
#include "api/VideoConversions.h"
