#pragma once

#include "support/ErrorMessage.h"

#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/TriggerManager.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/TriggerModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VynIoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;
using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

// The frame counter (inquiry index 14) as a camera with bursts has it.
inline SimFeature FrameCounter()
{
    return SimFeature::Integer(14, 1, 255, 1, FeatureRegister::Readable | FeatureRegister::Writable);
}

// A simulated camera with triggers (and the features given) on a bus of its
// own, opened by a device, with a trigger manager refreshed as the camera's
// open does. The register cache is on unless a test switches it off; it is
// switched on again at the end.
class TriggerCamera {
public:
    explicit TriggerCamera(SimTriggers triggers = SimTriggers{}, std::vector<SimFeature> featureSet = {FrameCounter()},
                           const wchar_t* serial = L"SIM00001")
        : camera(ModelOf(std::move(triggers), serial)), features(camera.GetRegisters(), std::move(featureSet))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        manager.Refresh();
        camera.GetLog().Clear();
    }
    ~TriggerCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    TriggerCamera(const TriggerCamera&) = delete;
    TriggerCamera& operator=(const TriggerCamera&) = delete;

    TriggerModel& Triggers() { return *camera.GetTriggers(); }
    RegisterSpace& Registers() { return camera.GetRegisters(); }
    uint32_t Block(uint32_t index) { return Triggers().GetBlockAddress(index); }
    uint32_t Peripheral(uint32_t index) { return Triggers().GetPeripherals().GetBlockAddress(index); }
    // Bit 62 of the boot status follows the iso-enable bit.
    void SetAcquiring(bool acquiring) { Registers().Poke(CameraRegister::IsoEnable, acquiring ? 0x80000000u : 0u); }

    size_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Since(size_t mark) { return camera.GetLog().GetEntriesSince(mark); }
    std::vector<Transaction> Writes(size_t mark)
    {
        std::vector<Transaction> writes;
        for (const Transaction& entry : Since(mark))
            if (entry.IsWrite())
                writes.push_back(entry);
        return writes;
    }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    FeatureRegisterModel features;
    Device device{1, {}, bus};
    TriggerManager manager{&device};

private:
    static CameraModel ModelOf(SimTriggers triggers, const wchar_t* serial)
    {
        CameraModel model = CameraModel::ForFamily(5, serial);
        model.triggers = std::move(triggers);
        return model;
    }
};

} // namespace VynIoTest
