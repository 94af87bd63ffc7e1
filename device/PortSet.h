#pragma once

#include "core/Array.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace CVynUSB3 {

namespace Platform {
class UsbBackend;
class UsbPort;
} // namespace Platform

// The USB ports of one camera, the master port first, and what their
// descriptors offer: the alternate setting with the largest control packet,
// the bulk streaming setting and the isochronous bandwidth of each setting.
//
// Guarded by the device lock; the device takes the transaction mutex around
// the scan and the alternate-setting changes, so that another process's
// transaction on the same camera is never cut in two. Ports are shared: a
// transfer thread holds a reference of its own until it is done, so a port
// dropped here is never freed under it.
class PortSet {
public:
    static constexpr uint8_t kNoAltSetting = 255;

    explicit PortSet(std::shared_ptr<Platform::UsbBackend> backend);
    // Closes every port.
    ~PortSet();
    PortSet(const PortSet&) = delete;
    PortSet& operator=(const PortSet&) = delete;

    const std::shared_ptr<Platform::UsbBackend>& GetBackend() const noexcept { return backend_; }
    // A port object of the backend, not yet opened.
    std::shared_ptr<Platform::UsbPort> CreatePort() const;

    void Add(std::shared_ptr<Platform::UsbPort> port);
    size_t Count() const noexcept { return ports_.size(); }
    bool IsEmpty() const noexcept { return ports_.empty(); }
    Platform::UsbPort& At(size_t index) const;
    // A reference of the caller's own (a transfer thread, a hot-plug step).
    std::shared_ptr<Platform::UsbPort> Share(size_t index) const;
    // Drops one port (a slave that went); the channel returns to the master.
    void Remove(size_t index);
    // Closes and drops every port, last first.
    void CloseAll();

    // The port the control channel talks to: the master, except while the
    // camera-ready wait steers it to each port in turn.
    uint8_t GetCurrentPort() const noexcept { return currentPort_; }
    void SetCurrentPort(uint8_t port) noexcept { currentPort_ = port; }

    // Reads the master port's alternate settings: per setting the KiB per
    // interval of its isochronous endpoint 0x83 (0 when it has none), the
    // last setting with a bulk endpoint 0x83 (kept when there is none), and
    // the setting whose OUT endpoint 0x01 has the largest packet (the first
    // of equals; kNoAltSetting when none has one).
    void ScanDescriptors();
    const Array<uint32_t>& GetIsoBandwidthTable() const noexcept { return isoBandwidth_; }
    uint8_t GetControlAltSetting() const noexcept { return controlAltSetting_; }
    uint8_t GetBulkAltSetting() const noexcept { return bulkAltSetting_; }

    // One alternate setting per port (else "Unexpected number of USB
    // ports."); without force a port already at that setting or above keeps
    // its own. A refusal raises XFerException "Error selecting alt interface
    // %u on USB port %u.".
    void SelectAltInterfaces(const Array<uint8_t>& settings, bool force);
    void SelectAltInterface(uint8_t setting, bool force);
    // Alternate setting 0 on every open port, without checks.
    void ResetAltInterfaces();
    // Resets every open port.
    void ResetPorts();

private:
    std::shared_ptr<Platform::UsbBackend> backend_;
    std::vector<std::shared_ptr<Platform::UsbPort>> ports_;
    uint8_t currentPort_ = 0;
    Array<uint32_t> isoBandwidth_;
    uint8_t controlAltSetting_ = kNoAltSetting;
    uint8_t bulkAltSetting_ = kNoAltSetting;
};

} // namespace CVynUSB3
