#pragma once

#include "acquisition/FrameSyncStore.h"
#include "acquisition/VideoSource.h"
#include "acquisition/VideoSourceAggregator.h"
#include "cameras/CameraFamilies.h"
#include "cameras/ScopedRegistration.h"
#include "core/Array.h"
#include "video/IAcquisitionSwitchHook.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// The two-head camera (family 10): a Vantor camera whose second head streams
// over the same connection on stream 1, with the frame ids of head 0. Its
// frames of both heads are paired by frame id (raw and processed
// separately), and polarisation outputs of degree or angle are painted in
// false colours (lowest values blue, highest yellow).
//
// Each acquisition start clears the pairs and chooses the palettes; each
// stop, also by closing, refreshing or re-initialising, releases every
// waiting GetSyncFrames. Destruction stops acquisition on both heads first,
// then takes head 1 off the video controller and the transport and the
// pairing off both heads' signals, and only then do these parts go.
class VantorMPCamera final : public VantorCamera, public virtual IVantorMPCamera, private IAcquisitionSwitchHook {
public:
    static constexpr size_t kPaletteEntries = 256;

    explicit VantorMPCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend());
    ~VantorMPCamera() override;

    IVideoSource& GetSecondaryVideoSource() override { return secondHead_; }
    // The head-1 video source itself.
    VideoSource& GetSecondaryVideoSourceObject() noexcept { return secondHead_; }
    bool GetSecondaryVideoSourceAvailable() override;
    bool GetSecondaryVideoSourceEnabled() override;
    void SetSecondaryVideoSourceEnabled(bool enabled) override;
    PolarizedOutput GetSecondaryVideoSourcePolarizedOutput() override;
    void SetSecondaryVideoSourcePolarizedOutput(PolarizedOutput output) override;
    void GetSyncFrames(Array<BufferPtr>& frames, bool wait) override;
    void GetSyncRawFrames(Array<BufferPtr>& frames, bool wait) override;

    // What a waiting GetSyncFrames waits at most: the larger ImageTimeout of
    // the two heads.
    uint32_t GetSyncTimeout();
    // A grey ramp with entry 0 blue and entry 255 yellow, in BGRA entries
    // (blue in the lowest byte).
    const Array<uint32_t>& GetPalette() const noexcept { return palette_; }
    VideoSourceAggregator& GetAggregator() noexcept { return *aggregator_; }

private:
    void OnAcquisitionStarting() override;
    void OnAcquisitionStopped() noexcept override;
    // Both heads lose their palette; then, for a monochrome coding of a mode
    // with polarised outputs and PolarizedSaturationThresholds on, a head
    // whose output is DOLP or AOLP gets the camera's.
    void ChoosePalettes();
    bool PolarizationPaletteApplies();

    VideoSource secondHead_;
    FrameSyncStore processedStore_;
    FrameSyncStore rawStore_;
    std::unique_ptr<VideoSourceAggregator> aggregator_;
    Array<uint32_t> palette_;
    // Last: undone before any part above goes.
    ScopedRegistration secondHeadConsumer_;
    ScopedRegistration secondHeadRegistration_;
    ScopedRegistration switchHook_;
};

} // namespace CVynUSB3
