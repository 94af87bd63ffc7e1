#pragma once

#include "support/ErrorMessage.h"

#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/PIOController.h"
#include "sim/Camera.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/PIOModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VynIoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A simulated camera with digital I/O (strict unless told otherwise) on a
// bus of its own, opened by a device, with an I/O controller refreshed as
// the camera's open does. The register cache is on unless a test switches
// it off; it is switched on again at the end.
class PIOCamera {
public:
    explicit PIOCamera(SimPIO pio = SimPIO{}) : camera(ModelOf(std::move(pio))), features(camera.GetRegisters(), {})
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        controller.Refresh();
        camera.GetLog().Clear();
    }
    ~PIOCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    PIOCamera(const PIOCamera&) = delete;
    PIOCamera& operator=(const PIOCamera&) = delete;

    PIOModel& Model() { return *camera.GetPIO(); }
    uint32_t Area() { return Model().GetAreaAddress(); }
    uint32_t Block(uint32_t port) { return Model().GetBlockAddress(port); }
    std::shared_ptr<IPIOPort> Port(uint8_t index) { return controller.GetPIOPort(index); }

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
    FeatureRegisterModel features; // the presence mask
    Device device{1, {}, bus};
    PIOController controller{&device};

private:
    static CameraModel ModelOf(SimPIO pio)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.pio = std::move(pio);
        return model;
    }
};

using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

} // namespace VynIoTest
