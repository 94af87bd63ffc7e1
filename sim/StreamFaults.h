#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CVynUSB3::Sim {

// One thing that goes wrong (or, for Flush, differently) in the camera's
// stream. It acts once, at packet `packet` of frame `frame` (the frame
// number since the acquisition started) of head `head`; packets of a frame
// count from 0 in the order the camera makes them: the image part, then the
// chunk part.
struct StreamFault {
    enum class Kind {
        Lose,          // the packet is not sent
        Duplicate,     // the packet is sent twice in a row
        Late,          // the packet is sent `value` packets later (into later frames too)
        InvalidHeader, // a decoy with an invalid header word and a garbled payload goes first
        UnknownStream, // a decoy naming stream `value` (a valid header) and a garbled payload goes first
        SkipFrames,    // frames `frame` .. `frame` + `value` - 1 of every head are not sent (a gap in frame ids)
        Flush,         // the frame combiner flushes the frame after `value` parts (packet ignored)
        Stall,         // the packet's endpoint halts before it: pending and later transfers fail until cleared
        ZeroLengthTransfer, // the transfer in progress on the packet's port ends short (zero-length packet);
                            // with nothing in it, the next one ends empty
        FailTransfer,  // the transfer in progress on the packet's port fails
        Hang,          // nothing more leaves the camera until FrameStreamer::ReleaseHang or acquisition stops
        Unplug,        // the camera is unplugged before the packet
    };

    Kind kind = Kind::Lose;
    uint32_t head = 0;
    uint32_t frame = 0;
    uint32_t packet = 0;
    uint32_t value = 1;
};

// Where a packet of the stream was, for the losses the camera reports.
struct StreamPacketPosition {
    uint32_t head = 0;
    uint32_t frame = 0;
    uint32_t packet = 0;

    bool operator==(const StreamPacketPosition&) const = default;
};

// The faults a simulated camera's stream will meet. Thread-safe. Random loss
// is decided by the seed and the packet's position in the stream alone, so a
// run loses the same packets whatever the timing.
class StreamFaults {
public:
    void Add(const StreamFault& fault);
    // Loses each packet with this probability (0 switches it off).
    void SetRandomLoss(double probability, uint64_t seed);
    void Clear();
    // The packets random loss has taken so far, in the order they were due.
    std::vector<StreamPacketPosition> GetRandomLosses() const;

    // Streamer side: the faults of one frame (removed: each acts once), and
    // whether random loss takes a packet (recorded when it does).
    std::vector<StreamFault> TakeFrame(uint32_t head, uint32_t frame);
    bool TakesRandomly(const StreamPacketPosition& position);
    bool LosesRandomly() const noexcept { return lossThreshold_.load(std::memory_order_relaxed) != 0; }
    // Frames from `frame` on that a SkipFrames fault removes (0 when none).
    uint32_t TakeSkippedFrames(uint32_t frame);

private:
    mutable std::mutex mutex_;
    std::vector<StreamFault> faults_;
    // Of 2^32; written under the mutex, read without it first, so that a
    // stream without random loss takes no lock per packet.
    std::atomic<uint32_t> lossThreshold_{0};
    uint64_t lossSeed_ = 0;
    std::vector<StreamPacketPosition> randomLosses_;
};

} // namespace CVynUSB3::Sim
