#pragma once

#include "core/Lock.h"
#include "device/Device.h"
#include "platform/usb/UsbBackendSelection.h"
#include "platform/usb/UsbPort.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <chrono>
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
    SimCameras() { Platform::SetCurrentUsbBackend(bus); }
    ~SimCameras()
    {
        Platform::SetCurrentUsbBackend(nullptr);
        cameras.clear();
    }
    SimCameras(const SimCameras&) = delete;
    SimCameras& operator=(const SimCameras&) = delete;

    // Puts a backend in front of the bus (one that watches the traffic).
    void Route(std::shared_ptr<Platform::UsbBackend> front) { Platform::SetCurrentUsbBackend(std::move(front)); }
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

// A device with the internals within reach of the tests. Its hooks note
// their calls, and its pauses are noted rather than slept (unless asked to
// sleep them), so that the open path's waits cost no time.
class TestDevice : public Device {
public:
    explicit TestDevice(uint32_t familyCode = 1)
    {
        SetFamilyCode(familyCode);
        SetSleepFunction([this](std::chrono::milliseconds pause) {
            pauses.push_back(pause);
            if (sleepFor.count() > 0)
                std::this_thread::sleep_for(sleepFor);
        });
    }

    ~TestDevice() override { Retire(); }

    // The smallest path that gives the channel a camera: the USB device of
    // that number as the master port, nothing else of the open.
    void Attach(uint32_t number = 0, bool readIdentity = true)
    {
        CVynUSB3::Lock lock = Lock(false);
        auto port = std::make_shared<Platform::UsbPort>(Platform::GetCurrentUsbBackend());
        if (!port->Open(number))
            throw std::runtime_error("the simulated port did not open");
        AttachMasterPort(static_cast<int32_t>(number), port);
        if (readIdentity) {
            ReadCapabilities();
            ReadDeviceInfo();
        }
    }
    void Detach()
    {
        CVynUSB3::Lock lock = Lock(false);
        DetachPorts();
    }

    using Device::AnswerQuadlet;
    using Device::GetBulkAltSetting;
    using Device::GetCapabilities;
    using Device::GetControlAltSetting;
    using Device::GetInEndPoint;
    using Device::GetIsoBandwidthTable;
    using Device::GetOutEndPoint;
    using Device::GetStatics;
    using Device::GetTemperatureMonitor;
    using Device::SelectAltInterface;
    using Device::SelectAltInterfaces;
    using Device::Transact;
    void SetCurrentPort(uint8_t port) { currentPort_ = port; }

    // Under the device lock while the device works; read them afterwards.
    std::vector<std::string> hooks;
    std::vector<std::chrono::milliseconds> pauses;
    std::chrono::milliseconds sleepFor{0};

protected:
    void OnDeviceClosing(bool initializing) override
    {
        hooks.push_back(initializing ? "closing for init" : "closing");
    }
    void ResetStreamingDefaults() override { hooks.push_back("streaming defaults"); }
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
