#include "sim/FrameStreamer.h"

#include "sim/DeviceRegisters.h"
#include "sim/GrowingRing.h"
#include "sim/SeededMix.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>

namespace CVynUSB3::Sim {

namespace {

constexpr uint8_t StreamingEndpoint = 0x83;
constexpr size_t SentFrameLogSize = 4096;
// How long an isochronous interval waits for a host transfer, and the slice
// in which every wait looks for a stop.
constexpr auto IntervalWait = std::chrono::milliseconds(1000);
constexpr auto WaitSlice = std::chrono::milliseconds(10);
// The wait for a paced frame's time: each wake-up costs about as much as
// sending many packets, so at common frame rates it is one wait per frame.
constexpr auto PaceSlice = std::chrono::milliseconds(50);
// Bulk packets leave a port in bursts of up to this many (one hand-over to
// the pipe each).
constexpr size_t BulkBurstPackets = 1024;
// Within a frame, a write that stops the camera is seen at every packet; the
// register itself (which also changes without a write) is read only at every
// this many, since the read takes the register space's lock.
constexpr size_t RegisterLookEvery = 64;

void SetHeaderWord(uint8_t* packet, uint32_t word) noexcept
{
    for (int i = 0; i < 4; ++i)
        packet[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t HeaderWordOf(const uint8_t* packet) noexcept
{
    return static_cast<uint32_t>(packet[0]) | static_cast<uint32_t>(packet[1]) << 8 |
           static_cast<uint32_t>(packet[2]) << 16 | static_cast<uint32_t>(packet[3]) << 24;
}

// A packet that is not of the frame: another header word, the payload
// changed.
std::vector<uint8_t> Decoy(const uint8_t* packet, uint32_t word)
{
    std::vector<uint8_t> bytes(packet, packet + StreamPacketSize);
    SetHeaderWord(bytes.data(), word);
    for (size_t b = 4; b < bytes.size(); ++b)
        bytes[b] ^= 0x5A;
    return bytes;
}

} // namespace

// The register hook touches only the atomics and notifies without the
// mutex: it runs under the register space's lock, which this side takes
// (to read 0xF0F00614) while it holds the mutex.
struct FrameStreamer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable_any changed;
    std::atomic<uint64_t> stops{0}; // writes of 0xF0F00614 that left the camera stopped
    std::atomic<uint64_t> wakes{0};
    uint64_t hangReleases = 0;
    StreamSettings settings;
    std::function<void(StreamSettings&)> overlay;
    std::function<void()> frameStart;
    ChunkFactsSource chunkFacts;
    std::function<std::optional<double>()> frameRate;
    std::shared_ptr<FrameStartGate> gate;
    uint64_t framesSent = 0;
    uint64_t framesDropped = 0;
    GrowingRing<SentFrame> log{SentFrameLogSize};
};

// Endpoint 0x83 of one port as the current alternate setting has it.
class FrameStreamer::PortSender {
public:
    // `queueLimit`: packets the port's queue may hold before the camera
    // waits for the host (0: no bound).
    PortSender(SimUsbPort& port, size_t queueLimit, std::function<bool()> running)
        : running_(std::move(running)), queueLimit_(queueLimit)
    {
        try {
            pipe_ = &port.GetPipe(StreamingEndpoint);
        } catch (...) {
            pipe_ = nullptr; // a port without a streaming endpoint: what it should carry is lost
        }
    }

    // Reads the endpoint's current configuration; at each frame.
    void Refresh(uint32_t packetsPerInterval)
    {
        Platform::UsbEndpointDescriptor descriptor;
        usable_ = pipe_ != nullptr && pipe_->GetConfiguration(descriptor);
        iso_ = usable_ && descriptor.type == Platform::UsbEndpointType::Isochronous;
        size_t packets = std::max<size_t>(descriptor.maxPacketSize / StreamPacketSize, 1);
        if (packetsPerInterval != 0)
            packets = std::min<size_t>(packets, packetsPerInterval);
        intervalBytes_ = packets * StreamPacketSize;
    }

    bool IsBulk() const noexcept { return usable_ && !iso_; }
    size_t GetQueuedPackets() const { return pipe_ != nullptr ? pipe_->GetQueuedPackets() : 0; }
    bool WaitForQueueBelow(size_t packets)
    {
        while (running_()) {
            if (pipe_->WaitForQueueBelow(packets, WaitSlice))
                return true;
        }
        return false;
    }

    // `lasting`: the packet stays where it is until the frame has ended
    // (the frame's own packets), so that a run of them leaves from there
    // without a copy.
    void Send(const uint8_t* packet, bool lasting = false)
    {
        if (!usable_)
            return;
        if (lasting && pending_.empty() && (borrowed_.empty() || borrowed_.data() + borrowed_.size() == packet)) {
            borrowed_ = std::span<const uint8_t>(borrowed_.empty() ? packet : borrowed_.data(),
                                                 borrowed_.size() + StreamPacketSize);
        } else {
            pending_.insert(pending_.end(), borrowed_.begin(), borrowed_.end());
            borrowed_ = {};
            pending_.insert(pending_.end(), packet, packet + StreamPacketSize);
        }
        if (iso_) {
            if (Pending().size() >= intervalBytes_)
                SendInterval();
        } else if (Pending().size() > BulkBurstPackets * StreamPacketSize) {
            SendBurst();
        }
    }

    // Bulk, with no bound and nothing waiting to leave: the frame may go
    // by SendIntoWaiting and SendRest.
    bool TakesWritten() const noexcept { return IsBulk() && queueLimit_ == 0 && Pending().empty(); }

    // A frame of `bytes` that `write` writes straight into the host's
    // waiting transfers, as far as they take it; returns the bytes taken
    // (all of them when the port cannot carry the frame: it is lost).
    size_t SendIntoWaiting(size_t bytes, const SimPipe::MessageWriter& write)
    {
        return usable_ ? pipe_->SendIntoWaiting(bytes, write, true) : bytes;
    }
    // The rest of that frame; the transfer that takes its last packet ends
    // with it, as at the end of a frame.
    void SendRest(std::span<const uint8_t> bytes)
    {
        if (usable_)
            pipe_->Send(bytes, true);
    }

    // The transfer that takes the frame's last packet ends with it (bulk:
    // as after a short packet; isochronous: its remaining intervals pass
    // empty), so the frame reaches the host at once.
    void EndFrame()
    {
        if (!usable_)
            return;
        Flush(true);
        if (iso_)
            pipe_->EndTransfer(true);
    }

    void EndTransferShort()
    {
        if (!usable_)
            return;
        Flush(false);
        if (!iso_) {
            pipe_->Send({}); // a zero-length packet
            return;
        }
        if (!pipe_->EndTransfer(true) && WaitForHostTransfer())
            pipe_->EndTransfer(false);
    }

    void FailTransfer()
    {
        if (!usable_)
            return;
        Flush(false);
        if (WaitForHostTransfer())
            pipe_->FailTransfer(Platform::UsbError::GeneralFailure);
    }

    void Halt()
    {
        if (!usable_)
            return;
        Flush(false);
        pipe_->Halt();
    }

private:
    bool WaitForHostTransfer()
    {
        for (auto waited = std::chrono::milliseconds(0); waited < IntervalWait && running_(); waited += WaitSlice)
            if (pipe_->WaitForHostTransfer(WaitSlice))
                return true;
        return false;
    }

    // What waits to leave: bulk packets of the frame so far, or the
    // isochronous interval begun.
    void Flush(bool endsTransfer)
    {
        if (Pending().empty())
            return;
        if (iso_) {
            SendInterval();
        } else {
            SendBulk(Pending(), endsTransfer);
        }
        ClearPending();
    }

    // At most one of the two holds packets.
    std::span<const uint8_t> Pending() const noexcept
    {
        return borrowed_.empty() ? std::span<const uint8_t>(pending_) : borrowed_;
    }
    void ClearPending() noexcept
    {
        pending_.clear();
        borrowed_ = {};
    }

    // Every bulk packet but the last, which stays until the frame ends or
    // another follows: the frame's last packet ends the host's transfer.
    void SendBurst()
    {
        const size_t bytes = Pending().size() - StreamPacketSize;
        SendBulk(Pending().first(bytes), false);
        if (!borrowed_.empty())
            borrowed_ = borrowed_.subspan(bytes);
        else
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(bytes));
    }

    // With a bound, in pieces that fit the port's queue, each once there is
    // room for it: a full queue holds the camera back until the host reads.
    void SendBulk(std::span<const uint8_t> bytes, bool endsTransfer)
    {
        if (queueLimit_ == 0) {
            pipe_->Send(bytes, endsTransfer);
            return;
        }
        while (!bytes.empty()) {
            const size_t packets = std::min(bytes.size() / StreamPacketSize, queueLimit_);
            while (running_() && pipe_->GetQueuedPackets() + packets > queueLimit_)
                pipe_->WaitForQueueBelow(queueLimit_ - packets + 1, WaitSlice);
            const size_t n = packets * StreamPacketSize;
            pipe_->Send(bytes.first(n), endsTransfer && n == bytes.size());
            bytes = bytes.subspan(n);
        }
    }

    void SendInterval()
    {
        WaitForHostTransfer(); // without one, the interval is lost as on the bus
        pipe_->SendInterval(Pending());
        ClearPending();
    }

    std::function<bool()> running_;
    size_t queueLimit_;
    SimPipe* pipe_ = nullptr;
    bool usable_ = false;
    bool iso_ = false;
    size_t intervalBytes_ = StreamPacketSize;
    std::vector<uint8_t> pending_;
    std::span<const uint8_t> borrowed_; // lasting packets in a row, not copied
};

struct FrameStreamer::Acquisition {
    std::stop_token stop;
    std::shared_ptr<FrameStartGate> gate;
    std::function<std::optional<double>()> frameRate;
    ChunkFacts facts;                             // of the frame being sent
    std::chrono::steady_clock::time_point start; // of the frame being sent
    uint64_t generation = 0;
    StreamSettings settings;
    uint32_t ports = 1;
    std::unique_ptr<PacketWriter> writer;
    std::vector<std::unique_ptr<PortSender>> senders;
    std::vector<FramePackets> packets; // one per head
    std::deque<LatePacket> late;
    // Of the frame being sent, kept from frame to frame: per head its
    // faults and its record, and the (head, packet) order of sending.
    std::vector<std::vector<StreamFault>> faults;
    std::vector<SentFrame> sent;
    std::vector<std::optional<uint32_t>> own; // the frame each head sends, if any
    std::vector<uint32_t> parts;              // the parts each head's frame keeps
    std::vector<uint8_t> rest; // a frame sent straight: the packets made to wait in the queue
    std::vector<std::pair<uint32_t, uint32_t>> order;
};

FrameStreamer::FrameStreamer(RegisterSpace& registers, std::vector<std::shared_ptr<SimUsbPort>> ports,
                             std::function<void()> unplug, const StreamSettings& defaults)
    : shared_(std::make_shared<Shared>()), registers_(registers), ports_(std::move(ports)),
      unplug_(std::move(unplug))
{
    shared_->settings = defaults;
    std::weak_ptr<Shared> weak = shared_;
    registers.AddWriteHook(CameraRegister::IsoEnable, [weak](RegisterSpace& space, uint32_t) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (shared == nullptr)
            return;
        if ((space.Peek(CameraRegister::IsoEnable) & 0x80000000u) == 0)
            ++shared->stops;
        ++shared->wakes;
        shared->changed.notify_all();
    });
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

FrameStreamer::~FrameStreamer()
{
    thread_.request_stop();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->changed.notify_all();
    }
    thread_.join();
}

void FrameStreamer::Configure(const StreamSettings& settings)
{
    std::lock_guard lock(shared_->mutex);
    shared_->settings = settings;
}

StreamSettings FrameStreamer::GetSettings() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->settings;
}

void FrameStreamer::SetRegisterOverlay(std::function<void(StreamSettings&)> overlay)
{
    std::lock_guard lock(shared_->mutex);
    shared_->overlay = std::move(overlay);
}

void FrameStreamer::SetFrameStartHook(std::function<void()> hook)
{
    std::lock_guard lock(shared_->mutex);
    shared_->frameStart = std::move(hook);
}

void FrameStreamer::SetChunkFactsSource(ChunkFactsSource source)
{
    std::lock_guard lock(shared_->mutex);
    shared_->chunkFacts = std::move(source);
}

void FrameStreamer::SetFrameRateSource(std::function<std::optional<double>()> source)
{
    std::lock_guard lock(shared_->mutex);
    shared_->frameRate = std::move(source);
}

void FrameStreamer::SetFrameStartGate(std::shared_ptr<FrameStartGate> gate)
{
    std::lock_guard lock(shared_->mutex);
    shared_->gate = std::move(gate);
}

void FrameStreamer::ReleaseHang()
{
    std::lock_guard lock(shared_->mutex);
    ++shared_->hangReleases;
    shared_->changed.notify_all();
}

bool FrameStreamer::IsAcquiring() const
{
    return (registers_.Peek(CameraRegister::IsoEnable) & 0x80000000u) != 0;
}

void FrameStreamer::Nap(std::stop_token stop) const
{
    std::unique_lock lock(shared_->mutex);
    const uint64_t wakes = shared_->wakes.load();
    shared_->changed.wait_for(lock, stop, WaitSlice, [&] { return shared_->wakes.load() != wakes; });
}

uint64_t FrameStreamer::GetFramesSent() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->framesSent;
}

uint64_t FrameStreamer::GetFramesDropped() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->framesDropped;
}

bool FrameStreamer::WaitForFramesSent(uint64_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, timeout, [&] { return shared_->framesSent >= count; });
}

std::vector<SentFrame> FrameStreamer::GetSentFrames() const
{
    std::lock_guard lock(shared_->mutex);
    std::vector<SentFrame> frames;
    frames.reserve(shared_->log.Size());
    for (size_t i = 0; i < shared_->log.Size(); ++i)
        frames.push_back(shared_->log.At(i));
    return frames;
}

void FrameStreamer::Record(const SentFrame& frame, bool complete)
{
    std::lock_guard lock(shared_->mutex);
    if (shared_->log.Size() == SentFrameLogSize)
        shared_->log.Pop();
    shared_->log.Push(frame);
    if (complete) {
        ++shared_->framesSent;
        shared_->changed.notify_all();
    }
}

bool FrameStreamer::NotStopped(const Acquisition& acquisition) const noexcept
{
    return !acquisition.stop.stop_requested() && shared_->stops.load() == acquisition.generation;
}

bool FrameStreamer::Running(const Acquisition& acquisition) const
{
    return NotStopped(acquisition) && IsAcquiring();
}

void FrameStreamer::Run(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), "VynSimStream");
    // The register changes by itself too (a camera that takes its time), so
    // the waits look at it in slices as well as at each write.
    while (!stop.stop_requested()) {
        if (!IsAcquiring()) {
            Nap(stop);
            continue;
        }
        const uint64_t generation = shared_->stops.load();
        try {
            Stream(stop, generation);
        } catch (...) {
            // Settings the camera cannot send (a coding it has not, a frame
            // too large for memory): this acquisition sends nothing.
        }
        // Ended by an unplug or a stop: wait until the camera stops.
        while (!stop.stop_requested() && IsAcquiring() && shared_->stops.load() == generation)
            Nap(stop);
    }
}

void FrameStreamer::Stream(std::stop_token stop, uint64_t generation)
{
    Acquisition acquisition;
    acquisition.stop = stop;
    acquisition.generation = generation;
    std::function<void(StreamSettings&)> overlay;
    {
        std::lock_guard lock(shared_->mutex);
        acquisition.settings = shared_->settings;
        overlay = shared_->overlay;
        acquisition.gate = shared_->gate;
        acquisition.frameRate = shared_->frameRate;
    }
    if (overlay)
        overlay(acquisition.settings); // takes the register space's lock: never under ours
    StreamSettings& settings = acquisition.settings;
    const uint32_t available = static_cast<uint32_t>(ports_.size());
    acquisition.ports = settings.ports == 0 ? available : std::min(settings.ports, available);
    settings.heads = std::clamp<uint32_t>(settings.heads, 1, 2);
    acquisition.writer = std::make_unique<PacketWriter>(settings, acquisition.ports);
    acquisition.packets.resize(settings.heads);
    acquisition.faults.resize(settings.heads);
    acquisition.sent.resize(settings.heads);
    acquisition.own.resize(settings.heads);
    acquisition.parts.resize(settings.heads);
    using Clock = std::chrono::steady_clock;
    const bool paced = settings.framesPerSecond > 0;
    // Paced, a full camera drops frames instead (below).
    const size_t queueLimit = paced ? 0 : settings.portQueuePackets;
    for (uint32_t p = 0; p < acquisition.ports; ++p)
        acquisition.senders.push_back(std::make_unique<PortSender>(
            *ports_[p], queueLimit, [this, &acquisition] { return Running(acquisition); }));

    std::optional<Clock::time_point> lastStart;
    for (uint32_t frame = 0; Running(acquisition);) {
        if (!ports_[0]->IsPlugged())
            return;
        if (const uint32_t skipped = faults_.TakeSkippedFrames(frame); skipped != 0) {
            std::lock_guard lock(shared_->mutex);
            shared_->framesDropped += skipped;
            frame += skipped;
            continue;
        }
        // A triggered frame goes when its trigger comes, not at the pace.
        bool triggered = false;
        if (acquisition.gate) {
            FrameStartGate::Answer answer = FrameStartGate::Answer::Waiting;
            while (Running(acquisition) &&
                   (answer = acquisition.gate->Await(WaitSlice)) == FrameStartGate::Answer::Waiting) {
            }
            triggered = answer == FrameStartGate::Answer::Fired;
        }
        Clock::time_point start = Clock::now();
        if (paced && !triggered) {
            const Clock::duration period = FramePeriod(acquisition);
            const Clock::time_point due = lastStart ? *lastStart + period : start;
            while (Running(acquisition) && Clock::now() < due) {
                std::unique_lock lock(shared_->mutex);
                const uint64_t wakes = shared_->wakes.load();
                shared_->changed.wait_until(lock, stop, std::min(due, Clock::now() + PaceSlice),
                                            [&] { return shared_->wakes.load() != wakes; });
            }
            start = due;
            if (const Clock::time_point now = Clock::now(); now > due + period)
                start = now; // a host that held us up does not buy a burst
        }
        if (!Running(acquisition))
            return;
        lastStart = start;
        if (!SendFrame(acquisition, frame, start))
            return;
        ++frame;
    }
}

std::chrono::steady_clock::duration FrameStreamer::FramePeriod(const Acquisition& acquisition) const
{
    double rate = acquisition.settings.framesPerSecond;
    if (acquisition.frameRate) // takes the register space's lock: never under ours
        if (const std::optional<double> now = acquisition.frameRate(); now && *now > 0)
            rate = *now;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

bool FrameStreamer::SendFrame(Acquisition& acquisition, uint32_t frame, std::chrono::steady_clock::time_point start)
{
    switch (MakeRoom(acquisition)) {
    case Room::Made:
        break;
    case Room::FrameDropped:
        return true;
    case Room::Stopped:
        return false;
    }
    std::function<void()> frameStart;
    ChunkFactsSource chunkFacts;
    {
        std::lock_guard lock(shared_->mutex);
        frameStart = shared_->frameStart;
        chunkFacts = shared_->chunkFacts;
    }
    if (frameStart)
        frameStart();
    acquisition.start = start;
    // After the hook: the frame is taken with the page it stepped to.
    acquisition.facts = chunkFacts && acquisition.writer->HasChunk() ? chunkFacts(frame, start) : ChunkFacts{};
    TakeFaults(acquisition, frame);
    if (CanSendDirect(acquisition)) {
        SendDirect(acquisition, frame);
    } else {
        WriteHeads(acquisition);
        OrderPackets(acquisition, frame);
        size_t sent = 0;
        for (const auto& [h, index] : acquisition.order) {
            if (!(++sent % RegisterLookEvery == 0 ? Running(acquisition) : NotStopped(acquisition)))
                return false;
            if (!SendPacket(acquisition, frame, h, index))
                return false;
        }
    }
    for (auto& sender : acquisition.senders)
        sender->EndFrame();
    // A head that sent nothing beside this frame (a lagging or dropping
    // second head) leaves no record.
    uint32_t last = 0;
    for (uint32_t h = 0; h < acquisition.settings.heads; ++h)
        if (acquisition.packets[h].Count() != 0)
            last = h;
    for (uint32_t h = 0; h <= last; ++h)
        if (h == 0 || acquisition.packets[h].Count() != 0)
            Record(acquisition.sent[h], h == last);
    return true;
}

FrameStreamer::Room FrameStreamer::MakeRoom(Acquisition& acquisition)
{
    const StreamSettings& settings = acquisition.settings;
    const bool paced = settings.framesPerSecond > 0;
    for (auto& sender : acquisition.senders)
        sender->Refresh(settings.isoPacketsPerInterval);
    for (auto& sender : acquisition.senders) {
        if (!sender->IsBulk() || sender->GetQueuedPackets() < settings.backlogPackets)
            continue;
        if (paced) {
            std::lock_guard lock(shared_->mutex);
            ++shared_->framesDropped; // the camera's memory is full: this frame never leaves
            return Room::FrameDropped;
        }
        if (!sender->WaitForQueueBelow(settings.backlogPackets))
            return Room::Stopped;
    }
    return Room::Made;
}

void FrameStreamer::TakeFaults(Acquisition& acquisition, uint32_t frame)
{
    for (uint32_t h = 0; h < acquisition.settings.heads; ++h) {
        acquisition.packets[h].Clear();
        // A second head may send an earlier frame of its own, or none.
        const std::optional<uint32_t> own = h == 0 ? frame : acquisition.settings.secondHead.FrameBeside(frame);
        acquisition.own[h] = own;
        if (!own)
            continue;
        acquisition.faults[h] = faults_.TakeFrame(h, *own);
        uint32_t parts = 0xFFFFFFFFu;
        for (const StreamFault& fault : acquisition.faults[h])
            if (fault.kind == StreamFault::Kind::Flush)
                parts = fault.value;
        acquisition.parts[h] = parts;
        acquisition.sent[h] = SentFrame{h, *own, acquisition.writer->IsWhole(parts) ? 0xFFFFFFFFu : parts, false,
                                        acquisition.facts, acquisition.start};
    }
}

void FrameStreamer::WriteHeads(Acquisition& acquisition)
{
    for (uint32_t h = 0; h < acquisition.settings.heads; ++h)
        if (acquisition.own[h])
            acquisition.writer->WriteFrame(h, *acquisition.own[h], acquisition.parts[h], acquisition.packets[h],
                                           acquisition.facts);
}

bool FrameStreamer::CanSendDirect(const Acquisition& acquisition) const
{
    return acquisition.settings.heads == 1 && acquisition.senders.size() == 1 &&
           acquisition.senders[0]->TakesWritten() && acquisition.own[0] && acquisition.faults[0].empty() &&
           acquisition.late.empty() && !faults_.LosesRandomly() && !acquisition.writer->HasChunk() &&
           acquisition.writer->WholeFramePackets() != 0;
}

void FrameStreamer::SendDirect(Acquisition& acquisition, uint32_t frame)
{
    struct Source {
        PacketWriter& writer;
        uint32_t frame;
        std::array<uint8_t, StreamPacketSize> whole{};

        void Write(size_t offset, uint8_t* out, size_t count)
        {
            size_t packet = offset / StreamPacketSize;
            size_t within = offset % StreamPacketSize;
            if (within == 0 && count % StreamPacketSize == 0) {
                writer.WriteWholeFramePackets(0, frame, packet, count / StreamPacketSize, out);
                return;
            }
            // Part of a packet (smaller endpoint packets, a transfer too
            // short for it): made whole aside.
            while (count != 0) {
                writer.WriteWholeFramePackets(0, frame, packet, 1, whole.data());
                const size_t n = std::min(count, StreamPacketSize - within);
                std::memcpy(out, whole.data() + within, n);
                out += n;
                count -= n;
                ++packet;
                within = 0;
            }
        }
    } source{*acquisition.writer, frame};
    PortSender& sender = *acquisition.senders[0];
    const size_t packets = acquisition.writer->WholeFramePackets();
    const size_t bytes = packets * StreamPacketSize;
    // One pointer: the writer is made without allocating.
    const size_t taken = sender.SendIntoWaiting(
        bytes, [&source](size_t offset, uint8_t* out, size_t count) { source.Write(offset, out, count); });
    if (taken >= bytes)
        return;
    // What has to wait in the camera's queue is made first, without the
    // pipe's lock (which the host's submits need meanwhile), then sent.
    const size_t first = taken / StreamPacketSize;
    acquisition.rest.resize((packets - first) * StreamPacketSize);
    acquisition.writer->WriteWholeFramePackets(0, frame, first, packets - first, acquisition.rest.data());
    sender.SendRest(std::span<const uint8_t>(acquisition.rest).subspan(taken - first * StreamPacketSize));
}

void FrameStreamer::OrderPackets(Acquisition& acquisition, uint32_t frame)
{
    const uint32_t heads = acquisition.settings.heads;
    std::vector<std::pair<uint32_t, uint32_t>>& order = acquisition.order;
    order.clear();
    if (!acquisition.settings.shuffleAcrossPorts) {
        size_t longest = 0;
        for (const FramePackets& packets : acquisition.packets)
            longest = std::max(longest, packets.Count());
        for (size_t i = 0; i < longest; ++i)
            for (uint32_t h = 0; h < heads; ++h)
                if (i < acquisition.packets[h].Count())
                    order.emplace_back(h, static_cast<uint32_t>(i));
        return;
    }
    // A seeded merge of the (head, port) sequences: each keeps its order.
    std::vector<std::deque<std::pair<uint32_t, uint32_t>>> queues(heads * acquisition.ports);
    for (uint32_t h = 0; h < heads; ++h)
        for (size_t i = 0; i < acquisition.packets[h].Count(); ++i)
            queues[h * acquisition.ports + acquisition.packets[h].GetPort(i)].emplace_back(h, uint32_t(i));
    uint64_t random = Mix64(acquisition.settings.seed ^ Mix64(frame + 1));
    for (;;) {
        std::vector<size_t> open;
        for (size_t q = 0; q < queues.size(); ++q)
            if (!queues[q].empty())
                open.push_back(q);
        if (open.empty())
            break;
        random = Mix64(random + 0x9E3779B97F4A7C15ull);
        auto& queue = queues[open[random % open.size()]];
        order.push_back(queue.front());
        queue.pop_front();
    }
}

bool FrameStreamer::SendPacket(Acquisition& acquisition, uint32_t frame, uint32_t h, uint32_t index)
{
    const uint8_t* packet = acquisition.packets[h].GetPacket(index);
    const uint32_t port = acquisition.packets[h].GetPort(index);
    PacketFate fate;
    fate.lose = faults_.TakesRandomly(StreamPacketPosition{h, frame, index});
    if (!ApplyPacketFaults(acquisition, h, index, fate))
        return false;
    if (fate.lose) {
        acquisition.sent[h].faulted = true;
        return true;
    }
    if (fate.lateBy != 0) {
        acquisition.late.push_back(LatePacket{fate.lateBy, port, std::vector<uint8_t>(packet, packet + StreamPacketSize)});
        return true;
    }
    Deliver(acquisition, port, packet, true);
    if (fate.duplicate)
        Deliver(acquisition, port, packet);
    return true;
}

bool FrameStreamer::ApplyPacketFaults(Acquisition& acquisition, uint32_t h, uint32_t index, PacketFate& fate)
{
    const StreamSettings& settings = acquisition.settings;
    const uint8_t* packet = acquisition.packets[h].GetPacket(index);
    PortSender& sender = *acquisition.senders[acquisition.packets[h].GetPort(index)];
    SentFrame& sent = acquisition.sent[h];
    for (const StreamFault& fault : acquisition.faults[h]) {
        if (fault.packet != index || fault.kind == StreamFault::Kind::Flush)
            continue;
        sent.faulted = true;
        const uint32_t word = HeaderWordOf(packet);
        switch (fault.kind) {
        case StreamFault::Kind::Lose:
            fate.lose = true;
            break;
        case StreamFault::Kind::Duplicate:
            fate.duplicate = true;
            break;
        case StreamFault::Kind::Late:
            fate.lateBy = std::max<uint32_t>(fault.value, 1);
            break;
        case StreamFault::Kind::InvalidHeader:
            sender.Send(Decoy(packet, PacketHeaderWord::Invalid(settings.headerVersion, word)).data());
            sent.faulted = false; // nothing of the frame itself is touched
            break;
        case StreamFault::Kind::UnknownStream: {
            const uint32_t other = settings.headerVersion == 0 ? (word & ~0x00FF0000u) | (fault.value & 0xFF) << 16
                                                               : (word & ~0x0F000000u) | (fault.value & 0xF) << 24;
            sender.Send(Decoy(packet, other).data());
            sent.faulted = false;
            break;
        }
        case StreamFault::Kind::Stall:
            sender.Halt();
            break;
        case StreamFault::Kind::ZeroLengthTransfer:
            sender.EndTransferShort();
            break;
        case StreamFault::Kind::FailTransfer:
            sender.FailTransfer();
            break;
        case StreamFault::Kind::Hang:
            WaitForHangRelease(acquisition);
            break;
        case StreamFault::Kind::Unplug:
            Record(sent, false);
            unplug_();
            return false;
        default:
            break;
        }
    }
    return true;
}

void FrameStreamer::WaitForHangRelease(const Acquisition& acquisition)
{
    std::unique_lock lock(shared_->mutex);
    const uint64_t releases = shared_->hangReleases;
    while (shared_->hangReleases == releases && Running(acquisition))
        shared_->changed.wait_for(lock, WaitSlice);
}

// Sends a packet, then every late packet whose turn has come with it.
void FrameStreamer::Deliver(Acquisition& acquisition, uint32_t port, const uint8_t* packet, bool lasting)
{
    acquisition.senders[port]->Send(packet, lasting);
    for (auto& late : acquisition.late)
        --late.countdown;
    for (auto late = acquisition.late.begin(); late != acquisition.late.end();) {
        if (late->countdown != 0) {
            ++late;
            continue;
        }
        acquisition.senders[late->port]->Send(late->bytes.data());
        late = acquisition.late.erase(late);
    }
}

} // namespace CVynUSB3::Sim
