#pragma once

#include "core/Array.h"
#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "device/DeviceEvent.h"
#include "device/DeviceInfo.h"
#include "device/FirmwareVersion.h"
#include "device/IDevice.h"
#include "device/TempMonitor.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace CVynUSB3 {

class BusyMarker;
class DeviceStatics;

namespace Platform {
class UsbPort;
class UsbEndpoint;
} // namespace Platform

// The connection to one camera: its USB ports (the master port first), the
// device lock, the cross-process transaction mutex and the register
// transactions of the control channel, opening and closing, and the busy
// marker of a try-open. Each camera object owns one.
//
// Control channel: every request is one IEEE 1394-style packet in one bulk
// transfer to endpoint 0x01 of the current port, its response one transfer
// from 0x81; transport and protocol errors raise XFerException with code
// 255, errors the camera reports carry its response code.
//
// The streaming controller and the camera classes build on it through the
// hooks OnDeviceClosing, ResetStreamingDefaults, ReadDeviceInfo and
// OnOpened; their versions of the last two call the ones here first.
//
// Other threads reach a device: the hot-plug refresh (which calls the hooks),
// the over-temperature monitor and the event dispatchers. The most-derived
// class therefore calls Retire first in its destructor, before any of its
// own parts go.
class Device : public IDevice, private IOverTemperatureSensor {
public:
    Device();
    // Closes the ports and drops the busy marker; the last device object
    // lets the process's device statics go. Derived classes stop their own
    // work (acquisition) in their destructors first.
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Register access.
    [[nodiscard]] CVynUSB3::Lock Lock(bool throwIfClosed) override;
    [[nodiscard]] CVynUSB3::Lock LockTransactions(bool throwIfClosed) override;
    bool IsOpen() override;
    uint64_t GetBootStatus() override;
    String GetVersion() override;
    uint16_t GetRevision() override;
    uint32_t GetMaxReadBlockBytes() override;
    uint32_t GetMaxWriteBlockBytes() override;
    void WriteQuadlet(uint32_t address, uint32_t value) override;
    void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes) override;
    uint32_t ReadQuadlet(uint32_t address) override;
    void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes) override;
    using IMessenger::ReadBlock;
    using IMessenger::WriteBlock;

    // Opening and closing.
    void Close() override;
    Array<String> GetCameraList() override;
    void Init() override;
    void Refresh() override;
    void SetCamera(int32_t index) override;
    int32_t GetCamera() override;
    bool IsBusy(int32_t index) override;
    bool TryOpen(int32_t index) override;
    bool GetSuperSpeed() override;
    String GetName() override;
    String GetSerialNumber() override;
    uint32_t GetActiveInterfaces() override;

    // Hot-plug events.
    IDeviceEvent& GetPluggedEvent() override { return plugged_; }
    IDeviceEvent& GetUnpluggedEvent() override { return unplugged_; }
    IDeviceEvent& GetCameraListChangedEvent() override { return cameraListChanged_; }

    // Over-temperature monitoring.
    IOverTemperatureStatusChangedEvent& GetOverTemperatureStatusChangedEvent() override;
    bool GetOverTemperatureMonitorAvailable() override;
    OverTemperatureStatus::Id GetOverTemperatureStatus() override;
    void SetOverTemperatureMonitorEnable(bool enable) override;
    bool GetOverTemperatureMonitorEnable() override;

    // The camera family of the camera class: which list entries it may list
    // and open.
    uint32_t GetFamilyCode() const noexcept { return familyCode_; }
    // Whether the class's family accepts a product ID.
    bool IsOfClassFamily(uint16_t productId) const;
    // The family of the connected camera's product ID, found at open; 0
    // before the first open and after opening index -1. A close keeps it.
    uint32_t GetDeviceFamily() const noexcept { return deviceFamily_.load(); }

    // Registers of the device's identity and state.
    static constexpr uint32_t kInitializeRegister = 0xF0F00000;
    static constexpr uint32_t kCapabilityInquiryRegister = 0xF0F00408;
    static constexpr uint32_t kCapabilityRegister = 0xF0F0041C;
    static constexpr uint32_t kBootStatusLowRegister = 0xF0F00F24;
    static constexpr uint32_t kBootStatusHighRegister = 0xF0F00F28;
    static constexpr uint32_t kFirmwareVersionRegister = 0xF0F00F40;
    static constexpr uint32_t kRevisionRegister = 0xF0F00F48;
    // Commands written to 0xF0F00000, and its bits read.
    static constexpr uint32_t kInitializeCommand = 0x80000000;
    static constexpr uint32_t kPortCountCommand = 0x10000000;
    static constexpr uint32_t kPortResetCommand = 0x08000000;
    static constexpr uint32_t kInitializingBit = 0x80000000;
    // Capability bits.
    static constexpr uint32_t kOverTemperatureMonitorCapability = 1u << 17;
    static constexpr uint32_t kBootStatusHighCapability = 1u << 21;

    // Every control transfer waits this long.
    static constexpr uint32_t kTransferTimeoutMs = 10000;
    // The camera-ready wait: reads of 0xF0F00000 per port, and the pause
    // after each read that still shows the camera initialising.
    static constexpr int kReadyPolls = 49;
    static constexpr std::chrono::milliseconds kReadyPollInterval{100};
    // A camera that does not answer at all must not stretch each poll to the
    // full transfer time-out: 49 of those would hold the camera-list mutex
    // for minutes.
    static constexpr uint32_t kReadyPollTransferTimeoutMs = 100;
    // Opening the master port: attempts, and the pause after each failure.
    static constexpr int kOpenAttempts = 10;
    static constexpr std::chrono::milliseconds kOpenRetryInterval{100};

    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

protected:
    // Each camera class stores its family code at construction (1 until then).
    void SetFamilyCode(uint32_t familyCode) noexcept { familyCode_ = familyCode; }
    // How the pauses of the open path are taken; a simulator or a test may
    // shorten them. Set before the device is used.
    void SetSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }

    // Hooks. Stops the acquisition of every head; `initializing` marks a
    // re-initialisation.
    virtual void OnDeviceClosing(bool initializing) = 0;
    // Reads the revision and the firmware version.
    virtual void ReadDeviceInfo();
    // One alternate setting per open port (else "Unexpected number of USB
    // ports."); without force a port already at that setting or above keeps
    // its own.
    virtual void SelectAltInterfaces(const Array<uint8_t>& settings, bool force);
    virtual void SelectAltInterface(uint8_t setting, bool force);
    // The control endpoints (0x01 and 0x81) of the current port; raise
    // "Index out of range." when the current port is not open and
    // XFerException "No suitable Xfer endpoint found." when it lacks one.
    virtual Platform::UsbEndpoint* GetOutEndPoint();
    virtual Platform::UsbEndpoint* GetInEndPoint();
    // The device's part of opening: slave ports, interface settings, the
    // camera-ready wait, the slave-count check, capability and identity.
    virtual void OnOpened(bool initialize);
    // The streaming settings return to their defaults.
    virtual void ResetStreamingDefaults() = 0;
    // Closes every port, last first; nothing on a closed device.
    virtual void CloseInterfaces(bool releaseBusyMarker);
    // Alternate setting 0 on every open port, without checks.
    virtual void ResetAltInterfaces();
    // Tells the camera, then resets every open port.
    virtual void ResetPorts();

    // Ends what reaches this object from other threads: the monitor stops,
    // the events stop delivering and the device leaves the registry that
    // the hot-plug refresh walks. Called again by the destructor here.
    void Retire() noexcept;
    TempMonitor& GetTemperatureMonitor() noexcept { return temperatureMonitor_; }

    // Reads the capability word (0 when the camera has none).
    void ReadCapabilities();
    // Makes an opened driver object the master port of the camera at that
    // camera-list position; the transaction mutex takes the name of its USB
    // strings. Called under the device lock on a closed device.
    void AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbPort> port);
    // Closes and drops every port, last first; the camera index becomes -1.
    void DetachPorts();

    // One request and its response: the checks of the control channel in
    // order, no retry. The response lands in the receive buffer (see
    // AnswerQuadlet); returns the number of bytes received. Needs the
    // device lock.
    size_t Transact(std::vector<uint8_t>& request, size_t responseBytes);
    // One write request and the checks of its answer; the caller holds the device lock.
    void TransactWrite(uint32_t address, std::vector<uint8_t>& request);
    uint32_t AnswerQuadlet(size_t index) const;

    DeviceStatics& GetStatics() const noexcept { return *statics_; }
    // Per alternate setting of the master port: KiB per interval of its
    // isochronous endpoint 0x83, 0 when it has none.
    const Array<uint32_t>& GetIsoBandwidthTable() const noexcept { return isoBandwidth_; }
    // 255 when none was found.
    uint8_t GetControlAltSetting() const noexcept { return controlAltSetting_; }
    uint8_t GetBulkAltSetting() const noexcept { return bulkAltSetting_; }
    uint32_t GetCapabilities() const noexcept { return capabilities_; }

    // Guarded by the device lock. Ports are shared: every other user (a
    // transfer thread) holds a reference of its own until it is done, so a
    // port dropped from this list is never freed under it.
    std::vector<std::shared_ptr<Platform::UsbPort>> ports_;
    uint8_t currentPort_ = 0;
    uint32_t capabilities_ = 0;
    uint16_t revisionLow_ = 0;
    uint16_t revision_ = 0;
    FirmwareVersion firmwareVersion_;
    String versionText_ = L"0.0.0";

private:
    friend class DeviceStatics;

    // The hot-plug refresh's step for this device, under the camera-list
    // mutex: the list has just been replaced; `newcomer` is the camera that
    // arrived, if any. Raises this device's events; a closed master port
    // closes the device, a closed slave port is dropped. A failure ends
    // this device's step only.
    void OnCameraListRefreshed(const CameraList& list, const DeviceInfo* newcomer) noexcept;
    void FollowPorts(const CameraList& list, const DeviceInfo* newcomer);
    void CloseUnplugged() noexcept;
    void RefreshReplugged() noexcept;

    std::optional<CVynUSB3::Lock> TryLockDevice(uint32_t ms) override;
    void RequireOverTemperatureMonitor() const;

    std::shared_ptr<Platform::UsbPort> CreateDriverObject() const;
    // Up to kOpenAttempts tries, pausing after each failure.
    bool OpenDriverDevice(Platform::UsbPort& port, uint32_t number);
    void OpenSlavePorts();
    void FindStreamingEndpoints();
    void WaitForCameraReady();
    void CheckSlavePorts(bool initialize);
    void DiscardStaleAnswers(Platform::UsbEndpoint& in);
    [[noreturn]] void ThrowResponseLength(size_t expected, size_t received);
    uint8_t NextLabel() noexcept { return label_++; }

    // First, so that it goes last: the device leaves the statics after
    // everything else is closed, and they are torn down outside every lock.
    std::shared_ptr<DeviceStatics> statics_;
    uint32_t familyCode_ = 1;
    std::atomic<uint32_t> deviceFamily_{0};
    std::unique_ptr<BusyMarker> busyMarker_;
    Mutex deviceLock_;
    Array<uint32_t> isoBandwidth_;
    uint8_t controlAltSetting_ = 255;
    uint8_t bulkAltSetting_ = 255;
    std::atomic<int32_t> cameraIndex_{-1};
    String name_;
    String serialNumber_;
    std::shared_ptr<Mutex> transactionMutex_;
    uint8_t label_;
    // The receive buffer: one whole packet of the IN endpoint, so that a
    // longer answer than expected is seen whole rather than overflowing.
    std::vector<uint8_t> answer_;
    // Set while a response may still be on its way (a failed or refused
    // exchange); the next exchange first drops what is waiting.
    bool resyncNeeded_ = false;
    // The time-out of the next control transfers; lowered only by the ready wait.
    uint32_t transferTimeoutMs_ = kTransferTimeoutMs;
    SleepFunction sleep_;

    DeviceEvent plugged_{String(L"Plugged"), this};
    DeviceEvent unplugged_{String(L"Unplugged"), this};
    DeviceEvent cameraListChanged_{String(L"CameraListChanged"), this};
    TempMonitor temperatureMonitor_{this, *this};
};

} // namespace CVynUSB3
