#pragma once

#include "support/ErrorMessage.h"

#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/VideoPeripheralModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VynVideoTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A simulated camera with the given video peripherals on a bus of its own,
// opened by a device of that bus. The register cache is on unless a test
// switches it off; it is switched on again at the end.
class VideoCamera {
public:
    explicit VideoCamera(SimVideoPeripherals peripherals) : camera(ModelWith(std::move(peripherals)))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        camera.GetLog().Clear();
    }
    ~VideoCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    VideoCamera(const VideoCamera&) = delete;
    VideoCamera& operator=(const VideoCamera&) = delete;

    VideoPeripheralModel& Model() { return *camera.GetVideoPeripherals(); }
    uint32_t Block(uint32_t index) { return Model().GetBlockAddress(index); }

    // Bit 62 of the boot status follows the iso-enable bit.
    void SetAcquiring(bool acquiring)
    {
        camera.GetRegisters().Poke(CameraRegister::IsoEnable, acquiring ? 0x80000000u : 0u);
    }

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
    Device device{1, {}, bus};

private:
    static CameraModel ModelWith(SimVideoPeripherals peripherals)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.videoPeripherals = std::move(peripherals);
        return model;
    }
};

using VynTestSupport::ExpectError;

} // namespace VynVideoTest
