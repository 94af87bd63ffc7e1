#pragma once

// A full camera object opened on a simulated camera with user sets, its
// waits shortened: each pause of the camera-ready wait sleeps 2 ms and moves
// the wait's clock by the whole pause.

#include "cameras/CameraRig.h"
#include "cameras/GenericCamera.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/ImageFeatures.h"
#include "sim/TransactionLog.h"
#include "sim/UserSetModel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace VynFlashTest {

using namespace CVynUSB3;
using Entries = std::vector<Sim::Transaction>;

inline constexpr uint32_t kCommandRegister = 0xF0F00000;

class FlashCamera {
public:
    explicit FlashCamera(Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11))
        : sim(rig.Add(std::move(model))), camera(rig.Make())
    {
        camera->GetDevice().SetSleepFunction([this](std::chrono::milliseconds pause) {
            skipped_.fetch_add(pause.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        camera->GetDevice().SetClock(
            [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(skipped_.load()); });
        camera->GetDevice().SetCamera(0);
    }

    // The FlashFeature block of the simulated camera.
    uint32_t RecordBlock() { return sim.GetImageFeatures()->GetPeripherals().GetBlockAddress(16); }
    void PokeRecord(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3)
    {
        const uint32_t words[] = {word0, word1, word2, word3};
        for (uint32_t i = 0; i < 4; ++i)
            sim.GetRegisters().Poke(RecordBlock() + 4 + 4 * i, words[i]);
    }
    uint32_t PeekRecord(uint32_t word) { return sim.GetRegisters().Peek(RecordBlock() + 4 + 4 * word); }
    // The camera reports that it acquires (bit 62 of its boot status).
    void SetAcquiring(bool on) { sim.GetRegisters().Poke(0xF0F00614, on ? 0x80000000u : 0); }
    Entries LogSince(uint64_t position) { return sim.GetLog().GetEntriesSince(position); }
    uint64_t LogPosition() { return sim.GetLog().GetCount(); }

    VynCamerasTest::SimulatedCameras rig;
    Sim::Camera& sim;
    std::unique_ptr<GenericCamera> camera;

private:
    std::atomic<int64_t> skipped_{0};
};

// Where the first entry from `from` on that matches lies; entries.size() for none.
inline size_t FirstOf(const Entries& entries, const std::function<bool(const Sim::Transaction&)>& match,
                      size_t from = 0)
{
    for (size_t i = from; i < entries.size(); ++i)
        if (match(entries[i]))
            return i;
    return entries.size();
}

inline std::function<bool(const Sim::Transaction&)> WriteOf(uint32_t address, uint32_t value)
{
    return [address, value](const Sim::Transaction& t) {
        return t.kind == Sim::TransactionKind::WriteQuadlet && t.address == address && t.value == value;
    };
}

inline std::function<bool(const Sim::Transaction&)> AccessOf(Sim::TransactionKind kind, uint32_t address)
{
    return [kind, address](const Sim::Transaction& t) { return t.kind == kind && t.address == address; };
}

} // namespace VynFlashTest
