// The camera's serial port against the simulated camera: Send and Read of
// 4 KiB, cut into pieces of the control packet (64 and 1024 bytes), in
// bytes per second and transactions per KiB. The peer moves the same bytes
// by plain block writes and reads of the same size, through the same
// connection, into a memory window: the ratio is what the UART's own layer
// (availability check, address, chunking) costs on top.

#include "PeerRatio.h"

#include "core/GlobalOptions.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "io/UARTControl.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr size_t kBytes = 4096;
constexpr uint32_t kWindow = 0xF1000000u + (1u << 24); // list 1, bank 0: plain memory

struct Rig {
    explicit Rig(uint32_t packetBytes) : camera(ModelOf(packetBytes))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.GetRegisters().DefineMemory(kWindow, kBytes);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        uart.Refresh();
    }
    ~Rig()
    {
        device.Close();
        camera.Unplug();
    }
    static Sim::CameraModel ModelOf(uint32_t packetBytes)
    {
        Sim::CameraModel model = Sim::CameraModel::ForFamily(5);
        model.uart = Sim::SimUART{};
        model.controlPacketBytes = packetBytes;
        return model;
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
    Device device{1, {}, bus};
    UARTControl uart{&device};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kBytes, 0x5A);
};

// The same bytes in blocks of at most `block`, each at its own address.
void PlainBlocks(Rig& rig, bool write)
{
    auto lock = rig.device.Lock(true);
    const size_t block = write ? rig.device.GetMaxWriteBlockBytes() : rig.device.GetMaxReadBlockBytes();
    for (size_t done = 0; done < kBytes; done += block) {
        const size_t length = std::min(block, kBytes - done);
        if (write)
            rig.device.WriteBlock(kWindow + static_cast<uint32_t>(done), rig.bytes.data() + done, length);
        else
            rig.device.ReadBlock(rig.bytes.data() + done, kWindow + static_cast<uint32_t>(done), length);
    }
}

void Run(benchmark::State& state, uint32_t packetBytes, bool write, bool ours)
{
    Rig rig(packetBytes);
    rig.camera.GetLog().Clear();
    for (auto _ : state) {
        if (!ours)
            PlainBlocks(rig, write);
        else if (write)
            rig.uart.Send(rig.bytes.data(), kBytes);
        else
            rig.uart.Read(rig.bytes.data(), kBytes);
        if (ours && write)
            rig.camera.GetUART()->TakeTransmitted(); // the line's record must not grow
        benchmark::DoNotOptimize(rig.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    state.counters["transactions/KiB"] = static_cast<double>(rig.camera.GetLog().GetCount()) /
                                         (static_cast<double>(state.iterations()) * kBytes / 1024);
}

const bool registered = [] {
    for (const uint32_t packet : {64u, 1024u})
        for (const bool write : {true, false})
            for (const bool ours : {true, false}) {
                const std::string name = std::string(write ? "UartSend" : "UartRead") + std::to_string(packet) +
                                         (ours ? "/ours" : "/peer");
                benchmark::RegisterBenchmark(name.c_str(), Run, packet, write, ours)->UseRealTime();
            }
    return true;
}();

} // namespace

VYN_BENCHMARK_MAIN_WITH_RATIOS()
