#pragma once

#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "core/Runnable.h"
#include "video/ChunkDataControl.h"
#include "video/ChunkSizes.h"
#include "video/ExposureModeControl.h"
#include "video/FrameCombinerControl.h"
#include "video/LineDelayControl.h"
#include "video/PatternGenControl.h"
#include "video/PartialScanDescriptor.h"
#include "video/SubsamplingModeControl.h"
#include "video/VideoMode.h"
#include "video/VideoModeDescriptor.h"

#include <array>
#include <cstdint>
#include <memory>

namespace CVynUSB3 {

class FeatureController;
class FeatureInquireable;
class IMessenger;

// The video-format part of a camera: finds the camera's partial-scan modes
// when it is opened, owns a descriptor per mode, knows the current format
// and mode, whether the sensor is monochrome, the line grouping and the
// units of packet size, line period and frame rate.
class VideoController {
public:
    static constexpr uint8_t kModeCount = 8;

    // Reads nothing: no descriptor, format 0 mode 0, monochromatic, no units.
    explicit VideoController(IMessenger* device);
    virtual ~VideoController();
    VideoController(const VideoController&) = delete;
    VideoController& operator=(const VideoController&) = delete;

    // The camera's feature parts (not owned); copied into every descriptor
    // made afterwards, whose timing changes refresh their Shutter and
    // AutoExposureLimit.
    void RegisterFeatureParts(FeatureInquireable* inquiry, FeatureController* controller);
    // What FormatChanged runs until the heads are connected; none by default.
    void SetFormatChangedHook(std::unique_ptr<Runnable> hook) noexcept { formatChangedHook_ = std::move(hook); }
    // Run by a descriptor's outermost setter guard when the format changed.
    virtual void NotifyFormatChanged();

    // At open, under the device lock: the format support, the peripherals,
    // a descriptor per offered mode, the current mode, the monochrome flag,
    // the line grouping and the units. Raises "Unsupported packet size
    // unit: %s." for a packet-size unit other than 1 KiB, after the rest
    // has taken effect.
    void Initialize();
    // A new descriptor for the mode, replacing an existing one.
    void CreateDescriptor(uint8_t mode);
    // Under the device lock: reads the format and mode when forced or
    // without the register cache, unless this controller started acquisition.
    void ReadCurrentVideoMode(bool force);
    void SetCurrentVideoMode(uint8_t mode, uint8_t format);
    // Under the device lock: the descriptor of the current mode. Outside
    // format 7 raises "Unexpected video format %d: please select a
    // PARTIAL_SCAN mode.", for a mode without one "Unsupported video mode: %d.".
    PartialScanDescriptor* GetCurrentPartialScanDescriptor();
    // Null for a mode not offered; "Array bound exceeded." from mode 8 on.
    PartialScanDescriptor* GetPartialScanDescriptor(uint8_t mode);
    bool IsVideoModeAvailable(uint8_t mode);
    Array<VideoModeDescriptor> GetAvailableVideoModes();
    VideoMode GetCurrentVideoMode();
    bool GetPartialScanSupported();
    bool GetMonochromatic();
    uint16_t GetLineGrouping();
    UnitInfo GetPacketSizeUnitInfo();
    UnitInfo GetLinePeriodUnitInfo();
    UnitInfo GetFrameRateUnitInfo();
    // Under the device lock, for the frame path: the chunk bytes that trail a
    // frame of the current mode (its enabled fields, a line record per image
    // line), the same by kind with grouped lines counted as the camera sends
    // them, and the enabled field mask (0 in a mode without chunk data).
    uint64_t GetChunkDataSize();
    ChunkSizes GetChunkSizes();
    uint64_t GetEnabledChunkDataMask();
    // The current mode stays as read while acquisition runs.
    void MarkAcquisitionStarted() noexcept { acquisitionStarted_ = true; }

    ChunkDataControl& GetChunkDataControl() noexcept { return chunkData_; }
    ExposureModeControl& GetExposureModeControl() noexcept { return exposureMode_; }
    FrameCombinerControl& GetFrameCombinerControl() noexcept { return frameCombiner_; }
    LineDelayControl& GetLineDelay() noexcept { return lineDelay_; }
    PatternGenControl& GetPatternGen() noexcept { return patternGen_; }
    SubsamplingModeControl& GetSubsamplingControl() noexcept { return subsampling_; }

private:
    void FindMonochromatic(uint32_t extendedInquiry);
    void FindUnits();

    IMessenger* device_;
    Array<FeatureInquireable*> featureInquiries_;
    Array<FeatureController*> featureControllers_;
    UnitInfo packetSizeUnit_;
    UnitInfo linePeriodUnit_;
    UnitInfo frameRateUnit_;
    Delegate<VideoController> formatChanged_{this, &VideoController::NotifyFormatChanged};
    std::unique_ptr<Runnable> formatChangedHook_;
    bool acquisitionStarted_ = false;
    bool partialScanSupported_ = false;
    std::array<std::unique_ptr<PartialScanDescriptor>, kModeCount> descriptors_;
    VideoMode currentVideoMode_{0, 0};
    bool monochromatic_ = true;
    uint16_t lineGrouping_ = 0;
    ChunkDataControl chunkData_;
    ExposureModeControl exposureMode_;
    FrameCombinerControl frameCombiner_;
    PatternGenControl patternGen_;
    LineDelayControl lineDelay_;
    SubsamplingModeControl subsampling_;
};

} // namespace CVynUSB3
