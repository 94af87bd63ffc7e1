#pragma once

#include "controls/ILightMeterRegion.h"
#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "core/List.h"
#include "core/Runnable.h"
#include "core/XmlNode.h"
#include "device/IStreamingVideoController.h"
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
#include <functional>
#include <memory>

namespace CVynUSB3 {

class FeatureController;
class FeatureInquireable;
class IAcquisitionSwitchHook;
class IMessenger;
class ISequencerGuard;
class ISequencerRefreshable;
class IStreamingTransport;
class IVideoHead;

// The video-format part of a camera: finds the camera's partial-scan modes
// when it is opened, owns a descriptor per mode, knows the current format
// and mode, whether the sensor is monochrome, the line grouping and the
// units of packet size, line period and frame rate. It answers the feature
// controller's light-meter members with the current mode's region.
class VideoController : public IStreamingVideoController, public ILightMeterRegion {
public:
    static constexpr uint8_t kModeCount = 8;
    // Waits between two writes of the acquisition switch, and how many
    // read-backs follow the first before the switch counts as failed.
    static constexpr uint32_t kSwitchRetryMs = 100;
    static constexpr uint32_t kSwitchRetries = 50;
    using SleepFunction = std::function<void(uint32_t ms)>;

    // Reads nothing: no descriptor, format 0 mode 0, monochromatic, no units.
    // With a transport, registers itself there as one of its controllers.
    explicit VideoController(IMessenger* device, IStreamingTransport* transport = nullptr);
    ~VideoController() override;
    VideoController(const VideoController&) = delete;
    VideoController& operator=(const VideoController&) = delete;

    // The camera's feature parts (not owned); given to every descriptor,
    // whose timing changes refresh their Shutter and AutoExposureLimit. The
    // feature controller's light-meter region becomes this controller's
    // until it goes; both parts must outlive it.
    void RegisterFeatureParts(FeatureInquireable* inquiry, FeatureController* controller);
    // Undoes RegisterFeatureParts for these parts (null: none); the light-
    // meter region is detached from the controller.
    void UnregisterFeatureParts(FeatureInquireable* inquiry, FeatureController* controller);
    // The video source of a head (not owned), in head order; a head
    // unregisters before it goes, never while acquisition runs.
    void RegisterHead(IVideoHead* head);
    void UnregisterHead(IVideoHead* head);
    // The camera's sequencer (not owned); without one nothing is refused.
    void SetSequencerGuard(ISequencerGuard* guard) noexcept { sequencer_ = guard; }
    // After a sequencer page change: with a page-refresh hook (the camera's,
    // which re-reads everything the sequencer manages) the hook runs,
    // otherwise RefreshDescriptorsOnly. Not owned; null removes it.
    void RefreshDescriptors();
    void SetPageRefreshHook(ISequencerRefreshable* hook) noexcept { pageRefreshHook_ = hook; }
    // The sequencer-managed values of every partial-scan descriptor, under
    // the device lock.
    void RefreshDescriptorsOnly();
    // The camera's additions to the acquisition switch (not owned; null
    // removes them): run as each start begins and after each stop.
    void SetAcquisitionSwitchHook(IAcquisitionSwitchHook* hook) noexcept { switchHook_ = hook; }
    // How the acquisition switch waits between its retries.
    void SetSleep(SleepFunction sleep) { sleep_ = std::move(sleep); }
    // Also run at every FormatChanged, after the heads raised theirs.
    void SetFormatChangedHook(std::unique_ptr<Runnable> hook) noexcept { formatChangedHook_ = std::move(hook); }
    // Run by a descriptor's outermost setter guard when the format changed:
    // every head raises its FormatChanged.
    virtual void NotifyFormatChanged();
    void SetFeatureTableVersion(uint16_t version);
    void ResetHeadsBitmapColorCoding();
    ImageGeometryInfo GetImageGeometryInfo();

    // Acquisition on: refuses when the camera already streams for another
    // party (a streaming bit is taken as this connection's own only with the
    // camera's busy marker held, or when this connection's own stop could
    // not reach the camera, in which case the reopen clears it; never while
    // another connection of this process streams the camera) or isometric
    // binning factors differ; starts the heads, then the transport, then
    // switches the camera on. Off: switches the camera
    // off, then stops the transport and the heads; once all that went
    // through, the sequencer follows the page the run left the camera on.
    // Both under the device lock.
    virtual void SetAcquire(bool on);
    bool GetAcquire();
    // Heads first, then the transport; a failure stops the heads started.
    void StartAcquisition();
    // The transport, then every head's packet input under the dispatch
    // mutex, then every head.
    void StopAcquisition() override;
    // With the register cache on and no force, whether this controller
    // started; otherwise the camera's streaming bit.
    bool IsAcquiring(bool force) override;
    // Raises "Cannot change %s during acquisition." (or "... of one of the
    // heads.") while this controller or another on the transport acquires.
    void CheckNotAcquiring(const wchar_t* settingName);

    void SetVideoMode(uint8_t mode);
    uint8_t GetVideoMode();
    ColorCoding GetColorCoding();
    void SetColorCoding(ColorCoding coding);
    // The current mode's packet size, 16 outside partial scan or in a mode
    // without a packet size.
    uint32_t GetPacketSize();
    uint32_t QueryPacketSize() { return GetPacketSize(); }

    // Settings of the current mode, refused during acquisition where a
    // change would alter the frame layout.
    void SetADCResolution(uint8_t bits);
    void SetEnableChunkData(bool on);
    void SetEnabledChunkDataFields(const Array<ChunkDataField>& fields);
    void EnableChunkDataField(ChunkDataField field);
    void DisableChunkDataField(ChunkDataField field);
    ImagePair GetImageSize();
    void SetImageSize(ImagePair size);
    void SetImageSizeX(uint16_t width);
    void SetImageSizeY(uint16_t height);
    void SetImageStartX(uint16_t startX);
    void SetImageStartY(uint16_t startY);
    void SetPacketSize(uint32_t size);
    void SetPreserveRates(bool on);
    void SetHorizontalBinning(uint8_t factor);
    void SetVerticalBinning(uint8_t factor);
    void SetFrameCombinerSize(uint16_t size);
    void SetDisableOverlap(bool on);
    void SetShutterFloor(uint32_t value);
    void SetTimeStampExponent(int16_t exponent);
    void SetExposureMode(ExposureMode mode);
    void SetPolarizedOutput(PolarizedOutput output);
    // Changed during acquisition too.
    void SetLinePeriod(uint32_t period);
    void SetFrameRate(float rate);
    void SetBinningMode(BinningMode mode);
    void SetEnabledBinningProperties(const Array<BinningProperty>& properties);

    // The current mode's values, each under the device lock.
    bool GetADCResolutionAvailable();
    uint8_t GetADCResolution();
    uint8_t GetMaxADCResolution();
    uint8_t GetMinADCResolution();
    Array<uint8_t> GetAvailableADCResolutions();
    Array<ColorCoding> GetAvailableColorCoding();
    bool GetIsometricBinning();
    bool GetChunkDataAvailable();
    bool GetEnableChunkData();
    Array<ChunkDataField> GetEnabledChunkDataFields();
    bool GetFrameRateAvailable();
    float GetFrameRate();
    float GetMaxFrameRate();
    float GetMinFrameRate();
    bool GetBinningAvailable();
    bool GetBinningModeAvailable();
    Array<BinningMode> GetAvailableBinningModes();
    BinningMode GetBinningMode();
    uint8_t GetHorizontalBinning();
    uint8_t GetVerticalBinning();
    Array<BinningProperty> GetAvailableBinningProperties();
    Array<BinningProperty> GetEnabledBinningProperties();
    Array<uint8_t> GetAvailableVerticalBinnings();
    Array<uint8_t> GetAvailableHorizontalBinnings();
    uint16_t GetImageSizeX();
    uint16_t GetImageSizeY();
    uint16_t GetImageStartX();
    uint16_t GetImageStartY();
    uint16_t GetMaxImageSizeX();
    uint16_t GetMaxImageSizeY();
    uint16_t GetMinImageSizeX();
    uint16_t GetMinImageSizeY();
    uint16_t GetUnitImageStartX();
    uint16_t GetUnitImageStartY();
    uint16_t GetUnitImageSizeX();
    uint16_t GetUnitImageSizeY();
    bool GetLinePeriodAvailable();
    uint32_t GetLinePeriod();
    uint32_t GetMaxLinePeriod();
    uint32_t GetMinLinePeriod();
    bool GetPacketSizeAvailable();
    uint16_t GetMaxPacketSize();
    uint16_t GetMinPacketSize();
    bool GetPreserveRatesAvailable();
    bool GetPreserveRates();
    uint16_t GetMaxFrameCombinerSize();
    uint16_t GetFrameCombinerSize();
    bool GetDisableOverlapAvailable();
    bool GetDisableOverlap();
    bool GetShutterFloorAvailable();
    uint32_t GetMaxShutterFloor();
    uint32_t GetMinShutterFloor();
    uint32_t GetShutterFloor();
    bool GetExposureModeAvailable();
    Array<ExposureMode> GetAvailableExposureModes();
    ExposureMode GetExposureMode();
    bool GetPolarizedOutputAvailable();
    Array<PolarizedOutput> GetAvailablePolarizedOutputs();
    PolarizedOutput GetPolarizedOutput();
    // The second head's output in the current mode (the two-head camera):
    // the setters are refused during acquisition under the second head's
    // setting names, "SecondaryVideoSourceEnabled" and
    // "SecondaryVideoSourcePolarizedOutput".
    bool GetDualVideoOutputAvailable();
    bool GetDualVideoOutputEnable();
    void SetDualVideoOutputEnable(bool on);
    PolarizedOutput GetDualPolarizedOutput();
    void SetDualPolarizedOutput(PolarizedOutput output);
    bool GetProfilometerMode();
    bool GetDequarteredMode();
    // The frame combiner: a timeout of 0 means none.
    bool GetFrameCombinerAvailable();
    uint32_t GetMaxFrameCombinerTimeout();
    uint32_t GetFrameCombinerTimeout();
    void SetFrameCombinerTimeout(uint32_t timeout);
    UnitInfo GetFrameCombinerTimeoutUnitInfo();
    bool GetFrameCombinerExternalFlushAvailable();
    bool GetFrameCombinerExternalFlushEnabled();
    void SetFrameCombinerExternalFlushEnabled(bool enabled);
    Array<uint8_t> GetAvailableFrameCombinerExternalFlushInputs();
    void SetFrameCombinerExternalFlushInput(uint8_t input);
    uint8_t GetFrameCombinerExternalFlushInput();
    bool GetFrameCombinerInvertExternalFlushInput();
    void SetFrameCombinerInvertExternalFlushInput(bool invert);
    void FrameCombinerFlush();
    // Chunk data's time stamp and fields.
    Array<int16_t> GetAvailableTimeStampExponents();
    int16_t GetTimeStampExponent();
    bool GetTimeStampReadable();
    uint16_t GetTimeStamp();
    Array<ChunkDataField> GetAvailableChunkDataFields();
    // The Shutter's unit from the first feature inquiry; "Array bound
    // exceeded." without one.
    UnitInfo GetShutterFloorUnitInfo();

    // The light-meter region of the current mode, each under the device lock
    // and changed during acquisition too. Outside partial scan there is none.
    bool HasLightMeterROI() override;
    void SetLightMeterROI(uint16_t startX, uint16_t startY, uint16_t sizeX, uint16_t sizeY) override;
    void SetLightMeterROIStartX(uint16_t value) override;
    uint16_t GetLightMeterROIStartX() override;
    void SetLightMeterROIStartY(uint16_t value) override;
    uint16_t GetLightMeterROIStartY() override;
    void SetLightMeterROISizeX(uint16_t value) override;
    uint16_t GetLightMeterROISizeX() override;
    void SetLightMeterROISizeY(uint16_t value) override;
    uint16_t GetLightMeterROISizeY() override;

    // What the streaming transport asks of it.
    uint32_t GetRequiredBandwidth() override { return QueryPacketSize(); }
    bool IsStarted() override { return acquisitionStarted_; }
    void MarkStarted() override { MarkAcquisitionStarted(); }
    void SwitchAcquisitionOff() override { SetAcquire(false); }
    void OnRevisionRead(uint16_t revision) override { SetFeatureTableVersion(revision); }
    void EndFrameFetches() override;
    void OnOpened(bool initialize) override;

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

    // The children of the controller's element in the camera settings file:
    // the current mode, every offered mode's settings (visiting each other
    // mode and returning to the current one, whose rates it gives back) and
    // the video peripherals. Switches modes, so it is refused during
    // acquisition.
    void ToXml(List<Xml::XmlNode>& children);
    // Applies such an element (null: nothing): each offered mode's settings,
    // then the saved current mode, at the rates it holds then, then the
    // peripherals. Stops at the first failure; what came before stays
    // applied.
    void FromXml(const Xml::XmlNode* element);

    ChunkDataControl& GetChunkDataControl() noexcept { return chunkData_; }
    ExposureModeControl& GetExposureModeControl() noexcept { return exposureMode_; }
    FrameCombinerControl& GetFrameCombinerControl() noexcept { return frameCombiner_; }
    // Under the device lock, like every other getter, so that a caller
    // never sees a control while another thread re-initialises it.
    LineDelayControl& GetLineDelay();
    PatternGenControl& GetPatternGen();
    SubsamplingModeControl& GetSubsamplingControl();

private:
    void FindMonochromatic(uint32_t extendedInquiry);
    // Writes the camera's streaming switch until it reads back as asked.
    void SwitchCamera(bool on, const wchar_t* failure);
    // At open: a camera that still streams from this connection's own
    // acquisition (one its going away cut short) is switched off, unless
    // another party streams it now; the note is kept until the bit is
    // switched off or found clear.
    void SwitchOffStreamingLeftOn();
    void CheckBinningMatches();
    void StopHeads(size_t count);
    void NotifyAcquisitionStopped() noexcept;
    // Never raises: a stop that went through is not failed by it.
    void FollowSequencerPage() noexcept;
    template <class Change>
    void ChangeStopped(const wchar_t* settingName, Change change);
    template <class Change>
    void ChangeAnyTime(Change change);
    template <class Read>
    auto Query(Read read);
    void FindUnits();
    // The saved modes in document order, each applied when it is offered.
    void LoadModeSettings(const Xml::XmlNode& element);
    // Switches to the saved current mode, keeping the rates it holds.
    void ReturnToSavedMode(uint8_t mode);
    void LoadPeripherals(const Xml::XmlNode& element);

    IMessenger* device_;
    IStreamingTransport* transport_;
    Array<FeatureInquireable*> featureInquiries_;
    Array<FeatureController*> featureControllers_;
    UnitInfo packetSizeUnit_;
    UnitInfo linePeriodUnit_;
    UnitInfo frameRateUnit_;
    Delegate<VideoController> formatChanged_{this, &VideoController::NotifyFormatChanged};
    std::unique_ptr<Runnable> formatChangedHook_;
    ISequencerGuard* sequencer_ = nullptr;
    ISequencerRefreshable* pageRefreshHook_ = nullptr;
    IAcquisitionSwitchHook* switchHook_ = nullptr;
    SleepFunction sleep_;
    bool acquisitionStarted_ = false;
    Array<IVideoHead*> heads_;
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
