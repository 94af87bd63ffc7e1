#pragma once

#include "support/ErrorMessage.h"

#include "core/GlobalOptions.h"
#include "core/Lock.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace VynControlsTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A simulated camera with image features and vendor areas on a bus of its
// own, opened by a device of that bus. The register cache is on unless a
// test switches it off; it is switched on again at the end.
class SimulatedCamera {
public:
    explicit SimulatedCamera(std::vector<SimFeature> featureSet = SimFeature::Typical(),
                             SimPeripherals layout = SimPeripherals{})
        : camera(CameraModel::ForFamily(5)), features(camera.GetRegisters(), std::move(featureSet)),
          peripherals(camera.GetRegisters(), std::move(layout))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        // The device's camera list hears of the arrival.
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        camera.GetLog().Clear();
    }
    ~SimulatedCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    // Bit 62 of the boot status follows the iso-enable bit.
    void SetAcquiring(bool acquiring)
    {
        camera.GetRegisters().Poke(CameraRegister::IsoEnable, acquiring ? 0x80000000u : 0u);
    }

    size_t Mark() { return camera.GetLog().GetCount(); }
    // The transactions since a mark.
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
    PeripheralAreaModel peripherals;
    // A device of no camera class in particular, on this bus.
    Device device{1, {}, bus};
};

using VynTestSupport::ExpectError;

} // namespace VynControlsTest
