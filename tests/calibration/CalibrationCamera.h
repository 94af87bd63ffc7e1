/*
 * Fixture for the calibration tests. CalibrationSetup describes the simulated camera, ModelOf
 * turns it into a family-5 camera model, and CalibrationCamera plugs that camera into its own
 * simulated bus, opens camera 0, initialises the video controller and, unless told not to,
 * refreshes the calibration control. The members are built in declaration order: bus and camera
 * first, then the device on that bus, then the controller and calibration control that hold
 * pointers to the device. Helpers read and write the simulated working memory directly and filter
 * the camera's transaction log from a mark, so a test sees exactly the bus accesses one call made.
 */
#pragma once

#include "support/ErrorMessage.h"

#include "calibration/CalibrationControl.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/CalibrationModel.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/SimBus.h"
#include "sim/SimFeature.h"
#include "sim/TransactionLog.h"
#include "video/VideoController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace VynCalibrationTest {

using namespace CVynUSB3;
using namespace CVynUSB3::Sim;
namespace CR = CalibrationRegister;

// The calibration block's version field (bits 31..24 of its info word).
inline constexpr uint32_t kVersion0 = 0;
// The version sits in the top byte, so version 1 is 0x01000000.
inline constexpr uint32_t kVersion1 = 1u << 24;

// count values counting up from first.
inline std::vector<uint16_t> Ramp(size_t count, uint16_t first)
{
    std::vector<uint16_t> values(count);
    // For example Ramp(3, 1000) gives 1000, 1001, 1002.
    std::iota(values.begin(), values.end(), first);
    return values;
}

// What the camera of a test is: its calibration, its image columns (the
// current mode's start and width; width 0 is the whole sensor), colour or
// monochrome, and the size of its control packets.
struct CalibrationSetup {
    CalibrationSetup() = default;
    explicit CalibrationSetup(SimCalibration sensor) : calibration(std::move(sensor)) {}

    SimCalibration calibration;
    uint16_t startX = 0;
    uint16_t sizeX = 0;
    bool colour = false;
    // Unset keeps the model's own control packet size; tests set 64 or 1024 so list transfers are
    // split into several blocks.
    std::optional<uint32_t> packetBytes;
    // False makes the constructor skip Refresh, so a test can call it itself and check the error
    // it throws.
    bool refresh = true;
    // Copied into the model; the head-features refusal test sets it to 0 together with turning the
    // head features off.
    uint32_t capabilityInquiry = 0x10;
    // The highest flash channel the model reports; with 3, index 4 is the first refused.
    uint8_t maxFlashIndex = 3;
};

// A camera with a calibration, the black-level offset (an auto-capable
// integer, 10) and the defect-pixel correction (on/off, off), opened with
// its video controller initialised and the calibration refreshed. The
// register cache is on.
class CalibrationCamera {
public:
    explicit CalibrationCamera(const CalibrationSetup& setup = {})
        : camera(ModelOf(setup)), features(camera.GetRegisters(), FeaturesOf())
    {
        // The destructor turns the cache on again, so a test that changes it does not carry that
        // into the next test.
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        // Both notification queues are flushed after plugging in, so the camera is listed when
        // SetCamera(0) opens it.
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        // A no-op sleep makes the waits during initialisation take no time.
        controller.SetSleep([](uint32_t) {});
        controller.Initialize();
        if (setup.refresh)
            calibration.Refresh();
        // Clearing the log here leaves only the accesses a test itself causes for Mark and Since
        // to see.
        camera.GetLog().Clear();
    }
    ~CalibrationCamera()
    {
        // The device is closed before the camera leaves the bus.
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    CalibrationCamera(const CalibrationCamera&) = delete;
    CalibrationCamera& operator=(const CalibrationCamera&) = delete;

    CalibrationModel& Model() { return *camera.GetCalibration(); }
    uint32_t Block(uint32_t offset) { return Model().AddressOf(offset); }
    uint32_t Bank(uint32_t bank, uint32_t offset = 0) { return Model().BankAddress(bank, offset); }

    // The working memory's words from a bank offset, as the camera holds them.
    std::vector<uint16_t> RawWords(uint32_t offset, size_t count)
    {
        // Two bytes per word; the bytes are copied as they lie, in host byte order.
        const std::vector<uint8_t> bytes = Model().GetWorking(offset, static_cast<uint32_t>(count * 2));
        std::vector<uint16_t> words(count);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }
    void SetRawWords(uint32_t offset, const std::vector<uint16_t>& words)
    {
        std::vector<uint8_t> bytes(words.size() * 2);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        Model().SetWorking(offset, bytes);
    }

    void SetAcquiring(bool acquiring)
    {
        // Poked straight into the simulated registers, not sent through the device: bit 31 set is
        // what the calibration control sees as acquisition running.
        camera.GetRegisters().Poke(CameraRegister::IsoEnable, acquiring ? 0x80000000u : 0u);
    }

    // A mark is the log's entry count; Since(mark) returns the entries added after it.
    uint64_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Since(uint64_t mark) { return camera.GetLog().GetEntriesSince(mark); }
    // Only the writes, which the refusal tests expect to be empty after a refused call.
    std::vector<Transaction> Writes(uint64_t mark)
    {
        std::vector<Transaction> writes;
        for (const Transaction& entry : Since(mark))
            if (entry.IsWrite())
                writes.push_back(entry);
        return writes;
    }

    static CameraModel ModelOf(const CalibrationSetup& setup)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.capabilityInquiry = setup.capabilityInquiry;
        model.maxFlashIndex = setup.maxFlashIndex;
        SimVideo video = setup.colour ? SimVideo::Colour() : SimVideo{};
        // Every mode takes the calibration's sensor width and a height of 256; only mode 0 takes
        // the setup's start and width.
        for (VideoModeModel& mode : video.modes) {
            mode.sensorWidth = setup.calibration.sensorWidth;
            mode.sensorHeight = 256;
        }
        video.modes[0].startX = setup.startX;
        video.modes[0].sizeX = setup.sizeX;
        model.video = video;
        model.calibration = setup.calibration;
        model.controlPacketBytes = setup.packetBytes;
        return model;
    }
    static std::vector<SimFeature> FeaturesOf()
    {
        namespace Reg = FeatureRegister;
        const uint32_t manual = Reg::Readable | Reg::Writable;
        // Features 30 and 31 are the ids the tests read back through features.GetControl.
        return {SimFeature::Integer(30, 0, 255, 10, manual | Reg::AutoCapable),
                SimFeature::Integer(31, 0, 0, 0, manual | Reg::OnOffCapable)};
    }

    // Shared with the device below, which is built from it.
    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    FeatureRegisterModel features;
    Device device{1, {}, bus};
    VideoController controller{&device};
    CalibrationControl calibration{&device, &controller};
};

using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

} // namespace VynCalibrationTest
