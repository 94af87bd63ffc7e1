/*
 * Reads the simulated camera's register space into StreamSettings without writing to it. The
 * current mode's block supplies the image size, colour coding, frame rate, combiner size and chunk
 * fields. The chunk-data, frame-combiner and flip registers follow, each only when the presence
 * flags list it. Both public functions find the mode block through the register map's current mode
 * and accept a rate by the one rule in ModeFrameRate.
 */
#include "sim/StreamRegisters.h"

#include "sim/VideoPeripheralModel.h"
#include "sim/VideoRegisterMap.h"

#include <bit>

namespace CVynUSB3::Sim {

namespace {

std::optional<double> ModeFrameRate(const RegisterSpace& space, const ModeBlockModel& block)
{
    // A mode without the frame-rate feature bit yields no rate, whatever its FrameRate word holds.
    if ((space.Peek(block.AddressOf(ModeBlock::FeatureWord)) & ModeBlock::HasFrameRate) == 0)
        return std::nullopt;
    // The register word holds the float's bits, reinterpreted rather than converted.
    const float rate = std::bit_cast<float>(space.Peek(block.AddressOf(ModeBlock::FrameRate)));
    // A rate of 0, below 0 or NaN (NaN fails rate > 0) yields none, so the caller keeps its rate.
    return rate > 0 ? std::optional<double>(rate) : std::nullopt;
}

void ApplyMode(const RegisterSpace& space, const ModeBlockModel& block, StreamSettings& settings)
{
    auto read = [&](uint32_t offset) { return space.Peek(block.AddressOf(offset)); };
    const uint32_t size = read(ModeBlock::Size);
    // Width is in the upper 16 bits and height in the lower: 0x02800100 gives 640 x 256.
    settings.width = size >> 16;
    settings.height = size & 0xFFFF;
    settings.colorCoding = static_cast<uint8_t>(read(ModeBlock::ColorCoding) >> 24);
    if (const std::optional<double> rate = ModeFrameRate(space, block))
        settings.framesPerSecond = *rate;
    // A combiner size of 0 keeps the size already in the settings.
    if (const uint32_t combiner = read(ModeBlock::CombinerSize); combiner != 0)
        settings.combinerSize = static_cast<uint16_t>(combiner);
    settings.chunk.enabled = (read(ModeBlock::Flags) & ModeBlock::EnableChunkData) != 0;
    // The 64-bit mask spans two words: the low half at ChunkMask, the high half four bytes on.
    settings.chunk.fieldMask = read(ModeBlock::ChunkMask) | uint64_t{read(ModeBlock::ChunkMask + 4)} << 32;
}

} // namespace

void ApplyStreamRegisters(const RegisterSpace& space, const VideoRegisterMap* video,
                          const VideoPeripheralModel* peripherals, const std::optional<SimVideoPeripherals>& present,
                          StreamSettings& settings)
{
    // Without a map, or with no block for the current mode, the mode fields keep their values.
    if (video != nullptr)
        if (const ModeBlockModel* block = const_cast<VideoRegisterMap*>(video)->GetModeBlock(video->GetCurrentMode()))
            ApplyMode(space, *block, settings);
    // Peripheral fields are read only when a model and the presence flags are both given.
    if (peripherals == nullptr || !present)
        return;
    if (present->chunkData) {
        const uint32_t base = peripherals->GetBlockAddress(VideoPeripheral::ChunkDataIndex);
        // Bits 10 to 13 of the inquiry word.
        settings.chunk.bytesPerField = (space.Peek(base + VideoPeripheralModel::ChunkInquiry) >> 10) & 0xF;
        settings.chunk.rawStreamBytes = space.Peek(base + VideoPeripheralModel::ChunkRawSize);
    }
    if (present->frameCombiner) {
        const uint32_t base = peripherals->GetBlockAddress(VideoPeripheral::FrameCombinerIndex);
        settings.packetMode = static_cast<uint8_t>(space.Peek(base + VideoPeripheralModel::CombinerInformation) >> 24);
    }
    // FlipControl is read as an address of its own, not an offset from a peripheral block; only
    // its low two bits are kept.
    if (present->flip)
        settings.flip = static_cast<uint8_t>(space.Peek(VideoPeripheral::FlipControl) & 3);
}

std::optional<double> CurrentFrameRate(const RegisterSpace& space, const VideoRegisterMap* video)
{
    if (video == nullptr)
        return std::nullopt;
    const ModeBlockModel* block = const_cast<VideoRegisterMap*>(video)->GetModeBlock(video->GetCurrentMode());
    // None when the current mode has no block, as well as in the cases ModeFrameRate rejects.
    return block != nullptr ? ModeFrameRate(space, *block) : std::nullopt;
}

} // namespace CVynUSB3::Sim
