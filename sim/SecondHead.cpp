/*
 * Builds the simulated two-head camera and, at acquisition start, decides from the live mode-block
 * registers whether the stream carries one head or two. TwoHeadCameraModel marks its single mode
 * as offering and enabling the second output, and ApplySecondHead later reads those bits back from
 * the register space.
 */
#include "sim/SecondHead.h"

#include "sim/SimProductIds.h"
#include "sim/VideoRegisterMap.h"

namespace CVynUSB3::Sim {

CameraModel TwoHeadCameraModel(uint8_t headerVersion, VideoModeModel mode, SecondHeadTiming timing)
{
    constexpr uint32_t kTwoHeadFamily = 10;
    CameraModel model = CameraModel::ForFamily(kTwoHeadFamily);
    // Any headerVersion other than 1 keeps the product id that ForFamily gave family 10.
    if (headerVersion == 1)
        model.productId = SimProductIds::SharedProductId; // also a family-8 product: version-1 headers
    model.product = L"SIM-TWOHEAD";
    model.fullFeatureSet = 2;
    mode.features |= ModeBlock::HasPolarizedOutput | ModeBlock::HasDualVideoOutput;
    mode.offeredPolarizedOutputs = TwoHeadPolarizedOutputs;
    mode.flags |= ModeBlock::DualVideoOutputEnable;
    SimVideo video;
    video.modes = {mode};
    video.currentMode = mode.mode;
    model.video = video;
    model.secondHead = timing;
    return model;
}

void ApplySecondHead(const RegisterSpace& space, const VideoRegisterMap* video, const SecondHeadTiming& timing,
                     StreamSettings& settings)
{
    // Starts from one head, so both early returns (no video map, no block for the current mode)
    // leave a single-head stream.
    settings.heads = 1;
    if (video == nullptr)
        return;
    const ModeBlockModel* block = const_cast<VideoRegisterMap*>(video)->GetModeBlock(video->GetCurrentMode());
    if (block == nullptr)
        return;
    // Both bits come from the stored registers, not the model, so a host write that clears the
    // enable flag yields one head; timing is copied only when two heads result.
    const bool offered = (space.Peek(block->AddressOf(ModeBlock::FeatureWord)) & ModeBlock::HasDualVideoOutput) != 0;
    const bool enabled = (space.Peek(block->AddressOf(ModeBlock::Flags)) & ModeBlock::DualVideoOutputEnable) != 0;
    if (offered && enabled) {
        settings.heads = 2;
        settings.secondHead = timing;
    }
}

} // namespace CVynUSB3::Sim
