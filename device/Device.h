#pragma once

#include "core/Array.h"
#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "device/ControlChannel.h"
#include "device/DeviceEvent.h"
#include "device/DeviceInfo.h"
#include "device/FirmwareVersion.h"
#include "device/IDevice.h"
#include "device/IDeviceHooks.h"
#include "device/PortSet.h"
#include "device/StreamingLedger.h"
#include "device/TempMonitor.h"
#include "device/UsbBackendSelection.h"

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
class DeviceRegistry;

namespace Platform {
class UsbBackend;
class UsbPort;
} // namespace Platform

// The connection to one camera, composed of its parts: the port set (the
// USB ports, master first, and their interface settings), the control
// channel (register transactions under the cross-process transaction
// mutex), the busy marker of a try-open, the three hot-plug events and the
// over-temperature monitor. What builds on the device (the camera, with its
// streaming controller) comes in as a hooks object that the device does not
// own: its owner calls Shutdown before the hooks go.
//
// Threads that reach a device: host threads (every operation); the
// hot-plug manager's thread (the camera-list refresh: events, closing an
// unplugged camera, refreshing for a port that came or went, which runs the
// hooks); the over-temperature monitor's thread (a status read under the
// device lock); the event dispatchers (the device pointer only). The
// destructor first ends all of these, and only then closes and destroys
// the hooks and the parts, so none of them ever meets a half-destroyed
// device.
//
// Locks, in the order they nest: the camera-list mutex (process-wide), the
// device lock (this object's, recursive), the transaction mutex (named,
// shared with other processes).
class Device final : public IDevice, private IOverTemperatureSensor {
public:
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;
    using ClockFunction = std::function<std::chrono::steady_clock::time_point()>;

    // `familyCode` is the camera family of the camera class: which list
    // entries it may list and open. Without hooks the device adds nothing
    // to opening and closing (NoDeviceHooks); the hooks are not owned and
    // must stay usable until Shutdown has returned. The device calls none
    // of them while it is constructed. The backend is the current default
    // unless named.
    explicit Device(uint32_t familyCode = 1, IDeviceHooks* hooks = nullptr,
                    std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend());
    // Shutdown, then the parts go; the last device of its backend lets the
    // registry go.
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Register access.
    [[nodiscard]] CVynUSB3::Lock Lock(bool throwIfClosed) override;
    [[nodiscard]] CVynUSB3::Lock LockTransactions(bool throwIfClosed) override;
    bool IsOpen() override;
    bool HoldsBusyMarker() override;
    void NoteStreamingLeftOn() noexcept override;
    bool HasStreamingLeftOn() override;
    void DropStreamingLeftOn() noexcept override;
    bool OwnsStreamingBit() override;
    bool ClaimStreaming() override;
    void ReleaseStreaming() noexcept override;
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
    // For the owner of the hooks, before they go: stops the monitor and the
    // events and leaves the registry (every background thread that could
    // reach the device or its hooks is done), then runs the hooks' closing
    // step, closes the ports and drops the busy marker. The hooks are never
    // called again. Errors are swallowed: nothing is left to report to.
    // Runs once; later calls do nothing.
    void Shutdown() noexcept;
    Array<String> GetCameraList() override;
    void Init() override;
    void Refresh() override;
    void WaitForCameraReady() override;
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

    uint32_t GetFamilyCode() const noexcept { return familyCode_; }
    // Whether the class's family accepts a product ID.
    bool IsOfClassFamily(uint16_t productId) const;
    // The family of the connected camera's product ID, found at open; 0
    // before the first open and after opening index -1. A close keeps it.
    uint32_t GetDeviceFamily() const noexcept { return deviceFamily_.load(); }
    // The capability word read at open (0 when the camera has none).
    // Read under the device lock.
    uint32_t GetCapabilities() const noexcept { return capabilities_; }

    // One alternate setting per open port, or one for all; without force a
    // port already at that setting or above keeps its own. Callers hold the
    // device lock; the transaction mutex is taken here.
    void SelectAltInterfaces(const Array<uint8_t>& settings, bool force);
    void SelectAltInterface(uint8_t setting, bool force);

    // The device's part of opening and the hooks' again, without
    // initialisation (after the camera's port layout changed). Callers hold
    // the device lock.
    void RunOpenStep(bool initialize) { OnOpened(initialize); }
    // Tells the camera, then resets every open port (a forced streaming
    // stop). Callers hold the device lock.
    void ResetPorts();

    // The parts, for what builds on the device (the streaming transport
    // needs the ports, their settings and the bandwidth table). Used under
    // the device lock.
    PortSet& GetPortSet() noexcept { return ports_; }
    ControlChannel& GetControlChannel() noexcept { return channel_; }
    TempMonitor& GetTemperatureMonitor() noexcept { return temperatureMonitor_; }
    DeviceRegistry& GetRegistry() const noexcept { return *registry_; }

    // How the pauses of the open path are taken; a simulator or a test may
    // shorten them. Set before the device is used.
    void SetSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }
    // The clock the camera-ready wait's deadline is measured on; one that
    // shortens the pauses advances by them. Set before the device is used.
    void SetClock(ClockFunction clock) { clock_ = std::move(clock); }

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
    // Bit of 0xF0F00408: the capability word at 0xF0F0041C exists.
    static constexpr uint32_t kCapabilityRegisterPresentBit = 1u << 4;
    // Capability bits.
    static constexpr uint32_t kOverTemperatureMonitorCapability = 1u << 17;
    static constexpr uint32_t kBootStatusHighCapability = 1u << 21;

    // Every control transfer waits this long.
    static constexpr uint32_t kTransferTimeoutMs = ControlChannel::kTransferTimeoutMs;
    // The camera-ready wait: reads of 0xF0F00000 per port, and the pause
    // after each read that still shows the camera initialising. The wait of
    // each port also ends by a deadline of kReadyPolls pauses (4.9 s) from
    // its first read, so a camera that never answers holds the open (and the
    // camera-list mutex) no longer than one that stays busy.
    static constexpr int kReadyPolls = 49;
    static constexpr std::chrono::milliseconds kReadyPollInterval{100};
    static constexpr std::chrono::milliseconds kReadyDeadline = kReadyPolls * kReadyPollInterval;
    // Each poll waits this long for its answer (clipped to the deadline): a
    // slow camera that is ready must still be heard.
    static constexpr uint32_t kReadyPollTransferTimeoutMs = 1000;
    // Opening the master port: attempts, and the pause after each failure.
    static constexpr int kOpenAttempts = 10;
    static constexpr std::chrono::milliseconds kOpenRetryInterval{100};

private:
    friend class DeviceRegistry;

    // Ends what reaches this object from other threads: the monitor stops,
    // the events stop delivering and the device leaves the registry that
    // the hot-plug refresh walks.
    void StopBackgroundAccess() noexcept;

    // The hot-plug refresh's step for this device, under the camera-list
    // mutex: the list has just been replaced; `newcomer` is the camera that
    // arrived, if any. Raises this device's events; a master port that went
    // closes the device (or reopens it where it is listed again), a slave
    // port that went is dropped (and opened again where it is listed again).
    // A failure ends this device's step only.
    void OnCameraListRefreshed(const CameraList& list, const DeviceInfo* newcomer) noexcept;
    void FollowPorts(const CameraList& list, const DeviceInfo* newcomer);
    // What became of the slave ports at a refresh: one went for good, or
    // one went and came back (its connection dead, the port listed again).
    struct SlaveChange {
        bool wentAway = false;
        bool bounced = false;
    };
    // Drops every slave port that is no longer listed or whose connection
    // is dead, so that a refresh opens it again where it is listed now.
    SlaveChange DropGoneSlavePorts(const CameraList& list);
    void CloseUnplugged() noexcept;
    // Refresh, its error swallowed; true when it succeeded.
    bool RefreshReplugged() noexcept;
    // The master port went: the device closes (its busy marker kept) and,
    // when the same camera is listed at `relisted`, opens it there again.
    // True when it did.
    bool ReopenBounced(const CameraList& list, uint8_t relisted) noexcept;
    void OnTransferFoundDeviceGone();
    // The open camera as the registry's streaming ledger knows it; none
    // when closed. Under the device lock.
    std::optional<StreamedCamera> OpenCamera();
    // Whether a try-open of this process or another holds the open
    // camera's busy marker.
    bool MarkerHeldElsewhere();

    std::optional<CVynUSB3::Lock> TryLockDevice(uint32_t ms) override;
    void RequireOverTemperatureMonitor() const;

    // Makes an opened port the master port of the camera at that camera-list
    // position; the transaction mutex takes the name of its USB strings.
    void AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbPort> port);
    // Closes and drops every port; the camera index becomes -1.
    void DetachPorts();
    // Up to kOpenAttempts tries, pausing after each failure.
    bool OpenDriverDevice(Platform::UsbPort& port, uint32_t number);
    // The device's part of opening, then the hooks'.
    void OnOpened(bool initialize);
    void OpenSlavePorts();
    void FindStreamingEndpoints();
    void CheckSlavePorts(bool initialize);
    void ReadCapabilities();
    void ReadDeviceInfo();
    void CloseInterfaces(bool releaseBusyMarker);
    // The hooks' closing step, then (optionally) alternate setting 0 on
    // every port, then the ports close and the busy marker goes, whatever
    // the hooks raised; their error is raised afterwards.
    void CloseAfterClosingHook(bool resetAltInterfaces);

    // First, so that it goes last: the device leaves the registry after
    // everything else is closed, and it is torn down outside every lock.
    std::shared_ptr<DeviceRegistry> registry_;
    const uint32_t familyCode_;
    std::atomic<uint32_t> deviceFamily_{0};
    std::unique_ptr<BusyMarker> busyMarker_;
    Mutex deviceLock_{LockRank::DeviceLock};
    std::atomic<int32_t> cameraIndex_{-1};
    // Set by the first transfer that found the open camera gone, which asks
    // the hot-plug manager for a refresh; cleared at the next open.
    std::atomic<bool> lost_{false};
    String name_;
    String serialNumber_;
    uint32_t capabilities_ = 0;
    uint16_t revisionLow_ = 0;
    uint16_t revision_ = 0;
    FirmwareVersion firmwareVersion_;
    String versionText_ = L"0.0.0";
    SleepFunction sleep_;
    ClockFunction clock_;

    PortSet ports_;
    ControlChannel channel_;
    DeviceEvent plugged_{String(L"Plugged"), this};
    DeviceEvent unplugged_{String(L"Unplugged"), this};
    DeviceEvent cameraListChanged_{String(L"CameraListChanged"), this};
    TempMonitor temperatureMonitor_{this, *this};
    NoDeviceHooks noHooks_;
    // The owner's hooks until Shutdown, then noHooks_; changed under the
    // device lock after every background access ended.
    IDeviceHooks* hooks_ = &noHooks_;
    bool shutDown_ = false;
};

} // namespace CVynUSB3
