// A head's frame fetches that bring the frame's chunk data along.

#include "api/FacadeState.h"
#include "api/PublicConversions.h"
#include "acquisition/VideoSource.h"
#include "imaging/ChunkData.h"

namespace VynUSB3::Detail {
namespace {

std::vector<bool> BoolsOut(const CVynUSB3::Array<bool>& bits)
{
    return std::vector<bool>(bits.begin(), bits.end());
}

ChunkData ChunkDataOut(const CVynUSB3::ChunkData& chunk)
{
    ChunkData result;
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
    for (const CVynUSB3::ChunkData::Line& line : chunk.GetLines())
        result.lines.push_back({line.GetLineNumber(), line.GetEncoderPosition(), BoolsOut(line.GetInputStatus())});
    return result;
}

// One fetch of `source`'s: bytes and chunk data, or nothing when no frame came.
template <class Fetch>
std::optional<FrameWithChunkData> FetchWithChunk(Fetch fetch)
{
    CVynUSB3::Array<uint8_t> bytes;
    CVynUSB3::ChunkData chunk;
    if (!fetch(bytes, chunk))
        return std::nullopt;
    return FrameWithChunkData{std::vector<uint8_t>(bytes.begin(), bytes.end()), ChunkDataOut(chunk)};
}

} // namespace

std::optional<FrameWithChunkData> SourceState::GetImageChunk(bool wait)
{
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
