// The calibration's coefficient lists against the simulated camera: SetDSNU
// and GetDSNU of a whole 8192-word sensor (16 KiB), and a flash save of both
// regions (16 KiB each, read from working memory and written to the flash
// bank), cut into blocks of the control packet (64 and 1024 bytes). Each
// case first checks that its list transfers take ceil(bytes / largest
// block) transactions. The peer copies the same bytes with memcpy: the
// ratio is what the camera protocol and the layout cost on top of moving
// the bytes.

#include "PeerRatio.h"

#include "calibration/CalibrationControl.h"
#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/CalibrationModel.h"
#include "sim/Camera.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "video/VideoController.h"

#include <memory>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

namespace CR = Sim::CalibrationRegister;

constexpr size_t kWords = 8192;
constexpr size_t kRegionBytes = kWords * 2;

enum class CalibrationCase { SetDSNU, GetDSNU, FlashSave };

struct Rig {
    explicit Rig(uint32_t packetBytes) : camera(ModelOf(packetBytes))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        controller.SetSleep([](uint32_t) {});
        controller.Initialize();
        calibration.Refresh();
    }
    ~Rig()
    {
        device.Close();
        camera.Unplug();
    }
    static Sim::CameraModel ModelOf(uint32_t packetBytes)
    {
        Sim::CameraModel model = Sim::CameraModel::ForFamily(5);
        Sim::SimVideo video;
        for (Sim::VideoModeModel& mode : video.modes)
            mode.sensorWidth = kWords;
        model.video = video;
        Sim::SimCalibration sensor;
        sensor.sensorWidth = kWords;
        sensor.sensorLines = 1;
        sensor.sensorName = std::string("QX2x4K7"); // one run
        model.calibration = sensor;
        model.controlPacketBytes = packetBytes;
        return model;
    }

    // List transactions of one operation, and what its bytes need at most.
    bool CountsAsExpected(CalibrationCase which)
    {
        const uint64_t mark = camera.GetLog().GetCount();
        Once(which);
        const uint32_t listBase = camera.GetCalibration()->BankAddress(0);
        size_t reads = 0, writes = 0;
        for (const Sim::Transaction& entry : camera.GetLog().GetEntriesSince(mark))
            if (entry.address >= listBase && entry.address < listBase + (16u << 20))
                (entry.IsRead() ? reads : writes) += 1;
        const size_t readBlock = device.GetMaxReadBlockBytes();
        const size_t writeBlock = device.GetMaxWriteBlockBytes();
        const size_t readPieces = (kRegionBytes + readBlock - 1) / readBlock;
        const size_t writePieces = (kRegionBytes + writeBlock - 1) / writeBlock;
        switch (which) {
        case CalibrationCase::SetDSNU:
            return reads == 0 && writes == writePieces;
        case CalibrationCase::GetDSNU:
            return reads == readPieces && writes == 0;
        case CalibrationCase::FlashSave:
            // Both regions, and the handshake word.
            return reads == 2 * readPieces && writes == 2 * writePieces + 1;
        }
        return false;
    }

    void Once(CalibrationCase which)
    {
        switch (which) {
        case CalibrationCase::SetDSNU:
            calibration.SetDSNU(words.data(), words.size());
            break;
        case CalibrationCase::GetDSNU:
            benchmark::DoNotOptimize(calibration.GetDSNU().Data());
            break;
        case CalibrationCase::FlashSave:
            calibration.Save(0);
            break;
        }
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    Sim::FeatureRegisterModel features{camera.GetRegisters(), {}}; // the presence mask, with no feature
    Device device{1, {}, bus};
    VideoController controller{&device};
    CalibrationControl calibration{&device, &controller};
    std::vector<uint16_t> words = std::vector<uint16_t>(kWords, 0x1234);
};

size_t BytesOf(CalibrationCase which)
{
    // A flash save reads and writes both regions.
    return which == CalibrationCase::FlashSave ? 4 * kRegionBytes : kRegionBytes;
}

void RunOurs(benchmark::State& state, uint32_t packetBytes, CalibrationCase which)
{
    Rig rig(packetBytes);
    if (!rig.CountsAsExpected(which)) {
        state.SkipWithError("list transactions differ from ceil(bytes / largest block)");
        return;
    }
    rig.camera.GetLog().Clear(); // its count goes on past the entries it keeps
    for (auto _ : state)
        rig.Once(which);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BytesOf(which)));
    state.counters["transactions/op"] =
        static_cast<double>(rig.camera.GetLog().GetCount()) / static_cast<double>(state.iterations());
}

void RunPeer(benchmark::State& state, CalibrationCase which)
{
    const size_t bytes = BytesOf(which);
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        VynBench::LibraryMemcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const bool registered = [] {
    const std::pair<CalibrationCase, const char*> cases[] = {
        {CalibrationCase::SetDSNU, "SetDSNU"}, {CalibrationCase::GetDSNU, "GetDSNU"},
        {CalibrationCase::FlashSave, "FlashSave"}};
    for (const uint32_t packet : {64u, 1024u})
        for (const auto& entry : cases) {
            const CalibrationCase which = entry.first;
            const std::string name = std::string(entry.second) + std::to_string(packet);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), RunOurs, packet, which)->UseRealTime();
            benchmark::RegisterBenchmark((name + "/peer").c_str(), RunPeer, which)->UseRealTime();
        }
    return true;
}();

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
