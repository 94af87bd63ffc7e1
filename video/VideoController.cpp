/*
 * Opens the camera's video side and answers questions about the current mode. Initialize reads
 * everything once: format support, peripherals, one descriptor per offered partial-scan mode, the
 * current mode, sensor colour, line grouping and units. Queries on the current mode go through
 * GetCurrentPartialScanDescriptor, which re-reads format and mode only when the register cache is
 * off. While acquisition runs, format and mode are never re-read. Heads and feature parts are kept
 * in arrays that are rebuilt on every change. Every descriptor is handed the current feature
 * arrays each time they change, so Initialize must run before any current-mode query can find a
 * descriptor.
 */
#include "video/VideoController.h"

#include "controls/ISequencerRefreshable.h"
#include "video/VideoModeRegisters.h"

#include "controls/FeatureController.h"
#include "controls/UnitInfoControl.h"
#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "device/IStreamingTransport.h"
#include "video/IVideoHead.h"

#include <chrono>
#include <thread>


namespace CVynUSB3 {
namespace {

constexpr uint32_t kVideoFormatInquiry = 0xF0F00100;
constexpr uint32_t kPartialScanOffered = 1u << 24;
constexpr uint32_t kPartialScanModeInquiry = 0xF0F0019C;
constexpr uint32_t kFeaturePresenceLow = 0xF0F00408;
constexpr uint32_t kExtendedInquiryPresent = 0x10;
constexpr uint32_t kExtendedInquiry = 0xF0F00420;
constexpr uint32_t kSensorTypeReported = 1u << 27;
constexpr uint32_t kLineGroupingPresent = 1u << 31;
constexpr uint32_t kSensorType = 0xF0F00F90;
constexpr uint32_t kColorSensor = 0x1;
constexpr uint32_t kLineGrouping = 0xF0F00F80;

// Ids looked up in the unit map by FindUnits. A packet-size unit whose multiplier is anything but
// 1024 makes Initialize raise.
constexpr uint8_t kPacketSizeUnitId = 64;
constexpr uint8_t kLinePeriodUnitId = 65;
constexpr uint8_t kFrameRateUnitId = 66;
constexpr uint32_t kUnitTypeByte = 1;
constexpr uint32_t kUnitTypeHertz = 4;
constexpr double kPacketSizeMultiplier = 1024.0;

} // namespace

// sleep_ really sleeps by default; SetSleep replaces it, for example to shorten the retry waits of
// the acquisition switch. Every peripheral shares this controller's messenger.
VideoController::VideoController(IMessenger* device, IStreamingTransport* transport)
    : device_(device), transport_(transport),
      sleep_([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }), chunkData_(device), exposureMode_(device), frameCombiner_(device), patternGen_(device),
      lineDelay_(device), subsampling_(device)
{
    if (transport_ != nullptr)
        transport_->RegisterVideoController(this);
}

// Every feature controller still registered loses its light-meter region here, so none keeps
// calling into a destroyed controller. The transport also forgets this controller.
VideoController::~VideoController()
{
    for (FeatureController* controller : featureControllers_)
        controller->DetachLightMeterRegion(this);
    if (transport_ != nullptr)
        transport_->UnregisterVideoController(this);
}

namespace {

// Builds a copy one element longer and moves it in, so every add costs a full copy. A part already
// present is appended again, not refused. Example: [a, b] plus c gives [a, b, c].
template <class Part>
void Append(Array<Part*>& parts, Part* part)
{
    Array<Part*> grown(parts.Count() + 1);
    for (size_t i = 0; i < parts.Count(); ++i)
        grown[i] = parts[i];
    grown[parts.Count()] = part;
    parts = std::move(grown);
}

// Compacts in place and keeps the order, dropping every occurrence of the part. Example: [a, b, a,
// c] minus a copies b and c forward, kept = 2, giving [b, c]. A part that is absent leaves the
// array unchanged.
template <class Part>
void Remove(Array<Part*>& parts, Part* part)
{
    size_t kept = 0;
    for (size_t i = 0; i < parts.Count(); ++i)
        if (parts[i] != part)
            parts[kept++] = parts[i];
    parts.Resize(kept);
}

} // namespace

void VideoController::RegisterHead(IVideoHead* head)
{
    Append(heads_, head);
}

void VideoController::UnregisterHead(IVideoHead* head)
{
    Remove(heads_, head);
}

// The descriptors receive the shrunk arrays so none keeps a removed part. The controller's region
// is detached even if it was never registered.
void VideoController::UnregisterFeatureParts(FeatureInquireable* inquiry, FeatureController* controller)
{
    if (inquiry != nullptr)
        Remove(featureInquiries_, inquiry);
    if (controller != nullptr) {
        Remove(featureControllers_, controller);
        controller->DetachLightMeterRegion(this);
    }
    for (auto& descriptor : descriptors_)
        if (descriptor)
            descriptor->SetFeatureParts(featureInquiries_, featureControllers_);
}

void VideoController::RefreshDescriptors()
{
    if (pageRefreshHook_ != nullptr)
        pageRefreshHook_->RefreshSequencerManaged();
    else
        RefreshDescriptorsOnly();
}

void VideoController::RefreshDescriptorsOnly()
{
    auto lock = device_->Lock(true);
    for (auto& descriptor : descriptors_)
        if (descriptor)
            descriptor->RefreshSequencerManaged();
}

// The arrays grow the same way Append grows them. Descriptors that exist now receive the new
// arrays here. CreateDescriptor hands them to descriptors made later.
void VideoController::RegisterFeatureParts(FeatureInquireable* inquiry, FeatureController* controller)
{
    const auto append = [](auto& parts, auto* part) {
        std::remove_reference_t<decltype(parts)> grown(parts.Count() + 1);
        for (size_t i = 0; i < parts.Count(); ++i)
            grown[i] = parts[i];
        grown[parts.Count()] = part;
        parts = std::move(grown);
    };
    if (inquiry != nullptr)
        append(featureInquiries_, inquiry);
    if (controller != nullptr) {
        append(featureControllers_, controller);
        controller->SetLightMeterRegion(this);
    }
    for (auto& descriptor : descriptors_)
        if (descriptor)
            descriptor->SetFeatureParts(featureInquiries_, featureControllers_);
}

// Heads raise theirs before the optional hook runs.
void VideoController::NotifyFormatChanged()
{
    for (IVideoHead* head : heads_)
        head->RaiseFormatChanged();
    if (formatChangedHook_)
        formatChangedHook_->Run();
}

// The order matters. The frame combiner must be inquired before its version becomes every head's
// packet mode. Slots are cleared so that a mode no longer offered stays empty. The current mode is
// read only after the descriptors exist, because its colour coding comes from one. The colour
// fallback also scans the descriptors.
void VideoController::Initialize()
{
    auto lock = device_->Lock(true);
    partialScanSupported_ = (device_->ReadQuadlet(kVideoFormatInquiry) & kPartialScanOffered) != 0;

    chunkData_.InquireAvailable();
    exposureMode_.InquireAvailable();
    frameCombiner_.InquireAvailable();
    const auto packetMode = static_cast<uint8_t>(frameCombiner_.GetVersion());
    for (IVideoHead* head : heads_)
        head->SetPacketMode(packetMode);

    for (auto& descriptor : descriptors_)
        descriptor.reset();
    if (partialScanSupported_) {
        const uint32_t offered = device_->ReadQuadlet(kPartialScanModeInquiry);
        // Mode n is tested at bit 31 − n. Example: offered = 0xA0000000 has bits 31 and 29 set, so
        // descriptors are made for modes 0 and 2.
        for (uint8_t mode = 0; mode < kModeCount; ++mode)
            if ((offered & (0x80000000u >> mode)) != 0)
                CreateDescriptor(mode);
    }

    ReadCurrentVideoMode(true);

    const bool hasExtendedInquiry = (device_->ReadQuadlet(kFeaturePresenceLow) & kExtendedInquiryPresent) != 0;
    // Without the extended inquiry, 0 stands in for it, so neither the sensor type nor the line
    // grouping is read.
    const uint32_t extendedInquiry = hasExtendedInquiry ? device_->ReadQuadlet(kExtendedInquiry) : 0;
    FindMonochromatic(extendedInquiry);
    lineGrouping_ = 0;
    // Only the low 16 bits of the register are kept.
    if ((extendedInquiry & kLineGroupingPresent) != 0)
        lineGrouping_ = static_cast<uint16_t>(device_->ReadQuadlet(kLineGrouping));

    patternGen_.InquireAvailable();
    lineDelay_.InquireAvailable();
    subsampling_.InquireAvailable();
    for (IVideoHead* head : heads_)
        head->RefreshFlipModeControl();

    FindUnits();
    if (packetSizeUnit_.GetMultiplier() != kPacketSizeMultiplier)
        throw Exception(StringUtils::Format(L"Unsupported packet size unit: %s.", packetSizeUnit_.ToString()).CStr());
}

// The camera is taken as monochrome unless the sensor-type register has bit 0 set, or, when no
// type is reported, some descriptor offers a colour coding.
void VideoController::FindMonochromatic(uint32_t extendedInquiry)
{
    monochromatic_ = true;
    if ((extendedInquiry & kSensorTypeReported) != 0) {
        monochromatic_ = (device_->ReadQuadlet(kSensorType) & kColorSensor) == 0;
        return;
    }
    // Raw codings come from colour sensors and monochrome ones alike: only
    // a coding that carries colour makes the camera a colour camera.
    for (const auto& descriptor : descriptors_) {
        if (!descriptor)
            continue;
        for (ColorCoding coding : descriptor->GetAvailableColorCoding())
            if (coding.IsColor()) {
                monochromatic_ = false;
                return;
            }
    }
}

// Defaults are set first; the map replaces each one only for an id it contains. Without the map,
// all three defaults stay.
void VideoController::FindUnits()
{
    packetSizeUnit_ = UnitInfo(true, 10, kUnitTypeByte);
    frameRateUnit_ = UnitInfo(false, 0, kUnitTypeHertz);
    linePeriodUnit_ = UnitInfo();
    UnitInfo::Control map(device_);
    map.InquireAvailable();
    if (!map.GetAvailable())
        return;
    if (map.Contains(kPacketSizeUnitId))
        packetSizeUnit_ = map.GetUnitInfo(kPacketSizeUnitId);
    if (map.Contains(kFrameRateUnitId))
        frameRateUnit_ = map.GetUnitInfo(kFrameRateUnitId);
    if (map.Contains(kLinePeriodUnitId))
        linePeriodUnit_ = map.GetUnitInfo(kLinePeriodUnitId);
}

// at() raises for mode 8 or above. The old descriptor is freed before the new one is allocated.
// The formatChanged_ delegate lets the descriptor's setters reach NotifyFormatChanged.
void VideoController::CreateDescriptor(uint8_t mode)
{
    auto& slot = descriptors_.at(mode);
    slot.reset();
    slot = GuardAllocation([&] {
        return std::make_unique<PartialScanDescriptor>(device_, &chunkData_, &frameCombiner_, &exposureMode_, mode,
                                                       &formatChanged_);
    });
    slot->SetFeatureParts(featureInquiries_, featureControllers_);
}

void VideoController::ReadCurrentVideoMode(bool force)
{
    auto lock = device_->Lock(true);
    // Returns without reading while this controller acquires. It also returns when the register
    // cache is on and the read is not forced. With the cache off, the read is forced anyway.
    if (acquisitionStarted_ || !(force || !GlobalOptions::GetRegisterCacheEnabled()))
        return;
    // Only the top three bits count, so format and mode both fall in 0..7.
    const uint32_t format = device_->ReadQuadlet(VideoModeRegister::CurrentFormat) >> 29;
    const uint32_t mode = device_->ReadQuadlet(VideoModeRegister::CurrentMode) >> 29;
    SetCurrentVideoMode(static_cast<uint8_t>(mode), static_cast<uint8_t>(format));
}

void VideoController::SetCurrentVideoMode(uint8_t mode, uint8_t format)
{
    // Outside partial scan, no colour coding is kept.
    if (format != VideoMode::kPartialScanFormat) {
        currentVideoMode_ = VideoMode(format, mode);
        return;
    }
    // A mode of 8 or above, or one without a descriptor, gets ColorCoding::Undefined rather than
    // raising.
    PartialScanDescriptor* descriptor = mode < kModeCount ? descriptors_[mode].get() : nullptr;
    const ColorCoding coding = descriptor != nullptr ? descriptor->GetCurrentColorCoding() : ColorCoding::Undefined;
    currentVideoMode_ = VideoMode(format, mode, coding);
}

PartialScanDescriptor* VideoController::GetCurrentPartialScanDescriptor()
{
    auto lock = device_->Lock(true);
    // Refreshes only when the register cache is off; otherwise the mode last read is used.
    ReadCurrentVideoMode(false);
    const uint8_t format = currentVideoMode_.GetFormat();
    if (format != VideoMode::kPartialScanFormat)
        throw InvalidOperationException(
            StringUtils::Format(L"Unexpected video format %d: please select a PARTIAL_SCAN mode.", format));
    PartialScanDescriptor* descriptor = GetPartialScanDescriptor(currentVideoMode_.GetMode());
    // The camera names a mode it did not offer at open.
    if (descriptor == nullptr)
        throw InvalidOperationException(
            StringUtils::Format(L"Unsupported video mode: %d.", currentVideoMode_.GetMode()));
    return descriptor;
}

PartialScanDescriptor* VideoController::GetPartialScanDescriptor(uint8_t mode)
{
    if (mode >= kModeCount)
        throw InvalidOperationException(L"Array bound exceeded.");
    // Below 8 this may still be null when the mode was not offered at open.
    return descriptors_[mode].get();
}

bool VideoController::IsVideoModeAvailable(uint8_t mode)
{
    auto lock = device_->Lock(true);
    return mode < kModeCount && descriptors_[mode] != nullptr;
}

Array<VideoModeDescriptor> VideoController::GetAvailableVideoModes()
{
    auto lock = device_->Lock(true);
    // First counts the filled slots, then fills an array of exactly that size in mode order.
    // Example: descriptors for modes 0 and 2 give two entries, mode 0 first.
    size_t count = 0;
    for (const auto& descriptor : descriptors_)
        count += descriptor ? 1 : 0;
    Array<VideoModeDescriptor> result(count);
    size_t next = 0;
    for (const auto& descriptor : descriptors_)
        if (descriptor)
            result[next++] = VideoModeDescriptor(descriptor->GetMode(), descriptor->GetAvailableColorCoding(),
                                                 descriptor->GetMaxImageSizeX(), descriptor->GetMaxImageSizeY());
    return result;
}

VideoMode VideoController::GetCurrentVideoMode()
{
    auto lock = device_->Lock(true);
    return currentVideoMode_;
}

bool VideoController::GetPartialScanSupported()
{
    auto lock = device_->Lock(true);
    return partialScanSupported_;
}

bool VideoController::GetMonochromatic()
{
    auto lock = device_->Lock(true);
    return monochromatic_;
}

uint16_t VideoController::GetLineGrouping()
{
    auto lock = device_->Lock(true);
    return lineGrouping_;
}

uint64_t VideoController::GetEnabledChunkDataMask()
{
    auto lock = device_->Lock(true);
    PartialScanDescriptor* mode = GetCurrentPartialScanDescriptor();
    // Outside partial scan this raises before the mask is read.
    return mode->GetChunkDataAvailable() ? mode->GetChunkDataMask() : 0;
}

uint64_t VideoController::GetChunkDataSize()
{
    auto lock = device_->Lock(true);
    const uint64_t mask = GetEnabledChunkDataMask();
    // Counts one chunk line per image line of the current mode, with no grouping applied.
    return chunkData_.GetChunkSizes(mask, GetCurrentPartialScanDescriptor()->GetImageSizeY()).total;
}

ChunkSizes VideoController::GetChunkSizes()
{
    auto lock = device_->Lock(true);
    PartialScanDescriptor* mode = GetCurrentPartialScanDescriptor();
    LineGroupingInputs grouping;
    grouping.peripheralSupportsGrouping = chunkData_.GetAvailable() && chunkData_.GetLineGroupingSupported();
    grouping.groupingValue = lineGrouping_;
    grouping.monochrome = monochromatic_;
    grouping.coding = mode->GetCurrentColorCoding();
    grouping.hasBinning = mode->GetBinningAvailable();
    // Without binning, a vertical factor of 1 is assumed.
    grouping.verticalBinning = grouping.hasBinning ? mode->GetVerticalBinning() : 1;
    return chunkData_.GetChunkSizes(GetEnabledChunkDataMask(), GroupedChunkLines(mode->GetImageSizeY(), grouping));
}

UnitInfo VideoController::GetPacketSizeUnitInfo()
{
    auto lock = device_->Lock(true);
    return packetSizeUnit_;
}

UnitInfo VideoController::GetLinePeriodUnitInfo()
{
    auto lock = device_->Lock(true);
    return linePeriodUnit_;
}

UnitInfo VideoController::GetFrameRateUnitInfo()
{
    auto lock = device_->Lock(true);
    return frameRateUnit_;
}

} // namespace CVynUSB3
