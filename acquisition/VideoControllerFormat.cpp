/*
 * Reads the current partial-scan mode from the video controller under the device lock: its raw
 * frame size and coding, its frame combiner size, and its chunk layout and header, which are zero
 * or empty when chunk data is off.
 */
#include "acquisition/VideoControllerFormat.h"

#include "device/IMessenger.h"
#include "imaging/ChunkData.h"
#include "video/VideoController.h"

#include <algorithm>

namespace CVynUSB3 {

ImageDescriptor VideoControllerFormat::GetRawFrameDescriptor()
{
    const Lock lock = device_->Lock(true);
    PartialScanDescriptor* mode = controller_.GetCurrentPartialScanDescriptor();
    const ImageGeometryInfo geometry = mode->GetImageGeometryInfo();
    ImageDescriptor raw;
    raw.Init(geometry.width, geometry.height, mode->GetCurrentColorCoding(), ImageFormat::Raw);
    return raw;
}

uint32_t VideoControllerFormat::GetInitialPartialCounter()
{
    const Lock lock = device_->Lock(true);
    PartialScanDescriptor* mode = controller_.GetCurrentPartialScanDescriptor();
    if (!mode->GetFrameCombinerAvailable())
        return 1;
    // A combiner size of 0 still gives 1.
    return std::max<uint32_t>(1, mode->GetFrameCombinerSize());
}

bool VideoControllerFormat::ChunkDataOn()
{
    // Takes no lock; its callers already hold the device lock.
    PartialScanDescriptor* mode = controller_.GetCurrentPartialScanDescriptor();
    return mode->GetChunkDataAvailable() && mode->GetEnableChunkData();
}

ChunkLayout VideoControllerFormat::GetChunkLayout()
{
    const Lock lock = device_->Lock(true);
    if (!ChunkDataOn())
        return {};
    const ChunkSizes sizes = controller_.GetChunkSizes();
    return {sizes.total, sizes.frameBytes, sizes.lines, sizes.lineBytes, sizes.rawBytes};
}

Array<uint8_t> VideoControllerFormat::GetChunkHeader()
{
    const Lock lock = device_->Lock(true);
    if (!ChunkDataOn())
        return {};
    const ChunkSizes sizes = controller_.GetChunkSizes();
    // The header is built from the enabled chunk mask, the line count narrowed to 16 bits and the
    // raw byte count narrowed to 32 bits.
    return ChunkData::Header(controller_.GetEnabledChunkDataMask(), static_cast<uint16_t>(sizes.lines),
                             static_cast<uint32_t>(sizes.rawBytes))
        .ToBytes();
}

} // namespace CVynUSB3
