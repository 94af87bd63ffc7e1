// A frame's chunk data on the public side: the parsed block as a public
// value, its field reader, and a head's frame fetches that bring it along.

#include "VynUSB3/ChunkData.h"

#include "api/ErrorTranslation.h"
#include "api/FacadeState.h"
#include "api/PublicConversions.h"
#include "api/VideoConversions.h"
#include "acquisition/VideoSource.h"
#include "core/Exception.h"
#include "imaging/ChunkData.h"

namespace VynUSB3 {
namespace {

// The input levels back as the camera sent them: entry i is bit i.
uint16_t InputStatusWord(const std::vector<bool>& levels)
{
    // Packs at most the first 16 levels into one word, level i at bit i; further levels are
    // dropped and a short list leaves the high bits zero. Example: {true, false, true} gives 0b101
    // = 5.
    uint16_t word = 0;
    for (size_t i = 0; i < levels.size() && i < 16; ++i)
        word = static_cast<uint16_t>(word | (levels[i] ? 1u << i : 0u));
    return word;
}

} // namespace

uint16_t ChunkData::GetField(ChunkDataField field) const
{
    // Answers from the values already copied into this object, not from the camera; only
    // frame-level fields are served, each returned as 16 bits.
    return CVynUSB3::Translated([&]() -> uint16_t {
        switch (Detail::In(field)) {
        case CVynUSB3::ChunkDataField::FrameNumber:
            return frameNumber;
        case CVynUSB3::ChunkDataField::FrameTimeStamp:
            return timeStamp;
        // Both encoder widths return only the low 16 bits of the stored position.
        case CVynUSB3::ChunkDataField::FrameEncoderPosition16:
        case CVynUSB3::ChunkDataField::FrameEncoderPosition32:
            return static_cast<uint16_t>(encoderPosition);
        case CVynUSB3::ChunkDataField::FrameInputStatus:
            return InputStatusWord(inputStatus);
        case CVynUSB3::ChunkDataField::FrameBurstNumber:
            return burstNumber;
        case CVynUSB3::ChunkDataField::FrameSequencerPage:
            return sequencerPage;
        // The raw stream and the line fields have no single 16-bit value, so they leave the switch
        // and reach the error below.
        case CVynUSB3::ChunkDataField::FrameRawStream:
        case CVynUSB3::ChunkDataField::LineNumber:
        case CVynUSB3::ChunkDataField::LineEncoderPosition16:
        case CVynUSB3::ChunkDataField::LineEncoderPosition32:
        case CVynUSB3::ChunkDataField::LineInputStatus:
            break;
        }
        throw CVynUSB3::InvalidOperationException(L"Unsupported field.");
    });
}

} // namespace VynUSB3

namespace VynUSB3::Detail {
namespace {

std::vector<bool> BoolsOut(const CVynUSB3::Array<bool>& bits)
{
    // An empty array gives an empty vector; element order is kept, so index i stays input i.
    return std::vector<bool>(bits.begin(), bits.end());
}

// One fetch of `source`'s: bytes and chunk data, or nothing when no frame came.
template <class Fetch>
std::optional<FrameWithChunkData> FetchWithChunk(Fetch fetch)
{
    CVynUSB3::Array<uint8_t> bytes;
    CVynUSB3::ChunkData chunk;
    // fetch fills both out-values and returns false when no frame arrived, in which case neither
    // is read.
    if (!fetch(bytes, chunk))
        return std::nullopt;
    return FrameWithChunkData{std::vector<uint8_t>(bytes.begin(), bytes.end()), Out(As<ChunkData>{}, chunk)};
}

} // namespace

ChunkData Out(As<ChunkData>, const CVynUSB3::ChunkData& chunk)
{
    ChunkData result;
    // Field ids are cast across unchanged, in the order the chunk lists them, next to the raw mask
    // and the raw stream.
    for (CVynUSB3::ChunkDataField field : chunk.GetFields())
        result.fields.push_back(static_cast<ChunkDataField>(field));
    result.fieldMask = chunk.GetMask();
    result.rawStream = chunk.GetRawStream();
    result.frameNumber = chunk.GetFrameNumber();
    result.timeStamp = chunk.GetTimeStamp();
    result.encoderPosition = chunk.GetEncoderPosition();
    result.inputStatus = BoolsOut(chunk.GetInputStatus());
    result.burstNumber = chunk.GetBurstNumber();
    result.sequencerPage = chunk.GetSequencerPage();
    result.lineCount = chunk.GetLineCount();
    result.lines.reserve(chunk.GetLines().Count());
    // One public line per parsed line, in the parsed order, each with its own input levels
    // converted the same way as the frame's.
    for (const CVynUSB3::ChunkData::Line& line : chunk.GetLines())
        result.lines.push_back({line.GetLineNumber(), line.GetEncoderPosition(), BoolsOut(line.GetInputStatus())});
    return result;
}

std::optional<FrameWithChunkData> SourceState::GetImageChunk(bool wait)
{
    // The three fetches differ only in which source call fills the bytes; wait is passed through
    // unchanged, and an empty result means that call reported no frame.
    return FetchWithChunk([&](auto& bytes, auto& chunk) { return Source().GetImageChunk(bytes, chunk, wait); });
}

std::optional<FrameWithChunkData> SourceState::GetImageDataChunk(bool wait)
{
    return FetchWithChunk([&](auto& bytes, auto& chunk) { return Source().GetImageDataChunk(bytes, chunk, wait); });
}

std::optional<FrameWithChunkData> SourceState::GetRawDataChunk(bool wait)
{
    return FetchWithChunk([&](auto& bytes, auto& chunk) { return Source().GetRawDataChunk(bytes, chunk, wait); });
}

} // namespace VynUSB3::Detail
