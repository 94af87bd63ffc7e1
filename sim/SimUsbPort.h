#pragma once

#include "platform/usb/UsbBackend.h"
#include "sim/SimCompletionSink.h"
#include "sim/SimPipe.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace CVynUSB3::Sim {

// One simulated USB device (one port of a simulated camera): its
// descriptors, its current alternate setting and a pipe for every endpoint
// address that any alternate setting has. The device side works on the
// pipes; the host reaches the port through a bus that it is plugged into.
class SimUsbPort {
public:
    explicit SimUsbPort(Platform::UsbDeviceDescription description);
    SimUsbPort(const SimUsbPort&) = delete;
    SimUsbPort& operator=(const SimUsbPort&) = delete;

    const Platform::UsbDeviceDescription& GetDescription() const noexcept { return description_; }
    // Raises InvalidOperationException for an address of no alternate setting.
    SimPipe& GetPipe(uint8_t address) const;
    uint8_t GetAltSetting() const;
    bool IsPlugged() const;
    uint64_t GetResetCount() const;
    // The next `count` opens of the host fail, as a device held by another
    // driver or not yet ready does.
    void RefuseOpens(uint32_t count);
    // The host's selection of that alternate setting fails (the setting
    // stays listed); false accepts it again.
    void RefuseAltSetting(uint8_t altSetting, bool refuse = true);

    // Bus side. A session is one plug-in; the calls of a session that has
    // ended answer UsbError::DeviceNotConnected.
    uint64_t Attach(const std::shared_ptr<SimCompletionSink>& sink);
    void Detach();
    bool IsSession(uint64_t session) const;
    // Whether this open is one to refuse; counts it.
    bool TakeOpenRefusal();
    uint32_t Submit(uint64_t session, const std::shared_ptr<Platform::UsbTransferRequest>& request);
    void Cancel(const Platform::UsbTransferRequest& request);
    uint32_t SetAltSetting(uint64_t session, uint8_t altSetting);
    uint32_t Reset(uint64_t session);
    uint32_t ClearHalt(uint64_t session, uint8_t address);

private:
    bool ConfigureLocked(uint8_t altSetting);
    SimPipe* FindPipe(uint8_t address) const;

    const Platform::UsbDeviceDescription description_;
    std::map<uint8_t, std::unique_ptr<SimPipe>> pipes_;
    mutable std::mutex mutex_;
    bool plugged_ = false;
    uint64_t session_ = 0;
    uint8_t altSetting_ = 0;
    uint64_t resets_ = 0;
    uint32_t refusedOpens_ = 0;
    std::set<uint8_t> refusedAltSettings_;
};

} // namespace CVynUSB3::Sim
