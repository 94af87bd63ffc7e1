/*
 * Simulates one USB device port: one SimPipe per endpoint address found in any alternate setting,
 * the current alternate setting applied to every pipe, and host calls checked against a plug-in
 * session. Attach and Detach both increment the session number, so a caller holding the number of
 * an earlier plug-in gets DeviceNotConnected even after the device is plugged in again. The port
 * mutex guards plug state, session, alternate setting and refusal counters, and ConfigureLocked
 * runs with it held, except in the constructor.
 */
#include "sim/SimUsbPort.h"

#include "core/Exception.h"

#include <algorithm>

namespace CVynUSB3::Sim {

namespace UsbError = Platform::UsbError;

SimUsbPort::SimUsbPort(Platform::UsbDeviceDescription description) : description_(std::move(description))
{
    // An address used by several alternate settings gets one pipe, created for the first setting
    // that lists it.
    for (const auto& alt : description_.altSettings)
        for (const auto& endpoint : alt.endpoints)
            if (pipes_.count(endpoint.address) == 0)
                pipes_.emplace(endpoint.address, std::make_unique<SimPipe>(endpoint.address));
    // If the description has no setting numbered 0, ConfigureLocked returns false, altSetting_
    // stays 0 and no pipe is configured.
    ConfigureLocked(0);
}

SimPipe* SimUsbPort::FindPipe(uint8_t address) const
{
    auto found = pipes_.find(address);
    return found == pipes_.end() ? nullptr : found->second.get();
}

SimPipe& SimUsbPort::GetPipe(uint8_t address) const
{
    SimPipe* pipe = FindPipe(address);
    if (pipe == nullptr)
        throw InvalidOperationException(L"The simulated device has no endpoint at this address.");
    return *pipe;
}

bool SimUsbPort::ConfigureLocked(uint8_t altSetting)
{
    // Settings are matched by their number, not their position in the list; an unknown number
    // returns false and leaves altSetting_ and every pipe unchanged.
    auto alt = std::find_if(description_.altSettings.begin(), description_.altSettings.end(),
                            [&](const Platform::UsbAltSetting& candidate) { return candidate.number == altSetting; });
    if (alt == description_.altSettings.end())
        return false;
    altSetting_ = altSetting;
    for (auto& entry : pipes_) {
        const uint8_t address = entry.first;
        auto endpoint =
            std::find_if(alt->endpoints.begin(), alt->endpoints.end(),
                         [&](const Platform::UsbEndpointDescriptor& candidate) { return candidate.address == address; });
        // Every pipe is configured, with null for addresses the setting lacks, so data the device
        // sends on those endpoints counts as dropped.
        entry.second->Configure(endpoint == alt->endpoints.end() ? nullptr : &*endpoint);
    }
    return true;
}

uint8_t SimUsbPort::GetAltSetting() const
{
    std::lock_guard lock(mutex_);
    return altSetting_;
}

bool SimUsbPort::IsPlugged() const
{
    std::lock_guard lock(mutex_);
    return plugged_;
}

uint64_t SimUsbPort::GetResetCount() const
{
    std::lock_guard lock(mutex_);
    return resets_;
}

void SimUsbPort::RefuseOpens(uint32_t count)
{
    std::lock_guard lock(mutex_);
    refusedOpens_ = count;
}

bool SimUsbPort::TakeOpenRefusal()
{
    std::lock_guard lock(mutex_);
    // Each refusal is used up by one open; with count 2, the first two opens are refused and the
    // third succeeds.
    if (refusedOpens_ == 0)
        return false;
    --refusedOpens_;
    return true;
}

void SimUsbPort::RefuseAltSetting(uint8_t altSetting, bool refuse)
{
    std::lock_guard lock(mutex_);
    if (refuse)
        refusedAltSettings_.insert(altSetting);
    else
        refusedAltSettings_.erase(altSetting);
}

uint64_t SimUsbPort::Attach(const std::shared_ptr<SimCompletionSink>& sink)
{
    std::lock_guard lock(mutex_);
    if (plugged_)
        throw InvalidOperationException(L"The simulated device is already plugged in.");
    plugged_ = true;
    // Example: the first Attach returns 1, Detach makes it 2, and the next Attach returns 3, so
    // calls with 1 or 2 answer DeviceNotConnected.
    ++session_;
    ConfigureLocked(0); // a device starts in its first alternate setting
    for (auto& [address, pipe] : pipes_)
        pipe->Attach(sink);
    return session_;
}

void SimUsbPort::Detach()
{
    std::lock_guard lock(mutex_);
    if (!plugged_)
        return;
    plugged_ = false;
    ++session_;
    for (auto& [address, pipe] : pipes_)
        pipe->Detach(UsbError::DeviceNotConnected);
}

bool SimUsbPort::IsSession(uint64_t session) const
{
    std::lock_guard lock(mutex_);
    return plugged_ && session == session_;
}

uint32_t SimUsbPort::Submit(uint64_t session, const std::shared_ptr<Platform::UsbTransferRequest>& request)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || session != session_)
        return UsbError::DeviceNotConnected;
    // An address with no pipe returns InvalidParameter here, whereas GetPipe throws.
    SimPipe* pipe = FindPipe(request->GetEndpoint().address);
    if (pipe == nullptr)
        return UsbError::InvalidParameter;
    return pipe->Submit(request);
}

void SimUsbPort::Cancel(const Platform::UsbTransferRequest& request)
{
    // pipes_ is filled only in the constructor, so this lookup reads it without the port mutex and
    // without a session check.
    SimPipe* pipe = FindPipe(request.GetEndpoint().address);
    if (pipe != nullptr)
        pipe->Cancel(request);
}

uint32_t SimUsbPort::SetAltSetting(uint64_t session, uint8_t altSetting)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || session != session_)
        return UsbError::DeviceNotConnected;
    // The refusal is checked before the setting is looked up, so a refused number that no setting
    // has still answers GeneralFailure.
    if (refusedAltSettings_.count(altSetting) != 0)
        return UsbError::GeneralFailure;
    return ConfigureLocked(altSetting) ? UsbError::Success : UsbError::InvalidParameter;
}

uint32_t SimUsbPort::Reset(uint64_t session)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || session != session_)
        return UsbError::DeviceNotConnected;
    // Pipes drop their queued data and halt before the device returns to setting 0.
    for (auto& [address, pipe] : pipes_)
        pipe->Flush();
    ConfigureLocked(0);
    ++resets_;
    return UsbError::Success;
}

uint32_t SimUsbPort::ClearHalt(uint64_t session, uint8_t address)
{
    std::lock_guard lock(mutex_);
    if (!plugged_ || session != session_)
        return UsbError::DeviceNotConnected;
    SimPipe* pipe = FindPipe(address);
    if (pipe == nullptr)
        return UsbError::InvalidParameter;
    pipe->ClearHalt();
    return UsbError::Success;
}

} // namespace CVynUSB3::Sim
