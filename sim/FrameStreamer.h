#pragma once

#include "sim/ChunkFacts.h"
#include "sim/FrameStartGate.h"
#include "sim/PacketWriter.h"
#include "sim/RegisterSpace.h"
#include "sim/SimUsbPort.h"
#include "sim/StreamFaults.h"
#include "sim/StreamSettings.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace CVynUSB3::Sim {

// A frame the camera has sent (or begun to send).
struct SentFrame {
    uint32_t head = 0;
    uint32_t frame = 0;
    uint32_t partsTaken = 0xFFFFFFFFu; // below the combiner size: flushed after that many parts
    bool faulted = false; // a packet of it was lost, doubled, delayed or met a transfer fault
    ChunkFacts chunk;     // what its chunk fields reported (with chunk data)
    // When it started, on the camera's schedule (as its time stamp has it).
    std::chrono::steady_clock::time_point start;
};

// The camera's streaming side: while bit 31 of 0xF0F00614 is set (the
// state in effect, which a camera may take its time to show) and the master
// port is plugged in, a thread ("VynSimStream") makes the frames of
// the stream settings and sends them on endpoint 0x83 of the ports, as bulk
// packets or isochronous service intervals as each port's alternate setting
// has it, paced by the frame rate (or as fast as the host takes them). An
// isochronous interval waits for a host transfer (for up to a second, then
// it is lost). The host transfer that takes a frame's last packet on a port
// ends with it (bulk: as after a short packet; isochronous: as once its
// remaining intervals passed empty), leaving the rest of its buffer
// untouched. A paced bulk frame that finds more than the backlog waiting in a port is
// dropped whole (its frame number is used up); unpaced, a bulk port's queue
// holds at most `portQueuePackets` and the camera waits for the host to take
// them (back-pressure), so no port runs far ahead of the others. Frame numbers start at 0 at
// each acquisition start; transfers complete on the bus's thread. Settings
// the camera cannot send (a coding it has not, a packed coding of a width
// not a multiple of 4) make an acquisition that sends nothing.
class FrameStreamer {
public:
    // `unplug` takes the whole camera off its bus (the Unplug fault).
    FrameStreamer(RegisterSpace& registers, std::vector<std::shared_ptr<SimUsbPort>> ports,
                  std::function<void()> unplug, const StreamSettings& defaults);
    ~FrameStreamer(); // stops and joins the thread
    FrameStreamer(const FrameStreamer&) = delete;
    FrameStreamer& operator=(const FrameStreamer&) = delete;

    void Configure(const StreamSettings& settings);
    StreamSettings GetSettings() const;
    // Called at each acquisition start with the settings, to lay the
    // camera's registers over them (flip, combiner version, ...).
    void SetRegisterOverlay(std::function<void(StreamSettings&)> overlay);
    // Called on the streaming thread as each frame starts, before its
    // first packet leaves (a sequencer steps its page there).
    void SetFrameStartHook(std::function<void()> hook);
    // Asked right after the frame-start hook, for frames with chunk data:
    // what the chunk fields report for frame `frame`, which started at
    // `start` (the camera's own schedule, not when the thread woke).
    using ChunkFactsSource = std::function<ChunkFacts(uint32_t frame, std::chrono::steady_clock::time_point start)>;
    void SetChunkFactsSource(ChunkFactsSource source);
    // Asked before each paced frame of the acquisitions that start
    // afterwards: the frame rate in effect now, so that a change reaches the
    // next frame; nothing keeps the rate the acquisition started with.
    void SetFrameRateSource(std::function<std::optional<double>()> source);
    // Asked before each frame of the acquisitions that start afterwards:
    // while it says frames wait for a trigger, each frame waits for one
    // instead of the pace.
    void SetFrameStartGate(std::shared_ptr<FrameStartGate> gate);
    StreamFaults& GetFaults() noexcept { return faults_; }
    // Lets a stream held by a Hang fault go on.
    void ReleaseHang();

    bool IsAcquiring() const;
    // Frame numbers whose packets have all left (every head), and those
    // dropped or skipped; both since the streamer was built.
    uint64_t GetFramesSent() const;
    uint64_t GetFramesDropped() const;
    bool WaitForFramesSent(uint64_t count, std::chrono::milliseconds timeout) const;
    // The last 4096 frames sent, oldest first.
    std::vector<SentFrame> GetSentFrames() const;

private:
    struct Shared;
    class PortSender;
    struct LatePacket {
        uint32_t countdown;
        uint32_t port;
        std::vector<uint8_t> bytes;
    };
    struct Acquisition;
    enum class Room { Made, FrameDropped, Stopped };
    // What becomes of one packet of a frame.
    struct PacketFate {
        bool lose = false;
        bool duplicate = false;
        uint32_t lateBy = 0; // packets sent before it goes
    };

    void Run(std::stop_token stop);
    // Waits one slice, or less when 0xF0F00614 is written.
    void Nap(std::stop_token stop) const;
    void Stream(std::stop_token stop, uint64_t generation);
    // The period of the rate in effect now.
    std::chrono::steady_clock::duration FramePeriod(const Acquisition& acquisition) const;
    // False when the stream ends (stopped, unplugged).
    bool SendFrame(Acquisition& acquisition, uint32_t frame, std::chrono::steady_clock::time_point start);
    // Waits until every bulk port has room for a frame, or (paced) drops it.
    Room MakeRoom(Acquisition& acquisition);
    // The faults of every head's part of the frame.
    void TakeFaults(Acquisition& acquisition, uint32_t frame);
    // Every head's packets of the frame.
    void WriteHeads(Acquisition& acquisition);
    // A frame that nothing can touch on its way (one head, one bulk port,
    // no fault, no late packet, no chunk data) is written straight into the
    // host's transfers instead of being made first and copied.
    bool CanSendDirect(const Acquisition& acquisition) const;
    void SendDirect(Acquisition& acquisition, uint32_t frame);
    // The order the packets leave in: heads in turn, or a seeded merge.
    void OrderPackets(Acquisition& acquisition, uint32_t frame);
    // False when a fault unplugged the camera.
    bool SendPacket(Acquisition& acquisition, uint32_t frame, uint32_t head, uint32_t index);
    bool ApplyPacketFaults(Acquisition& acquisition, uint32_t head, uint32_t index, PacketFate& fate);
    void WaitForHangRelease(const Acquisition& acquisition);
    // `lasting`: a packet of the frame's own storage (see PortSender::Send).
    void Deliver(Acquisition& acquisition, uint32_t port, const uint8_t* packet, bool lasting = false);
    // A stop seen through the stop token or a write of the register.
    bool NotStopped(const Acquisition& acquisition) const noexcept;
    bool Running(const Acquisition& acquisition) const;
    void Record(const SentFrame& frame, bool complete);

    std::shared_ptr<Shared> shared_;
    RegisterSpace& registers_;
    std::vector<std::shared_ptr<SimUsbPort>> ports_;
    std::function<void()> unplug_;
    StreamFaults faults_;
    std::jthread thread_; // last: it stops before what it uses goes
};

} // namespace CVynUSB3::Sim
