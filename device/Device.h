#pragma once

#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/String.h"
#include "device/FirmwareVersion.h"
#include "device/IMessenger.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace CVynUSB3 {

namespace Platform {
class UsbDevice;
class UsbEndpoint;
} // namespace Platform

// The connection to one camera: its USB ports (the master port first), the
// device lock, the cross-process transaction mutex and the register
// transactions of the control channel. Each camera object owns one.
//
// Control channel: every request is one IEEE 1394-style packet in one bulk
// transfer to endpoint 0x01 of the current port, its response one transfer
// from 0x81; transport and protocol errors raise XFerException with code
// 255, errors the camera reports carry its response code.
class Device : public IMessenger {
public:
    Device();
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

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

    // Registers of the device's identity and state.
    static constexpr uint32_t kInitializeRegister = 0xF0F00000;
    static constexpr uint32_t kCapabilityInquiryRegister = 0xF0F00408;
    static constexpr uint32_t kCapabilityRegister = 0xF0F0041C;
    static constexpr uint32_t kBootStatusLowRegister = 0xF0F00F24;
    static constexpr uint32_t kBootStatusHighRegister = 0xF0F00F28;
    static constexpr uint32_t kFirmwareVersionRegister = 0xF0F00F40;
    static constexpr uint32_t kRevisionRegister = 0xF0F00F48;
    // Capability bits.
    static constexpr uint32_t kOverTemperatureMonitorCapability = 1u << 17;
    static constexpr uint32_t kBootStatusHighCapability = 1u << 21;

    // Every control transfer waits this long.
    static constexpr uint32_t kTransferTimeoutMs = 10000;

protected:
    // The control endpoints (0x01 and 0x81) of the current port; raise
    // "Index out of range." when the current port is not open and
    // XFerException "No suitable Xfer endpoint found." when it lacks one.
    virtual Platform::UsbEndpoint* GetOutEndPoint();
    virtual Platform::UsbEndpoint* GetInEndPoint();

    // Reads the capability word (0 when the camera has none).
    void ReadCapabilities();
    // Reads the revision and the firmware version.
    virtual void ReadDeviceInfo();

    // Makes an opened driver object the master port of the camera at that
    // camera-list position; the transaction mutex takes the name of its USB
    // strings. Called under the device lock on a closed device.
    void AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbDevice> port);
    // Closes and drops every port, last first; the camera index becomes -1.
    void DetachPorts();

    // Guarded by the device lock.
    std::vector<std::shared_ptr<Platform::UsbDevice>> ports_;
    uint8_t currentPort_ = 0;
    uint32_t capabilities_ = 0;
    uint16_t revisionLow_ = 0;
    uint16_t revision_ = 0;
    FirmwareVersion firmwareVersion_;
    String versionText_ = L"0.0.0";

    // One request and its response: the checks of the control channel in
    // order, no retry. The response lands in the receive buffer (see
    // AnswerQuadlet); returns the number of bytes received. Needs the
    // device lock.
    size_t Transact(std::vector<uint8_t>& request, size_t responseBytes);
    uint32_t AnswerQuadlet(size_t index) const;

private:
    void DiscardStaleAnswers(Platform::UsbEndpoint& in);
    [[noreturn]] void ThrowResponseLength(size_t expected, size_t received);
    uint8_t NextLabel() noexcept { return label_++; }

    Mutex deviceLock_;
    std::shared_ptr<Mutex> transactionMutex_;
    std::atomic<int32_t> cameraIndex_{-1};
    uint8_t label_;
    // The receive buffer: one whole packet of the IN endpoint, so that a
    // longer answer than expected is seen whole rather than overflowing.
    std::vector<uint8_t> answer_;
    // Set while a response may still be on its way (a failed or refused
    // exchange); the next exchange first drops what is waiting.
    bool resyncNeeded_ = false;
};

} // namespace CVynUSB3
