/*
 * Builds the two-head camera on the Vantor base. Head 1 is a second video source on the same
 * device, hooked into the transport and the video controller through scoped registrations. An
 * aggregator pairs both heads' raw and processed frames in two stores. The video controller calls
 * back through the acquisition switch hook: each start resets the pairing and chooses false-colour
 * palettes, and each stop releases waiting fetches. Sync fetches wait at most the larger head
 * time-out, or not at all.
 */
#include "cameras/VantorMPCamera.h"

#include "controls/Feature.h"
#include "video/VideoMode.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

constexpr uint8_t kHead1 = 1;

// Entry i is opaque grey with i in each of the three colour bytes, so i = 128 gives 0xFF808080;
// only the two end entries are then replaced.
Array<uint32_t> MakeFalseColourPalette()
{
    Array<uint32_t> palette(VantorMPCamera::kPaletteEntries);
    for (uint32_t i = 0; i < palette.Count(); ++i)
        palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
    palette[0] = 0xFF0000FFu;                    // blue
    palette[palette.Count() - 1] = 0xFFFFFF00u; // red and green: yellow
    return palette;
}

// Only degree and angle of polarisation get the false-colour palette; every other output keeps
// none.
bool IsDegreeOrAngle(PolarizedOutput output) noexcept
{
    return output == PolarizedOutput::DOLP || output == PolarizedOutput::AOLP;
}

} // namespace

VantorMPCamera::VantorMPCamera(std::shared_ptr<Platform::UsbBackend> backend)
    : VantorCamera(CameraFamilyCode::VantorMP, std::move(backend)),
      secondHead_(&GetDevice(), kHead1, GetAcquisitionFormat()), palette_(MakeFalseColourPalette())
{
    // Head 1 is the transport's second consumer (stream 1) and the video
    // controller's second head.
    secondHeadConsumer_ =
        ScopedRegistration([this] { GetStreamingController().RegisterConsumer(&secondHead_.GetAssembler()); },
                           [this] { GetStreamingController().UnregisterConsumer(&secondHead_.GetAssembler()); });
    secondHeadRegistration_ = ScopedRegistration([this] { GetVideoController().RegisterHead(&secondHead_); },
                                                 [this] { GetVideoController().UnregisterHead(&secondHead_); });
    VideoSource& head0 = GetVideoSource();
    // The processed and raw signals of both heads feed the aggregator, which keeps raw and
    // processed pairs in their own stores.
    aggregator_ = std::make_unique<VideoSourceAggregator>(
        std::vector<VideoSourceAggregator::Source>{
            {&head0, &head0.GetEvents().frameAcquiredSignal, &head0.GetEvents().rawFrameAcquiredSignal},
            {&secondHead_, &secondHead_.GetEvents().frameAcquiredSignal,
             &secondHead_.GetEvents().rawFrameAcquiredSignal}},
        rawStore_, processedStore_);
    // Until the first acquisition starts no set can come: fetches answer at
    // once, as after a stop, instead of waiting out their time-out.
    aggregator_->AbortWaits();
    // The hook goes in last, once the aggregator exists, because its start and stop callbacks use
    // it.
    switchHook_ = ScopedRegistration([this] { GetVideoController().SetAcquisitionSwitchHook(this); },
                                     [this] { GetVideoController().SetAcquisitionSwitchHook(nullptr); });
}

VantorMPCamera::~VantorMPCamera()
{
    // Acquisition stopped on both heads and no host callback of either any
    // more; the registrations are undone next, then the parts go.
    Shutdown();
    // Head 1's events are switched off after Shutdown and before the registrations and the
    // aggregator go.
    secondHead_.DisableEvents();
}

bool VantorMPCamera::GetSecondaryVideoSourceAvailable()
{
    return GetVideoController().GetDualVideoOutputAvailable();
}

bool VantorMPCamera::GetSecondaryVideoSourceEnabled()
{
    return GetVideoController().GetDualVideoOutputEnable();
}

void VantorMPCamera::SetSecondaryVideoSourceEnabled(bool enabled)
{
    GetVideoController().SetDualVideoOutputEnable(enabled);
}

PolarizedOutput VantorMPCamera::GetSecondaryVideoSourcePolarizedOutput()
{
    return GetVideoController().GetDualPolarizedOutput();
}

void VantorMPCamera::SetSecondaryVideoSourcePolarizedOutput(PolarizedOutput output)
{
    GetVideoController().SetDualPolarizedOutput(output);
}

uint32_t VantorMPCamera::GetSyncTimeout()
{
    // Head 0 at 1000 and head 1 at 3000 gives 3000, so a set is not given up before the slower
    // head could deliver.
    return std::max(GetVideoSource().GetImageTimeout(), secondHead_.GetImageTimeout());
}

void VantorMPCamera::GetSyncFrames(Array<BufferPtr>& frames, bool wait)
{
    // Without wait the aggregator is asked with a time-out of 0 instead of the sync time-out.
    frames = aggregator_->FetchFrames(wait ? GetSyncTimeout() : 0);
}

void VantorMPCamera::GetSyncRawFrames(Array<BufferPtr>& frames, bool wait)
{
    frames = aggregator_->FetchRawFrames(wait ? GetSyncTimeout() : 0);
}

void VantorMPCamera::OnAcquisitionStarting()
{
    // Pairs left from the previous acquisition are dropped before palettes are chosen and new
    // frames arrive.
    aggregator_->Reset();
    ChoosePalettes();
}

void VantorMPCamera::OnAcquisitionStopped() noexcept
{
    aggregator_->AbortWaits();
}

void VantorMPCamera::ChoosePalettes()
{
    VideoSource& head0 = GetVideoSource();
    // Both palettes are cleared first, so a head skipped below ends with none rather than the
    // previous acquisition's.
    head0.SetProcessedPalette(std::nullopt);
    secondHead_.SetProcessedPalette(std::nullopt);
    if (!PolarizationPaletteApplies())
        return;
    VideoController& video = GetVideoController();
    if (IsDegreeOrAngle(video.GetPolarizedOutput()))
        head0.SetProcessedPalette(palette_);
    // Head 1 gets a palette only while dual output is available and its own output is degree or
    // angle.
    if (video.GetDualVideoOutputAvailable() && IsDegreeOrAngle(video.GetDualPolarizedOutput()))
        secondHead_.SetProcessedPalette(palette_);
}

bool VantorMPCamera::PolarizationPaletteApplies()
{
    VideoController& video = GetVideoController();
    // Outside the partial-scan format there are no polarised outputs.
    if (video.GetCurrentVideoMode().GetFormat() != VideoMode::kPartialScanFormat)
        return false;
    if (!video.GetPolarizedOutputAvailable() || video.GetColorCoding().IsColor())
        return false;
    constexpr Feature thresholds = Feature::PolarizedSaturationThresholds;
    // Short-circuit order: the on state is read only once presence and on/off capability are
    // confirmed.
    return GetFeatureInquiry().GetFeaturePresence(thresholds) &&
           GetFeatureInquiry().GetFeatureOnOffCapability(thresholds) &&
           GetFeatureController().GetFeatureOn(thresholds);
}

} // namespace CVynUSB3
