#pragma once

#include "acquisition/IAcquisitionFormat.h"

namespace CVynUSB3 {

class IMessenger;
class VideoController;

// The acquisition format of a camera read from its video controller: the
// current partial-scan mode's frame size and coding, its frame combiner
// and its chunk data. Each read takes the device lock.
class VideoControllerFormat final : public IAcquisitionFormat {
public:
    // Neither is owned.
    VideoControllerFormat(IMessenger* device, VideoController& controller) noexcept
        : device_(device), controller_(controller)
    {
    }

    ImageDescriptor GetRawFrameDescriptor() override;
    uint32_t GetInitialPartialCounter() override;
    ChunkLayout GetChunkLayout() override;
    Array<uint8_t> GetChunkHeader() override;

private:
    bool ChunkDataOn();

    IMessenger* const device_;
    VideoController& controller_;
};

} // namespace CVynUSB3
