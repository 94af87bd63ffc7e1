#pragma once

#include "support/ErrorMessage.h"

#include "cameras/CameraFamilyCode.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/BasicPIOController.h"
#include "io/BasicTriggerManager.h"
#include "sim/BasicIOModel.h"
#include "sim/Camera.h"
#include "sim/LegacyTriggerModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace VynIoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A simulated reduced camera (basic I/O block, IIDC trigger) on a bus of its
// own, opened by a device, with the basic I/O block and the basic trigger
// manager refreshed as the camera's open does. The register cache is on
// unless a test switches it off; it is switched on again at the end.
class ReducedCamera {
public:
    static constexpr uint32_t kPresenceMaskHigh = 0xF0F00404;

    explicit ReducedCamera(std::optional<SimLegacyTrigger> trigger = SimLegacyTrigger{},
                           std::optional<SimBasicIO> basicIO = SimBasicIO{})
        : camera(ModelOf(std::move(trigger), std::move(basicIO)))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        // Every camera has the feature presence mask, also one without
        // the trigger features.
        if (!Registers().IsDefined(kPresenceMaskHigh))
            Registers().Define(kPresenceMaskHigh, {0, RegisterAccess::ReadOnly});
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        pio.Refresh();
        triggers.Refresh();
        camera.GetLog().Clear();
    }
    ~ReducedCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    ReducedCamera(const ReducedCamera&) = delete;
    ReducedCamera& operator=(const ReducedCamera&) = delete;

    BasicIOModel& Lines() { return *camera.GetBasicIO(); }
    LegacyTriggerModel& Trigger() { return *camera.GetLegacyTrigger(); }
    RegisterSpace& Registers() { return camera.GetRegisters(); }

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
    Device device{CameraFamilyCode::Tamo, {}, bus};
    BasicPIOController pio{&device, 6};
    BasicTriggerManager triggers{&device};

private:
    static CameraModel ModelOf(std::optional<SimLegacyTrigger> trigger, std::optional<SimBasicIO> basicIO)
    {
        CameraModel model = CameraModel::ForFamily(CameraFamilyCode::Tamo);
        model.legacyTrigger = std::move(trigger);
        model.basicIO = std::move(basicIO);
        return model;
    }
};

} // namespace VynIoTest
