// Register round trips per second against the simulated camera: the
// control protocol of the device (locks, labels, packet building and every
// check) beside the same number of bare request/answer transfers on the
// simulated endpoints, which is what the simulator itself costs. The ratio
// is the protocol's own share.

#include "PeerRatio.h"

#include "device/ControlPacket.h"
#include "device/Device.h"
#include "platform/usb/UsbPort.h"
#include "platform/usb/UsbEndpoint.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <memory>
#include <vector>

using namespace CVynUSB3;

namespace {

constexpr uint32_t kRegister = Device::kFirmwareVersionRegister;
constexpr uint32_t kMemory = 0xF0F10000;
constexpr int kLogTrim = 4096;

struct Bench {
    Bench()
    {
        camera.GetRegisters().DefineMemory(kMemory, 4096);
        camera.PlugInto(bus);
    }
    // Keeps the camera's transaction log from growing through the run.
    void Trim(int64_t iteration)
    {
        if (iteration % kLogTrim == 0)
            camera.GetLog().Clear();
    }

    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera{Sim::CameraModel::ForFamily(5)};
};

void Rate(benchmark::State& state)
{
    state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate);
}

void ReadQuadlet_ours(benchmark::State& state)
{
    Bench bench;
    Device device{1, {}, bench.bus}; // no camera class in particular, without streaming
    device.SetCamera(0);
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.ReadQuadlet(kRegister));
        bench.Trim(++i);
    }
    Rate(state);
}

// The peer sends the same prebuilt request and takes the answer, nothing else.
void BareRoundTrip(benchmark::State& state, std::vector<uint8_t> request, size_t answerBytes)
{
    Bench bench;
    Platform::UsbPort port(bench.bus);
    port.Open(0);
    Platform::UsbEndpoint* out = port.FindEndpoint(0x01);
    Platform::UsbEndpoint* in = port.FindEndpoint(0x81);
    std::vector<uint8_t> answer(in->GetMaxPacketSize());
    int64_t i = 0;
    for (auto _ : state) {
        size_t sent = request.size();
        out->XferData(request.data(), sent);
        size_t received = answer.size();
        in->XferData(answer.data(), received);
        if (received != answerBytes)
            state.SkipWithError("the simulated camera did not answer");
        bench.Trim(++i);
    }
    Rate(state);
}

void ReadQuadlet_peer(benchmark::State& state)
{
    BareRoundTrip(state, ControlPacket::ReadQuadlet(0, kRegister), 16);
}

void WriteQuadlet_ours(benchmark::State& state)
{
    Bench bench;
    Device device{1, {}, bench.bus}; // no camera class in particular, without streaming
    device.SetCamera(0);
    int64_t i = 0;
    for (auto _ : state) {
        device.WriteQuadlet(kMemory, static_cast<uint32_t>(i));
        bench.Trim(++i);
    }
    Rate(state);
}

void WriteQuadlet_peer(benchmark::State& state)
{
    BareRoundTrip(state, ControlPacket::WriteQuadlet(0, kMemory, 1), 12);
}

void ReadBlock1008_ours(benchmark::State& state)
{
    Bench bench;
    Device device{1, {}, bench.bus}; // no camera class in particular, without streaming
    device.SetCamera(0);
    std::vector<uint8_t> data(1008);
    int64_t i = 0;
    for (auto _ : state) {
        device.ReadBlock(data.data(), kMemory, data.size());
        bench.Trim(++i);
    }
    Rate(state);
}

void ReadBlock1008_peer(benchmark::State& state)
{
    BareRoundTrip(state, ControlPacket::ReadBlock(0, kMemory, 1008), 1024);
}

} // namespace

BENCHMARK(ReadQuadlet_ours)->Name("ReadQuadlet/ours")->UseRealTime();
BENCHMARK(ReadQuadlet_peer)->Name("ReadQuadlet/peer")->UseRealTime();
BENCHMARK(WriteQuadlet_ours)->Name("WriteQuadlet/ours")->UseRealTime();
BENCHMARK(WriteQuadlet_peer)->Name("WriteQuadlet/peer")->UseRealTime();
BENCHMARK(ReadBlock1008_ours)->Name("ReadBlock1008/ours")->UseRealTime();
BENCHMARK(ReadBlock1008_peer)->Name("ReadBlock1008/peer")->UseRealTime();

VYN_BENCHMARK_MAIN_WITH_RATIOS();
