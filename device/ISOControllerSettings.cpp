// The streaming controller's settings, bandwidth limits and its part of
// opening the camera.

#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "device/Device.h"
#include "device/ISOController.h"

#include <algorithm>

namespace CVynUSB3 {

namespace {

// The low four bits of the initialize register hold the port count minus one, so a read of 0x3
// means four ports.
constexpr uint32_t kPortCapacityMask = 0xF;
// A port's bandwidth limit sits in the low 16 bits of its register. When a limit is written, the
// upper bits are carried through unchanged.
constexpr uint32_t kLimitMask = 0xFFFF;
// This is the only unit multiplier that ReadUnit accepts.
constexpr double kBuiltInUnitBytes = 1024.0;

} // namespace

// Throws InvalidOperationException with the given text when IsStreaming() is true. The setters
// call it while they hold the device lock, so the check and the write that follows see the same
// state.
void ISOController::RefuseWhileStreaming(const wchar_t* message) const
{
    if (IsStreaming())
        throw InvalidOperationException(message);
}

void ISOController::SetUseBulkEndPoint(bool value)
{
    CVynUSB3::Lock lock = device_.Lock(false);
    RefuseWhileStreaming(L"Cannot change this value while acquisition thread is active.");
    useBulkEndPoint_ = value;
}

bool ISOController::GetUseBulkEndPoint()
{
    CVynUSB3::Lock lock = device_.Lock(false);
    return useBulkEndPoint_;
}

void ISOController::SetXferRequests(uint32_t value)
{
    CVynUSB3::Lock lock = device_.Lock(false);
    // The range check runs before the streaming check, so an out-of-range value throws
    // ArgumentOutOfRangeException even during acquisition.
    if (value > kMaxTransferSetting)
        throw ArgumentOutOfRangeException(L"XferRequests");
    RefuseWhileStreaming(L"Cannot change this value while acquisition thread is active.");
    xferRequests_ = value;
}

uint32_t ISOController::GetXferRequests()
{
    CVynUSB3::Lock lock = device_.Lock(false);
    return xferRequests_;
}

void ISOController::SetXferPeriods(uint32_t value)
{
    CVynUSB3::Lock lock = device_.Lock(false);
    if (value > kMaxTransferSetting)
        throw ArgumentOutOfRangeException(L"XferPeriods");
    RefuseWhileStreaming(L"Cannot change this value while acquisition thread is active.");
    xferPeriods_ = value;
}

uint32_t ISOController::GetXferPeriods()
{
    CVynUSB3::Lock lock = device_.Lock(false);
    return xferPeriods_;
}

bool ISOController::GetDisableIdleStates()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    return disableIdleStates_;
}

void ISOController::SetDisableIdleStates(bool value)
{
    CVynUSB3::Lock lock = device_.Lock(true);
    RefuseWhileStreaming(L"Cannot change this property while acquisition is active.");
    disableIdleStates_ = value;
}

// Takes no lock itself. The bulk endpoint default follows the device's super-speed state.
void ISOController::ResetStreamingDefaults()
{
    disableIdleStates_ = false;
    useBulkEndPoint_ = device_.GetSuperSpeed();
    xferPeriods_ = kDefaultXferPeriods;
    xferRequests_ = kDefaultXferRequests;
}

bool ISOController::GetBandwidthLimitsAvailable()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    return bandwidthLimitsAvailable_;
}

uint32_t ISOController::GetMaxPortCount()
{
    CVynUSB3::Lock lock = device_.Lock(false);
    return maxPortCount_;
}

// Unless forced, nothing is read while the global register cache is on, so the cached limits and
// allowed list stand. Port i's limit is read at kBandwidthLimitRegister + 4 * i, so port 2 is at
// base + 8. Without the capability bit, each entry is kUnlimitedBandwidth.
void ISOController::ReadBandwidthLimits(bool force)
{
    if (!force && GlobalOptions::GetRegisterCacheEnabled())
        return;
    bandwidthLimitsAvailable_ =
        (device_.ReadQuadlet(Device::kCapabilityInquiryRegister) & kBandwidthLimitAvailableBit) != 0;
    Array<uint32_t> limits(maxPortCount_);
    for (uint32_t i = 0; i < maxPortCount_; ++i)
        limits[i] = bandwidthLimitsAvailable_ ? device_.ReadQuadlet(kBandwidthLimitRegister + 4 * i) & kLimitMask
                                              : kUnlimitedBandwidth;
    bandwidthLimits_ = std::move(limits);
    const Array<uint32_t>& table = device_.GetPortSet().GetIsoBandwidthTable();
    // The allowed list is the nonzero entries of the port set's bandwidth table, in table order,
    // so {0, 100, 0, 200} gives {100, 200}. Counting first sizes the fixed-length Array before the
    // copy.
    const size_t allowed = static_cast<size_t>(std::count_if(table.begin(), table.end(), [](uint32_t kib) { return kib != 0; }));
    Array<uint32_t> values(allowed);
    std::copy_if(table.begin(), table.end(), values.begin(), [](uint32_t kib) { return kib != 0; });
    allowedBandwidthLimits_ = std::move(values);
}

Array<uint32_t> ISOController::GetBandwidthLimits()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    if (!bandwidthLimitsAvailable_)
        throw InvalidOperationException(L"Bandwidth limit unavailable.");
    ReadBandwidthLimits(false);
    Array<uint32_t> limits = bandwidthLimits_;
    for (uint32_t& limit : limits)
        limit &= kLimitMask;
    return limits;
}

Array<uint32_t> ISOController::GetAllowedBandwidthLimits()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    return allowedBandwidthLimits_;
}

BandwidthLimitUnit ISOController::GetBandwidthLimitUnitInfo()
{
    CVynUSB3::Lock lock = device_.Lock(true);
    if (!bandwidthLimitsAvailable_)
        throw InvalidOperationException(L"Bandwidth limit unavailable.");
    return unit_;
}

void ISOController::RefuseTooManyLimits(uint32_t maxPortCount)
{
    throw ArgumentException(
        L"values",
        StringUtils::Format(L"Array length cannot exceed the maximum number of USB ports (%u).", maxPortCount).CStr());
}

// An empty array is passed as a null pointer with count zero, so element 0 of an empty array is
// never taken.
void ISOController::SetBandwidthLimits(const Array<uint32_t>& values)
{
    SetBandwidthLimits(values.Count() == 0 ? nullptr : &values[0], values.Count());
}

void ISOController::SetBandwidthLimits(const uint32_t* values, size_t count)
{
    CVynUSB3::Lock lock = device_.Lock(true);
    if (!bandwidthLimitsAvailable_)
        throw InvalidOperationException(L"Bandwidth limit unavailable.");
    RefuseWhileStreaming(L"Cannot set bandwidth limits while acquisition is running.");
    // RefuseTooManyLimits always throws, so the code below only sees a count of at most
    // maxPortCount_.
    if (count > maxPortCount_)
        RefuseTooManyLimits(maxPortCount_);
    const uint32_t openPorts = static_cast<uint32_t>(device_.GetPortSet().Count());
    if (count < openPorts)
        throw ArgumentException(
            L"values",
            StringUtils::Format(L"Array length cannot be lower than the number of active USB ports (%u).", openPorts)
                .CStr());
    // Starts from the cached limits, which hold maxPortCount_ entries after OnOpened's forced
    // read. Each value must be in the allowed list, and only the first count entries get new low
    // 16 bits. With four ports and values {100, 200}, entries 2 and 3 keep their cached values.
    Array<uint32_t> wanted = bandwidthLimits_;
    for (size_t i = 0; i < count; ++i) {
        if (std::find(allowedBandwidthLimits_.begin(), allowedBandwidthLimits_.end(), values[i]) ==
            allowedBandwidthLimits_.end())
            throw ArgumentException(
                L"BandwidthLimit", StringUtils::Format(L"Invalid value %u for BandwidthLimit.", values[i]).CStr());
        wanted[i] = (wanted[i] & ~kLimitMask) | values[i];
    }
    // With the cache off this re-reads the camera. When the wanted table equals what the camera
    // holds, nothing is written and no re-initialisation runs.
    ReadBandwidthLimits(false);
    if (wanted.Count() == bandwidthLimits_.Count() &&
        std::equal(wanted.begin(), wanted.end(), bandwidthLimits_.begin()))
        return;
    // Every entry is written, not only the changed ones. The port-count command and the open step,
    // run again without initialize, then apply them.
    for (size_t i = 0; i < wanted.Count(); ++i)
        device_.WriteQuadlet(kBandwidthLimitRegister + 4 * static_cast<uint32_t>(i), wanted[i]);
    device_.WriteQuadlet(Device::kInitializeRegister, Device::kPortCountCommand);
    bandwidthLimits_ = std::move(wanted);
    device_.RunOpenStep(false);
}

// A missing lookup, or one that returns no value, leaves the default-constructed unit. Any unit
// whose multiplier is not 1024 bytes throws and leaves unit_ unchanged.
void ISOController::ReadUnit()
{
    BandwidthLimitUnit unit;
    if (unitLookup_)
        if (std::optional<BandwidthLimitUnit> mapped = unitLookup_())
            unit = *mapped;
    if (unit.multiplier != kBuiltInUnitBytes)
        throw CVynUSB3::Exception(
            StringUtils::Format(L"Unsupported bandwidth limit unit: %s.", unit.displayText).CStr());
    unit_ = unit;
}

// Video controllers are told first, then the unit is checked, so an unsupported unit throws before
// the port count and limits are read. The port count falls in 1 to 16. The forced read bypasses
// the register cache so that limits from an earlier camera cannot stay.
void ISOController::OnOpened(bool initialize)
{
    for (IStreamingVideoController* controller : videoControllers_)
        controller->OnOpened(initialize);
    ReadUnit();
    // Older firmware has one port; a count read from an earlier camera
    // must not stay.
    maxPortCount_ = device_.GetRevision() >= kPortCountRevision
                        ? (device_.ReadQuadlet(Device::kInitializeRegister) & kPortCapacityMask) + 1
                        : 1;
    ReadBandwidthLimits(true);
    // The device resets the streaming defaults itself after an open or a
    // re-initialisation.
    transferLengthRegister_ =
        (device_.ReadQuadlet(Device::kCapabilityInquiryRegister) & kTransferLengthRegisterBit) != 0;
}

} // namespace CVynUSB3
