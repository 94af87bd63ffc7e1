#pragma once

#include "controls/ISequencerRefreshable.h"
#include "core/Array.h"
#include "core/List.h"
#include "core/Runnable.h"
#include "core/XmlNode.h"
#include "device/OffsetMessenger.h"
#include "imaging/ChunkData.h"
#include "imaging/ColorCoding.h"
#include "video/Binning.h"
#include "video/ExposureMode.h"
#include "video/PolarizedOutput.h"

#include <cstdint>

namespace CVynUSB3 {

class ChunkDataControl;
class ExposureModeControl;
class FeatureController;
class FeatureInquireable;
class FrameCombinerControl;
class IMessenger;

// A pair of 16-bit geometry values: X horizontal (width, column), Y vertical.
struct ImagePair {
    uint16_t x = 0;
    uint16_t y = 0;
    friend bool operator==(ImagePair, ImagePair) = default;
};

// The twelve geometry values of a mode, in the camera's order.
struct ImageGeometryBlock {
    uint16_t maxImageSizeX = 0;
    uint16_t maxImageSizeY = 0;
    uint16_t minImageSizeX = 0;
    uint16_t minImageSizeY = 0;
    uint16_t unitImageSizeX = 0;
    uint16_t unitImageSizeY = 0;
    uint16_t imageSizeX = 0;
    uint16_t imageSizeY = 0;
    uint16_t unitImageStartX = 0;
    uint16_t unitImageStartY = 0;
    uint16_t imageStartX = 0;
    uint16_t imageStartY = 0;
};

// The size of the frames a mode delivers.
struct ImageGeometryInfo {
    uint64_t width = 0;
    uint64_t height = 0;
};

// One partial-scan video mode of the camera: a cached copy of its register
// block, the checks and write order of every setting it offers, and the
// value-setting commands that make the camera apply a change.
//
// Getters answer from the cache while the register cache is on; setters
// read what they compare with, write, command the camera and re-read what
// the camera recomputes. Callers hold the device lock (the video controller
// takes it); the descriptor has no lock of its own.
//
// Setters that change the format run inside a ChangeGuard: when the
// outermost guard of the thread closes and its descriptor carries the change
// mark, the owner notification runs (FormatChanged).
class PartialScanDescriptor : public ISequencerRefreshable {
public:
    // Counts the guards open on this thread; the first clears the mark of
    // its descriptor, the last to close runs that descriptor's notification
    // when the mark is set. The count is per thread, so setters of two
    // cameras on two threads each notify their own change.
    class ChangeGuard {
    public:
        explicit ChangeGuard(PartialScanDescriptor& descriptor) noexcept;
        // Never throws: a failing notification is dropped.
        ~ChangeGuard();
        ChangeGuard(const ChangeGuard&) = delete;
        ChangeGuard& operator=(const ChangeGuard&) = delete;

        static int64_t OpenOnThisThread() noexcept;

    private:
        PartialScanDescriptor& descriptor_;
    };

    // The argument names and texts of the image checks, which the geometry
    // and the light-meter region share.
    struct GeometryTexts;

    // Reads the block pointer and inquires the block (all its values are
    // read). The device and the controls are not owned; the notification
    // may be null.
    PartialScanDescriptor(IMessenger* device, ChunkDataControl* chunkData, FrameCombinerControl* frameCombiner,
                          ExposureModeControl* exposureMode, uint8_t mode, Runnable* ownerNotification);
    ~PartialScanDescriptor() override = default;
    PartialScanDescriptor(const PartialScanDescriptor&) = delete;
    PartialScanDescriptor& operator=(const PartialScanDescriptor&) = delete;

    // The feature parts whose Shutter and AutoExposureLimit ranges follow
    // the frame timing (not owned).
    void SetFeatureParts(const Array<FeatureInquireable*>& inquiries, const Array<FeatureController*>& controllers);

    uint8_t GetMode() const noexcept { return mode_; }
    uint32_t GetBlockAddress() const noexcept { return block_.GetOffset(); }
    bool HasFeature(uint32_t mask) const noexcept { return (features_ & mask) != 0; }
    bool IsSequencerManaged(uint32_t mask) const noexcept { return (sequencerWord_ & mask) != 0; }
    bool HasChangeMark() const noexcept { return changed_; }
    uint8_t GetFrameRateScale() const noexcept { return frameRateScale_; }

    // Re-reads the mode flags first when forced or without the register cache.
    bool TestModeFlag(uint32_t mask, bool force);
    // Writes the flags only when the bit is not already as asked; true when
    // it changed (which sets the change mark).
    bool SetModeFlag(uint32_t mask, bool on, bool force);
    void WriteValueSettingBit30();
    void WriteValueSettingBit28();
    void WriteValueSettingBit29();

    // After a sequencer page change: the values the sequencer changes.
    void RefreshSequencerManaged() override;

    // Each reads the camera only when forced or without the register cache,
    // and only when the mode offers the setting.
    void RefreshAll(bool force);
    void RefreshColorCoding(bool force);
    void RefreshADCResolution(bool force);
    void RefreshImageGeometry(bool force);
    void RefreshPacketSize(bool force);
    void RefreshFrameRate(bool force);
    void RefreshLinePeriod(bool force);
    void RefreshLightMeterROI(bool force);
    void RefreshBinning(bool force);
    void RefreshFrameCombinerSize(bool force);
    void RefreshShutterFloor(bool force);
    void RefreshExposureMode(bool force);
    void RefreshModeFlags(bool force);
    void RefreshModeFlagsAndChunkMask(bool force);
    void RefreshPolarizedOutput(bool force);
    void RefreshDualPolarizedOutput(bool force);
    // What the camera recomputes from the frame timing: frame rate, line
    // period, the shutter floor and its limits, then the Shutter and
    // AutoExposureLimit ranges of the feature parts.
    void RefreshTiming(bool force);
    // The timing after PreserveRates or DisableOverlap: RefreshTiming.
    void RefreshTimingGroup(bool force);
    // Packet size, then the timing: what every value-setting command moves.
    void RefreshPacketGroup(bool force);
    void RefreshShutterFloorGroup(bool force);
    void RefreshGeometryGroup(bool force);
    void RefreshDualVideoOutputGroup(bool force);

    // ADC resolution.
    bool GetADCResolutionAvailable() const noexcept;
    uint8_t GetADCResolution();
    void SetADCResolution(uint8_t bits);
    uint8_t GetMaxADCResolution();
    uint8_t GetMinADCResolution();
    Array<uint8_t> GetAvailableADCResolutions();

    // Colour coding.
    const Array<ColorCoding>& GetAvailableColorCoding() const noexcept { return codings_; }
    ColorCoding GetCurrentColorCoding();
    void SetColorCoding(ColorCoding coding);

    // Chunk data of this mode.
    bool GetChunkDataAvailable();
    bool GetEnableChunkData();
    void SetEnableChunkData(bool on);
    uint64_t GetChunkDataMask();
    Array<ChunkDataField> GetEnabledChunkDataFields();
    void SetEnabledChunkDataFields(const Array<ChunkDataField>& fields);
    void EnableChunkDataField(ChunkDataField field);
    void DisableChunkDataField(ChunkDataField field);

    // Frame rate, in the frame-rate unit.
    bool GetFrameRateAvailable() const noexcept;
    float GetFrameRate();
    void SetFrameRate(float rate);
    float GetMaxFrameRate();
    float GetMinFrameRate();

    // Image geometry.
    ImagePair GetImageSize();
    void SetImageSize(ImagePair size);
    ImageGeometryBlock GetGeometryBlock() const noexcept { return geometry_; }
    ImageGeometryInfo GetImageGeometryInfo();
    void ValidateImageGeometry(ImagePair start, ImagePair size);
    uint16_t GetImageSizeX();
    void SetImageSizeX(uint16_t width);
    uint16_t GetUnitImageSizeX() const noexcept { return geometry_.unitImageSizeX; }
    uint16_t GetMaxImageSizeX() const noexcept { return geometry_.maxImageSizeX; }
    uint16_t GetMinImageSizeX() const noexcept { return geometry_.minImageSizeX; }
    uint16_t GetImageSizeY();
    void SetImageSizeY(uint16_t height);
    uint16_t GetUnitImageSizeY() const noexcept { return geometry_.unitImageSizeY; }
    uint16_t GetMaxImageSizeY() const noexcept { return geometry_.maxImageSizeY; }
    uint16_t GetMinImageSizeY() const noexcept { return geometry_.minImageSizeY; }
    void SetImageStart(ImagePair start);
    ImagePair GetImageStart();
    uint16_t GetImageStartX();
    // Writes no value-setting command: the camera applies the position with
    // the next change that sends one.
    void SetImageStartX(uint16_t startX);
    uint16_t GetUnitImageStartX() const noexcept { return geometry_.unitImageStartX; }
    uint16_t GetImageStartY();
    void SetImageStartY(uint16_t startY);
    uint16_t GetUnitImageStartY() const noexcept { return geometry_.unitImageStartY; }

    // Line period, in the line-period unit.
    bool GetLinePeriodAvailable() const noexcept;
    uint32_t GetLinePeriod();
    void SetLinePeriod(uint32_t period);
    uint32_t GetMaxLinePeriod();
    uint32_t GetMinLinePeriod();

    // Packet size, in the packet-size unit.
    bool GetPacketSizeAvailable() const noexcept;
    uint16_t GetPacketSize();
    void SetPacketSize(uint32_t size);
    uint16_t GetMaxPacketSize();
    uint16_t GetMinPacketSize();

    bool GetPreserveRatesAvailable() const noexcept;
    bool GetPreserveRates();
    void SetPreserveRates(bool on);

    // Light-meter region: start and size, validated as the image geometry.
    bool GetLightMeterROIAvailable() const noexcept;
    void ValidateLightMeterROI(ImagePair start, ImagePair size);
    ImagePair GetLightMeterROIStart();
    ImagePair GetLightMeterROISize();
    void SetLightMeterROI(ImagePair start, ImagePair size);
    uint16_t GetLightMeterROIStartX() { return GetLightMeterROIStart().x; }
    void SetLightMeterROIStartX(uint16_t value);
    uint16_t GetLightMeterROIStartY() { return GetLightMeterROIStart().y; }
    void SetLightMeterROIStartY(uint16_t value);
    uint16_t GetLightMeterROISizeX() { return GetLightMeterROISize().x; }
    void SetLightMeterROISizeX(uint16_t value);
    uint16_t GetLightMeterROISizeY() { return GetLightMeterROISize().y; }
    void SetLightMeterROISizeY(uint16_t value);

    // Binning.
    bool GetBinningAvailable() const noexcept;
    bool GetIsometricBinning() const noexcept;
    Array<uint8_t> GetAvailableVerticalBinnings();
    Array<uint8_t> GetAvailableHorizontalBinnings();
    void SetVerticalBinning(uint8_t factor);
    uint8_t GetVerticalBinning();
    void SetHorizontalBinning(uint8_t factor);
    uint8_t GetHorizontalBinning();
    bool GetBinningModeAvailable();
    Array<BinningMode> GetAvailableBinningModes();
    BinningMode GetBinningMode();
    void SetBinningMode(BinningMode mode);
    // Read from the camera every time.
    Array<BinningProperty> GetAvailableBinningProperties();
    void SetEnabledBinningProperties(const Array<BinningProperty>& properties);
    Array<BinningProperty> GetEnabledBinningProperties();

    // Frame combiner: without it the size is 1.
    bool GetFrameCombinerAvailable();
    uint16_t GetMaxFrameCombinerSize();
    uint16_t GetFrameCombinerSize();
    void SetFrameCombinerSize(uint16_t size);

    bool GetDisableOverlapAvailable() const noexcept;
    bool GetDisableOverlap();
    void SetDisableOverlap(bool on);

    // Shutter floor, in the Shutter's unit.
    bool GetShutterFloorAvailable() const noexcept;
    uint32_t GetMaxShutterFloor();
    uint32_t GetMinShutterFloor();
    uint32_t GetShutterFloor();
    void SetShutterFloor(uint32_t value);

    bool GetExposureModeAvailable();
    Array<ExposureMode> GetAvailableExposureModes();
    ExposureMode GetExposureMode();
    void SetExposureMode(ExposureMode mode);

    bool GetPolarizedOutputAvailable() const noexcept;
    Array<PolarizedOutput> GetAvailablePolarizedOutputs();
    PolarizedOutput GetPolarizedOutput();
    void SetPolarizedOutput(PolarizedOutput output);

    // The second output of a two-head camera.
    bool GetDualVideoOutputAvailable() const noexcept;
    bool GetDualVideoOutputEnable();
    void SetDualVideoOutputEnable(bool on);
    PolarizedOutput GetDualPolarizedOutput();
    void SetDualPolarizedOutput(PolarizedOutput output);

    bool GetProfilometerMode() const noexcept;
    bool GetDequarteredMode() const noexcept;

    // The children of the mode's "VideoModeSettings" element: every setting
    // the mode offers, read through its getter.
    void ToXml(List<Xml::XmlNode>& children);
    // Applies such an element (null: nothing) through the setters, in the
    // order that lets every stored value fit: each start goes to 0 before
    // its size. Stops at the first value refused; what came before stays.
    void FromXml(const Xml::XmlNode* element);
    // A saved frame rate beyond a limit by no more than the rounding of its
    // text and of the limits is that limit, so that a file the camera wrote
    // loads again; any other rate is returned unchanged.
    float SavedFrameRateWithinLimits(float rate);

private:
    void Inquire();
    void InquireADCResolutions();
    void InquireBinning();
    void InquirePolarizedOutputs();
    void InquireColorCodings();
    // Reads when forced or without the register cache.
    static bool MustRead(bool force) noexcept;
    // Stores a refreshed value, setting the change mark when it differs.
    template <class T>
    void Track(T& cached, T fresh) noexcept
    {
        if (cached != fresh)
            changed_ = true;
        cached = fresh;
    }
    // InvalidOperationException "<name> unavailable in video mode %d." unless the feature is set.
    void Require(uint32_t feature, const wchar_t* format) const;
    void RequireChunkData();
    void RequireBinningMode();
    void CheckPolarizedOutputOffered(PolarizedOutput output) const;
    void WriteChunkMask(uint64_t mask);
    void Validate(ImagePair start, ImagePair size, const GeometryTexts& texts) const;
    void WriteLightMeterROI(ImagePair start, ImagePair size, bool writeStart, bool writeSize);

    uint8_t mode_;
    Runnable* ownerNotification_;
    bool changed_ = false;
    OffsetMessenger block_;
    uint32_t sequencerWord_ = 0;
    uint8_t frameRateScale_ = 100;
    ChunkDataControl* chunkData_;
    FrameCombinerControl* frameCombiner_;
    ExposureModeControl* exposureMode_;
    uint32_t colorCoding_ = 0;
    ImageGeometryBlock geometry_;
    uint32_t features_ = 0;
    uint32_t modeFlags_ = 0;
    uint8_t adcResolution_ = 0;
    Array<uint8_t> adcResolutions_;
    uint8_t minADCResolution_ = 0;
    uint8_t maxADCResolution_ = 0;
    uint16_t packetSize_ = 0;
    uint16_t maxPacketSize_ = 0;
    uint16_t minPacketSize_ = 0;
    uint32_t linePeriod_ = 0;
    uint32_t maxLinePeriod_ = 0;
    uint32_t minLinePeriod_ = 0;
    float frameRate_ = 0.0f;
    float maxFrameRate_ = 0.0f;
    float minFrameRate_ = 0.0f;
    uint32_t shutterFloor_ = 0;
    uint32_t maxShutterFloor_ = 0;
    uint32_t minShutterFloor_ = 0;
    Array<ColorCoding> codings_;
    uint64_t chunkMask_ = 0;
    ImagePair lightMeterSize_;
    ImagePair lightMeterStart_;
    uint32_t binningWord_ = 0;
    Array<uint8_t> verticalBinnings_;
    Array<uint8_t> horizontalBinnings_;
    uint32_t frameCombinerSize_ = 0;
    uint32_t exposureWord_ = 0;
    Array<PolarizedOutput> polarizedOutputs_;
    uint32_t polarizedOutput_ = 0;
    uint32_t secondPolarizedOutput_ = 0;
    Array<BinningMode> binningModes_;
    Array<FeatureInquireable*> featureInquiries_;
    Array<FeatureController*> featureControllers_;
};

} // namespace CVynUSB3
