#pragma once

#include "acquisition/ChunkLayout.h"
#include "acquisition/FrameSequencer.h"
#include "acquisition/SlotTally.h"
#include "core/MillisecondClock.h"
#include "device/IISOConsumer.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/Orientation.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>

namespace CVynUSB3 {

class BufferFifo;
class FrameQueue;
class FrequencyMeter;
class IVideoSource;
struct VideoSourceEvents;

// The frame assembly of one camera head: the packets of its stream go into
// frames taken from the raw frame queue's pool, and each completed frame is
// delivered to the raw FIFO, the raw queue, "RawFrameAcquired" and the raw
// slots, in that order. With several USB ports several frames are assembled
// at once; frames that never complete are given up with "FrameLost".
//
// Threads: the IISOConsumer calls, DisablePacketInput and the frame hooks run
// on the streaming collector under the transport's dispatch mutex, which
// also guards the assembly state; Start and Stop run while no packet comes
// (the transport stopped); the acquired-frame count may be read and swapped
// from any thread.
class FrameAssembler : public IISOConsumer {
public:
    // What a completed frame is delivered to; all outlive the assembler.
    struct Outlets {
        IVideoSource* source;
        FrameQueue& rawQueue;
        BufferFifo& rawFifo;
        VideoSourceEvents& events;
        FrequencyMeter* rateMeter; // may be null
    };

    // The age of a frame in assembly beyond which it is given up.
    static constexpr uint32_t kAssemblyTimeoutMs = 1000;
    // How many frame ids a frame in assembly may lag the newest packet.
    static constexpr int kMaxFrameIdLag = 63;
    // Frame nodes made at once when none is spare (then as many as in use).
    static constexpr size_t kFirstNodeBatch = 4;

    explicit FrameAssembler(const Outlets& outlets, MillisecondClock& clock = MillisecondClock::System());
    FrameAssembler(const FrameAssembler&) = delete;
    FrameAssembler& operator=(const FrameAssembler&) = delete;
    ~FrameAssembler() override;

    void SetMultiFrameAssembly(bool multiFrame) override { multiFrame_ = multiFrame; }
    void OnPacket(const PacketHeader& header, uint8_t portIndex, PacketPayload payload) override;
    void SetPacketMode(uint8_t packetMode) override { packetMode_ = packetMode; }
    // Sequential packets carry no place in their frame: what follows a lost
    // transfer would be appended to the frame in progress, which is given up
    // instead. Numbered packets keep their places, so their frames complete
    // or are given up by the ordinary rules.
    void OnTransferLost(uint8_t portIndex) override;

    // Prepares an acquisition: frames still in assembly are dropped without
    // "FrameLost"; new frames start with this partial counter (the frame
    // combiner's size, else 1) and this chunk layout. Packet input stays off.
    void Prepare(uint32_t initialPartialCounter, const ChunkLayout& chunkLayout);
    void EnablePacketInput() noexcept { packetInput_.store(true, std::memory_order_release); }
    void DisablePacketInput() noexcept { packetInput_.store(false, std::memory_order_release); }
    bool IsPacketInputEnabled() const noexcept { return packetInput_.load(std::memory_order_acquire); }
    // Drops every frame in assembly (no "FrameLost") and the current frame.
    void Stop() noexcept;

    // The software flip and rotation that new raw frames are stamped with;
    // safe while packets flow (a frame begun meanwhile takes either).
    void SetOrientation(FlipMode flip, RotateMode rotate) noexcept;

    uint32_t GetNumOfAcquiredFrames() const noexcept { return acquired_.load(std::memory_order_relaxed); }
    // Sets the count, answering the old one.
    uint32_t ExchangeNumOfAcquiredFrames(uint32_t value) noexcept { return acquired_.exchange(value); }

    // Frames given up while in assembly ("FrameLost" raised for each) since construction.
    uint32_t GetNumOfLostFrames() const noexcept { return lost_.load(std::memory_order_relaxed); }

    bool GetMultiFrameAssembly() const noexcept { return multiFrame_; }
    uint8_t GetPacketMode() const noexcept { return packetMode_; }
    size_t GetFramesInAssembly() const noexcept { return frames_.size(); }

protected:
    // The frame that a packet goes to: one in assembly with the header's id
    // (several frames at once), or a new one from the pool. Gives up the
    // frames that can no longer complete, each with "FrameLost".
    virtual BufferSharedPtr BeginRawFrame(const PacketHeader& header);
    // Delivers a full frame and lets the current frame go.
    virtual void CompleteRawFrame(const BufferSharedPtr& frame);

private:
    struct FrameNode {
        BufferSharedPtr frame;
        uint32_t startMs = 0;
        // Image part and chunk part: the numbered slots already written.
        std::array<SlotTally, 2> tallies;
    };
    using NodeList = std::list<FrameNode>;

    // The packet's frame becomes the current one; false when there is none.
    bool FindFrame(const PacketHeader& header);
    // Frames begun over several ports all carry id 0 with sequential
    // packets: a start of frame restarts the one in assembly.
    void RestartSequentialFrame();
    void GiveUpOldest();
    void GiveUp(NodeList::iterator node) noexcept;
    void Drop(NodeList::iterator node) noexcept;
    NodeList::iterator NodeOf(const Buffer* frame) noexcept;
    NodeList::iterator NewNode(const BufferSharedPtr& frame);
    void InsertByFrameId(NodeList::iterator node, uint8_t frameId);
    void RelayoutChunkLines(Buffer& frame) const;
    void CountAcquiredFrame() noexcept;
    void RaiseFrameLost() noexcept;

    const Outlets outlets_;
    MillisecondClock& clock_;

    std::atomic<bool> packetInput_{false};
    bool multiFrame_ = false;
    uint8_t packetMode_ = 0;
    uint32_t initialPartialCounter_ = 1;
    ChunkLayout chunkLayout_;
    // A host may change the flip during acquisition, from its own thread,
    // while the collector stamps frames with it.
    std::atomic<FlipMode> flip_{FlipMode::None};
    std::atomic<RotateMode> rotate_{RotateMode::None};

    BufferSharedPtr current_;
    // Whether the current frame's packets are sequential (version 0).
    bool currentSequential_ = false;
    NodeList::iterator currentNode_;
    // Newest first by frame id; spare nodes are kept for the next frames.
    NodeList frames_;
    NodeList spareNodes_;
    // A frame that could not be begun: its later packets are ignored rather
    // than begin it again with its start missing.
    bool skipping_ = false;
    uint8_t skippedFrameId_ = 0;
    FrameSequencer sequencer_;

    std::atomic<uint32_t> acquired_{0};
    std::atomic<uint32_t> lost_{0};
};

} // namespace CVynUSB3
