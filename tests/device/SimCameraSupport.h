#pragma once

#include "core/Exception.h"
#include "core/Lock.h"
#include "device/Device.h"
#include "device/ControlChannel.h"
#include "device/IDeviceHooks.h"
#include "device/PortSet.h"
#include "device/UsbBackendSelection.h"
#include "platform/usb/UsbPort.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace VynDeviceTest {

using namespace CVynUSB3;
using Sim::CameraModel;

// A backend in front of another that hides its hot-plug notifications: the
// library then never rebuilds its camera list on its own.
class HotplugHidingBackend final : public Platform::UsbBackend {
public:
    explicit HotplugHidingBackend(std::shared_ptr<Platform::UsbBackend> inner) : inner_(std::move(inner)) {}
    std::vector<Platform::UsbDeviceEntry> ListDevices() override { return inner_->ListDevices(); }
    std::unique_ptr<Platform::UsbPortConnection> Open(uint32_t number, uint32_t& error) override
    {
        return inner_->Open(number, error);
    }
    Platform::UsbHotplugSubscription SubscribeHotplug(Platform::UsbHotplugHandler) override { return {}; }

private:
    std::shared_ptr<Platform::UsbBackend> inner_;
};

// Simulated cameras on a bus that is the library's current backend while
// the object lives.
class SimCameras {
public:
    SimCameras() { SetCurrentUsbBackend(bus); }
    ~SimCameras()
    {
        try {
            SetCurrentUsbBackend(nullptr);
        } catch (const Exception&) {
            std::fputs("a device outlived the simulated cameras\n", stderr);
        }
        cameras.clear();
    }
    SimCameras(const SimCameras&) = delete;
    SimCameras& operator=(const SimCameras&) = delete;

    // Puts a backend in front of the bus (one that watches the traffic).
    void Route(std::shared_ptr<Platform::UsbBackend> front) { SetCurrentUsbBackend(std::move(front)); }
    // For tests of what a device does with a camera that goes away under it
    // before the hot-plug refresh could close it. Call before the first
    // device is built.
    void HideHotplug() { Route(std::make_shared<HotplugHidingBackend>(bus)); }

    Sim::Camera& Add(CameraModel model)
    {
        cameras.push_back(std::make_unique<Sim::Camera>(std::move(model)));
        cameras.back()->PlugInto(bus);
        return *cameras.back();
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    std::vector<std::unique_ptr<Sim::Camera>> cameras;
};

// A device as a test drives it: its hooks note their calls, and its pauses
// are noted rather than slept (unless asked to sleep them), so that the open
// path's waits cost no time. The device is reached with ->.
class TestDevice {
public:
    explicit TestDevice(uint32_t familyCode = 1, std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : device_(std::make_unique<Device>(familyCode, &recorder_, std::move(backend)))
    {
        device_->SetSleepFunction([this](std::chrono::milliseconds pause) {
            pauses.push_back(pause);
            skipped_ += pause;
            if (sleepFor.count() > 0)
                std::this_thread::sleep_for(sleepFor);
        });
        // Real time, advanced by the pauses that were noted instead of slept.
        device_->SetClock([this] { return std::chrono::steady_clock::now() + skipped_; });
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    // The deadline clock then moves only by the noted pauses, so that a
    // count of polls does not depend on how fast the answers come.
    void UseClockOfPausesOnly()
    {
        device_->SetClock([this] { return std::chrono::steady_clock::time_point{} + skipped_; });
    }

    Device* operator->() const noexcept { return device_.get(); }
    Device& operator*() const noexcept { return *device_; }
    operator Device&() const noexcept { return *device_; }

    // Under the device lock while the device works; read them afterwards.
    std::vector<std::string> hooks;
    std::vector<std::chrono::milliseconds> pauses;
    std::chrono::milliseconds sleepFor{0};
    // When not empty, the closing hook raises an Exception with this text
    // (after noting its call).
    std::wstring closingFailure;

private:
    class Hooks final : public IDeviceHooks {
    public:
        explicit Hooks(TestDevice& owner) : owner_(owner) {}
        void OnDeviceClosing(bool initializing) override
        {
            owner_.hooks.push_back(initializing ? "closing for init" : "closing");
            if (!owner_.closingFailure.empty())
                throw Exception(owner_.closingFailure.c_str());
        }
        void OnDeviceInfoRead() override { owner_.hooks.push_back("info read"); }
        void OnOpened(bool initialize) override { owner_.hooks.push_back(initialize ? "opened for init" : "opened"); }
        void ResetStreamingDefaults() override { owner_.hooks.push_back("streaming defaults"); }

    private:
        TestDevice& owner_;
    };

    std::chrono::milliseconds skipped_{0};
    Hooks recorder_{*this};
    // Last, so that it goes first: its hooks write to the members above.
    std::unique_ptr<Device> device_;
};

// A control channel over one opened port, without a device: the smallest
// path that gives the channel a camera, for the channel's own checks.
struct AttachedChannel {
    explicit AttachedChannel(std::shared_ptr<Platform::UsbBackend> backend, uint32_t number = 0)
        : ports(std::move(backend))
    {
        std::shared_ptr<Platform::UsbPort> port = ports.CreatePort();
        if (!port->Open(number))
            throw std::runtime_error("the simulated port did not open");
        ports.Add(std::move(port));
    }

    PortSet ports;
    ControlChannel channel{ports, [this] { return !ports.IsEmpty(); }};
};

// A backend in front of another that keeps a copy of every OUT transfer the
// host submits: the request packets as they leave.
class RecordingBackend final : public Platform::UsbBackend {
public:
    explicit RecordingBackend(std::shared_ptr<Platform::UsbBackend> inner) : inner_(std::move(inner)) {}

    std::vector<std::vector<uint8_t>> TakeSent()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(sent_, {});
    }

    std::vector<Platform::UsbDeviceEntry> ListDevices() override { return inner_->ListDevices(); }
    std::unique_ptr<Platform::UsbPortConnection> Open(uint32_t number, uint32_t& error) override
    {
        std::unique_ptr<Platform::UsbPortConnection> connection = inner_->Open(number, error);
        if (connection == nullptr)
            return nullptr;
        return std::make_unique<Connection>(*this, std::move(connection));
    }
    Platform::UsbHotplugSubscription SubscribeHotplug(Platform::UsbHotplugHandler handler) override
    {
        return inner_->SubscribeHotplug(std::move(handler));
    }

private:
    class Connection final : public Platform::UsbPortConnection {
    public:
        Connection(RecordingBackend& owner, std::unique_ptr<Platform::UsbPortConnection> inner)
            : owner_(owner), inner_(std::move(inner))
        {
        }
        Platform::UsbDeviceDescription Describe() const override { return inner_->Describe(); }
        bool IsGone() const noexcept override { return inner_->IsGone(); }
        uint8_t GetAltSetting() const override { return inner_->GetAltSetting(); }
        uint32_t SetAltSetting(uint8_t altSetting) override { return inner_->SetAltSetting(altSetting); }
        uint32_t ResetPort() override { return inner_->ResetPort(); }
        uint32_t Submit(const std::shared_ptr<Platform::UsbTransferRequest>& request) override
        {
            if (!request->GetEndpoint().IsIn()) {
                std::lock_guard lock(owner_.mutex_);
                owner_.sent_.emplace_back(request->GetBuffer(), request->GetBuffer() + request->GetLength());
            }
            return inner_->Submit(request);
        }
        void Cancel(const Platform::UsbTransferRequest& request) override { inner_->Cancel(request); }
        uint32_t ClearHalt(uint8_t address) override { return inner_->ClearHalt(address); }

    private:
        RecordingBackend& owner_;
        std::unique_ptr<Platform::UsbPortConnection> inner_;
    };

    std::shared_ptr<Platform::UsbBackend> inner_;
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> sent_;
};

inline uint32_t QuadletOf(const std::vector<uint8_t>& bytes, size_t index)
{
    const uint8_t* q = bytes.data() + index * 4;
    return uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16 | uint32_t{q[3]} << 24;
}

} // namespace VynDeviceTest
