#include "cameras/CameraCore.h"

#include "controls/UnitInfoControl.h"
#include "core/Lock.h"

#include <optional>

namespace CVynUSB3 {

namespace {

constexpr uint8_t kHead0 = 0;
constexpr uint8_t kBandwidthLimitUnitId = 64;

// The bandwidth-limit step as the camera's unit map gives it, when the
// camera has a map that holds it.
std::optional<BandwidthLimitUnit> MappedBandwidthLimitUnit(IMessenger* device)
{
    UnitInfo::Control map(device);
    map.InquireAvailable();
    if (!map.GetAvailable() || !map.Contains(kBandwidthLimitUnitId))
        return std::nullopt;
    const UnitInfo unit = map.GetUnitInfo(kBandwidthLimitUnitId);
    return BandwidthLimitUnit{unit.GetMultiplier(), unit.ToString(), unit.GetBase(), unit.GetExponent(),
                              unit.GetFactor(),     unit.GetUnit()};
}

} // namespace

CameraCore::CameraCore(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
    : device_(familyCode, static_cast<IDeviceHooks*>(this), std::move(backend)), transport_(device_),
      video_(&device_, &transport_), format_(&device_, video_), source_(&device_, kHead0, format_),
      inquiry_(&device_, kHead0), features_(&device_, &inquiry_, kHead0)
{
    transport_.SetUnitLookup([this] { return MappedBandwidthLimitUnit(&device_); });
    // The video controller took its place on the transport when it was
    // built; the other registrations, in the camera's order.
    headConsumer_ = ScopedRegistration([this] { transport_.RegisterConsumer(&source_.GetAssembler()); },
                                       [this] { transport_.UnregisterConsumer(&source_.GetAssembler()); });
    head_ = ScopedRegistration([this] { video_.RegisterHead(&source_); }, [this] { video_.UnregisterHead(&source_); });
    featureParts_ = ScopedRegistration([this] { video_.RegisterFeatureParts(&inquiry_, &features_); },
                                       [this] { video_.UnregisterFeatureParts(&inquiry_, &features_); });
    // A page-refresh slot of either part runs the camera's whole refresh.
    pageRefreshHooks_ = ScopedRegistration(
        [this] {
            video_.SetPageRefreshHook(this);
            source_.SetPageRefreshHook(this);
        },
        [this] {
            source_.SetPageRefreshHook(nullptr);
            video_.SetPageRefreshHook(nullptr);
        });
}

CameraCore::~CameraCore()
{
    Shutdown();
    // The registrations (members) are undone next, then the parts go.
}

void CameraCore::Shutdown() noexcept
{
    device_.Shutdown();
    source_.DisableEvents();
}

void CameraCore::OnDeviceClosing(bool initializing)
{
    // Every registered video controller stops its heads, then the
    // transport's threads are joined.
    transport_.OnDeviceClosing(initializing);
}

void CameraCore::OnDeviceInfoRead()
{
    transport_.OnDeviceInfoRead();
}

void CameraCore::OnOpened(bool initialize)
{
    InitFromCamera(initialize);
}

void CameraCore::ResetStreamingDefaults()
{
    transport_.ResetStreamingDefaults();
}

void CameraCore::InitFromCamera(bool initialize)
{
    // The maximum port count is the streaming controller's: its own step
    // reads it from newer firmware and takes 1 for older firmware.
    transport_.OnOpened(initialize);
    inquiry_.RefreshFeatures();
    features_.UpdateForFirmware();
}

void CameraCore::RefreshSequencerManaged()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    RefreshSequencerManagedParts();
}

void CameraCore::RefreshSequencerManagedParts()
{
    // The parts' own operations, not their page-refresh slots, which would
    // come back here.
    video_.RefreshDescriptorsOnly();
    features_.Refresh();
    source_.ReadCameraFlipSettings();
}

} // namespace CVynUSB3
