#pragma once

// A device whose hooks are the streaming controller, on a simulated camera,
// and the host-side pieces the streaming tests drive it with.

#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "device/Device.h"
#include "device/IDeviceHooks.h"
#include "device/IISOConsumer.h"
#include "device/IStreamingVideoController.h"
#include "device/ISOController.h"
#include "sim/DeviceRegisters.h"
#include "support/ErrorMessage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VynDeviceTest {

using VynTestSupport::MessageOf;

// The device-plus-transport rig: a device whose hooks run the streaming
// controller's steps and nothing else, for the device-level streaming tests
// that need less than a camera (no video controller, no head). A camera
// class does the same with all its parts; like it, the rig shuts the device
// down (closing step, every thread joined) before the controller goes.
// What a test registers with the controller is declared before the rig, so
// that it is still there while the shutdown stops it. Its pauses are not slept (the clock advances by them instead).
class StreamingDevice final : private IDeviceHooks {
public:
    explicit StreamingDevice(uint32_t familyCode = 1,
                             std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : device_(std::make_unique<Device>(familyCode, static_cast<IDeviceHooks*>(this), std::move(backend))),
          iso_(std::make_unique<ISOController>(*device_))
    {
        device_->SetSleepFunction([this](std::chrono::milliseconds pause) { skipped_ += pause; });
        device_->SetClock([this] { return std::chrono::steady_clock::now() + skipped_; });
    }
    ~StreamingDevice() override { device_->Shutdown(); }
    StreamingDevice(const StreamingDevice&) = delete;
    StreamingDevice& operator=(const StreamingDevice&) = delete;

    Device* operator->() const noexcept { return device_.get(); }
    Device& operator*() const noexcept { return *device_; }
    ISOController& Iso() const noexcept { return *iso_; }

    // Starts the transport and the camera's stream, as the video controller does.
    void Start()
    {
        iso_->StartAcquisition();
        device_->WriteQuadlet(Sim::CameraRegister::IsoEnable, 0x80000000u);
    }
    void Stop()
    {
        if (device_->IsOpen())
            device_->WriteQuadlet(Sim::CameraRegister::IsoEnable, 0);
        iso_->StopAcquisition(false);
    }

private:
    void OnDeviceClosing(bool initializing) override { iso_->OnDeviceClosing(initializing); }
    void OnDeviceInfoRead() override { iso_->OnDeviceInfoRead(); }
    void OnOpened(bool initialize) override { iso_->OnOpened(initialize); }
    void ResetStreamingDefaults() override { iso_->ResetStreamingDefaults(); }

    std::chrono::milliseconds skipped_{0};
    std::unique_ptr<Device> device_;
    std::unique_ptr<ISOController> iso_; // goes before the device, after its shutdown
};

// A video controller that only answers the transport's questions.
class FakeVideoController final : public IStreamingVideoController {
public:
    uint32_t GetRequiredBandwidth() override { return required; }
    bool IsAcquiring(bool) override { return started; }
    bool IsStarted() override { return started; }
    void MarkStarted() override { started = true; }
    void SwitchAcquisitionOff() override {}
    void StopAcquisition() override { started = false; }
    void EndFrameFetches() override {}
    void OnRevisionRead(uint16_t) override {}
    void OnOpened(bool) override {}

    uint32_t required = 0;
    bool started = false;
};

// One packet as a consumer saw it.
struct SeenPacket {
    uint8_t port = 0;
    uint8_t stream = 0;
    uint8_t frameId = 0;
    uint16_t counter = 0;
    bool startOfFrame = false;
    uint32_t firstPayloadWord = 0;
};

// Notes every packet it is handed (on the collector thread) and can hold the
// collector inside OnPacket until released.
class RecordingConsumer final : public IISOConsumer {
public:
    void SetMultiFrameAssembly(bool multiFrame) override { this->multiFrame.store(multiFrame); }
    void SetPacketMode(uint8_t) override {}
    void OnTransferLost(uint8_t) override { lostTransfers.fetch_add(1); }
    void OnPacket(const PacketHeader& header, uint8_t port, PacketPayload payload) override
    {
        std::unique_lock lock(mutex_);
        SeenPacket seen{port, header.streamIndex, header.frameId, header.packetCounter, header.startOfFrame, 0};
        std::copy_n(payload.data(), sizeof seen.firstPayloadWord, reinterpret_cast<uint8_t*>(&seen.firstPayloadWord));
        packets_.push_back(seen);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
    }

    size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return packets_.size();
    }
    std::vector<SeenPacket> Packets() const
    {
        std::lock_guard lock(mutex_);
        return packets_;
    }
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return packets_.size() >= count; });
    }
    void Hold(bool hold)
    {
        {
            std::lock_guard lock(mutex_);
            hold_ = hold;
        }
        changed_.notify_all();
    }

    std::atomic<bool> multiFrame{false};
    std::atomic<uint64_t> lostTransfers{0};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenPacket> packets_;
    bool hold_ = false;
};

} // namespace VynDeviceTest
