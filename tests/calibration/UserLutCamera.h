#pragma once

#include "support/ErrorMessage.h"

#include "calibration/UserLutControl.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/UserLutModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace VynLutTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;

// A camera with the user LUTs as `config` gives them (none: a camera
// without), opened and the control refreshed. The register cache is off,
// so that every getter reads the camera; it is switched on again at the end.
class UserLutCamera {
public:
    explicit UserLutCamera(std::optional<SimUserLut> config, std::optional<uint32_t> packetBytes = std::nullopt)
        : camera(ModelOf(config, packetBytes))
    {
        GlobalOptions::SetRegisterCacheEnabled(false);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        lut.Refresh();
        camera.GetLog().Clear();
    }
    ~UserLutCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    UserLutCamera(const UserLutCamera&) = delete;
    UserLutCamera& operator=(const UserLutCamera&) = delete;

    UserLutModel& Model() { return *camera.GetUserLut(); }
    uint64_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Writes(uint64_t mark)
    {
        std::vector<Transaction> writes;
        for (const Transaction& entry : camera.GetLog().GetEntriesSince(mark))
            if (entry.IsWrite())
                writes.push_back(entry);
        return writes;
    }
    void SetAcquiring(bool on) { camera.GetAcquisition().SetStartedElsewhere(on); }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    Device device{1, {}, bus};
    UserLutControl lut{&device};

private:
    static CameraModel ModelOf(std::optional<SimUserLut> config, std::optional<uint32_t> packetBytes)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.userLut = config;
        model.controlPacketBytes = packetBytes;
        return model;
    }
};

// A table of `length` values counting down from `top` in steps of `step`,
// wrapping below 0 to stay within `top`.
inline std::vector<uint32_t> LutRamp(uint32_t length, uint32_t top, uint32_t step = 1)
{
    std::vector<uint32_t> values(length);
    for (uint32_t i = 0; i < length; ++i)
        values[i] = top - (static_cast<uint64_t>(i) * step) % (uint64_t{top} + 1);
    return values;
}

using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

} // namespace VynLutTest
