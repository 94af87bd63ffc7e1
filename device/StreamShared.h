#pragma once

#include "core/Mutex.h"
#include "device/BufferRing.h"
#include "device/IISOConsumer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3 {

namespace Platform {
class UsbEndpoint;
class UsbPort;
} // namespace Platform

// What the transfer threads of one streaming controller, its collector and
// the controller share. Held by shared pointer, so that a thread that had to
// be let go at a stop never outlives what it uses.
struct StreamShared {
    // Set by the stop (RequestStop); read by the transfer threads and the collector.
    std::atomic<bool> stop{false};
    // The next port index a starting transfer thread takes.
    std::atomic<uint32_t> portCounter{0};
    // Completed transfers on their way to the collector.
    std::shared_ptr<BufferRing> collectorRing = std::make_shared<BufferRing>();
    // Held while one completed transfer is handed to the consumers.
    std::shared_ptr<Mutex> dispatch = std::make_shared<Mutex>();
    // Copied at each start, under the device lock, before any thread runs.
    std::vector<IISOConsumer*> consumers;
    uint32_t deviceFamily = 0;
    std::atomic<bool> collectorActive{false};

    // Transfers handed to the collector, and those that came back empty or
    // failed; for tests and diagnostics.
    std::atomic<uint64_t> transfersDispatched{0};
    std::atomic<uint64_t> transfersEmpty{0};
    std::atomic<uint64_t> transferErrors{0};
    std::atomic<uint64_t> packetsDropped{0};
    // Completed transfers given up on because the ring stayed full until a stop.
    std::atomic<uint64_t> transfersOverrun{0};

    // The start barrier: each transfer thread reports once, ready or failed.
    void ReportStart(bool ready)
    {
        {
            std::lock_guard lock(barrierMutex);
            (ready ? readyThreads : failedThreads) += 1;
        }
        barrierChanged.notify_all();
    }
    // True when `threads` are ready; false as soon as one failed, or when no
    // report came for `perSignal`.
    bool WaitForStart(uint32_t threads, std::chrono::milliseconds perSignal)
    {
        std::unique_lock lock(barrierMutex);
        while (failedThreads == 0 && readyThreads < threads) {
            const uint32_t seen = readyThreads;
            if (!barrierChanged.wait_for(lock, perSignal,
                                         [&] { return failedThreads != 0 || readyThreads != seen; }))
                return false;
        }
        return failedThreads == 0;
    }
    void ResetBarrier()
    {
        std::lock_guard lock(barrierMutex);
        readyThreads = 0;
        failedThreads = 0;
    }

    // Sets the stop flag, then ends the waits of the transfer threads for
    // their transfers (which otherwise wait without a time slice), so that
    // each sees the stop at once.
    void RequestStop();
    // A transfer thread's streaming endpoint, registered for as long as the
    // thread waits on it: the registration ends before the endpoint can go.
    class WaitingEndpoint {
    public:
        WaitingEndpoint(StreamShared& shared, Platform::UsbEndpoint& endpoint);
        ~WaitingEndpoint();
        WaitingEndpoint(const WaitingEndpoint&) = delete;
        WaitingEndpoint& operator=(const WaitingEndpoint&) = delete;

    private:
        StreamShared& shared_;
        Platform::UsbEndpoint& endpoint_;
    };

private:
    // A leaf lock: held to register an endpoint, or to interrupt the waits
    // of those registered.
    std::mutex endpointsMutex;
    std::vector<Platform::UsbEndpoint*> waitingEndpoints;

    std::mutex barrierMutex;
    std::condition_variable barrierChanged;
    uint32_t readyThreads = 0;
    uint32_t failedThreads = 0;
};

// What one transfer thread needs, read once at the start.
struct TransferSettings {
    uint32_t requests = 32;
    uint32_t periods = 8;
    bool bulk = false;
    bool disableIdleStates = false;
    bool transferLengthRegister = false;
    uint16_t revision = 0;
};

} // namespace CVynUSB3
