/*
 * Turns a camera head's stream packets into raw frames. OnPacket finds or begins the frame a
 * packet belongs to. It places the payload sequentially for version 0 headers, otherwise by
 * numbered slot, and hands a full frame to CompleteRawFrame for delivery. Frames in assembly live
 * in a node list ordered newest first by frame id. Nodes are spliced between that list and a spare
 * list, so steady streaming allocates none. Frames that time out, lag too far behind or are cut by
 * a lost transfer are given up and counted as lost. Prepare resets the assembly and the frame
 * numbering before each acquisition.
 */
#include "acquisition/FrameAssembler.h"

#include "acquisition/FrameQueue.h"
#include "acquisition/PacketPlacement.h"
#include "acquisition/VideoSourceEvents.h"
#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/FrequencyMeter.h"
#include "imaging/Buffer.h"
#include "imaging/BufferFifo.h"
#include "imaging/BufferPtr.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace CVynUSB3 {

FrameAssembler::FrameAssembler(const Outlets& outlets, MillisecondClock& clock)
    : outlets_(outlets), clock_(clock)
{
    // end() marks a current frame that has no node in the list. Every path that clears current_
    // resets this too.
    currentNode_ = frames_.end();
}

FrameAssembler::~FrameAssembler()
{
    Stop();
}

void FrameAssembler::Prepare(uint32_t initialPartialCounter, const ChunkLayout& chunkLayout)
{
    Stop();
    sequencer_.Reset(); // the camera numbers its frames from 0 again
    initialPartialCounter_ = initialPartialCounter;
    chunkLayout_ = chunkLayout;
}

void FrameAssembler::Stop() noexcept
{
    // The current frame is released first. Then every node moves to the spare list, so the nodes
    // are kept for the next acquisition.
    current_ = BufferSharedPtr();
    currentNode_ = frames_.end();
    while (!frames_.empty())
        Drop(frames_.begin());
    skipping_ = false;
}

void FrameAssembler::SetOrientation(FlipMode flip, RotateMode rotate) noexcept
{
    flip_.store(flip, std::memory_order_relaxed);
    rotate_.store(rotate, std::memory_order_relaxed);
}

void FrameAssembler::OnPacket(const PacketHeader& header, uint8_t portIndex, PacketPayload payload)
{
    if (!packetInput_.load(std::memory_order_relaxed))
        return;
    // A packet stays with the current frame when it is sequential and not a start of frame, or
    // when it is numbered with the current frame's id. Any other packet goes through FindFrame.
    const bool sameFrame = current_ && (header.version == 0 ? !header.startOfFrame
                                                            : current_->GetFrameId() == header.frameId);
    if (!sameFrame && !FindFrame(header))
        return;
    currentSequential_ = header.version == 0;
    Buffer& frame = *current_;
    if (header.version == 0) {
        if (header.startOfFrame)
            RestartSequentialFrame();
        PlaceSequentialPacket(frame, header, payload, packetMode_);
    } else {
        // Tally 1 is for chunk packets and tally 0 for image packets. A current frame without a
        // node gets no tally.
        SlotTally* tally = currentNode_ == frames_.end() ? nullptr : &currentNode_->tallies[header.chunk ? 1 : 0];
        PlaceNumberedPacket(frame, header, portIndex, payload, packetMode_, tally);
    }
    if (frame.IsFull()) {
        // CompleteRawFrame clears current_, so it is handed a copy rather than a reference to the
        // member.
        const BufferSharedPtr full = current_;
        CompleteRawFrame(full);
    }
}

void FrameAssembler::OnTransferLost(uint8_t)
{
    if (!packetInput_.load(std::memory_order_relaxed) || !current_ || !currentSequential_)
        return;
    // Sequential frames all carry id 0, so one is in progress at a time,
    // whichever port carries it.
    if (currentNode_ != frames_.end())
        GiveUp(currentNode_);
    else
        RaiseFrameLost();
    // current_ is cleared either way, so the next packet goes through FindFrame.
    current_ = BufferSharedPtr();
    currentNode_ = frames_.end();
}

bool FrameAssembler::FindFrame(const PacketHeader& header)
{
    const bool sequential = header.version == 0;
    // While skipping, the rest of the skipped frame is ignored. For sequential packets that is
    // everything up to the next start of frame, and for numbered packets it is every packet
    // carrying the skipped id.
    if (skipping_ && (sequential ? !header.startOfFrame : header.frameId == skippedFrameId_))
        return false;
    current_ = BufferSharedPtr();
    currentNode_ = frames_.end();
    try {
        current_ = BeginRawFrame(header);
    } catch (const OutOfMemoryException&) {
        // Streaming goes on: the frame that found no memory is lost, not the acquisition.
        current_ = BufferSharedPtr();
        skipping_ = true;
        skippedFrameId_ = header.frameId;
        RaiseFrameLost();
        return false;
    }
    // With no frame the packet is dropped and no FrameLost is raised.
    if (!current_)
        return false;
    // A numbered frame's packets may still come over other ports while
    // later frames begin; once its id is out of reach they cannot.
    if (skipping_ &&
        (sequential || !multiFrame_ || FrameIdDistance(header.frameId, skippedFrameId_) > kMaxFrameIdLag))
        skipping_ = false;
    // The node is looked up by buffer address, because BeginRawFrame answers only the frame.
    currentNode_ = NodeOf(current_.Get());
    return true;
}

void FrameAssembler::RestartSequentialFrame()
{
    Buffer& frame = *current_;
    // Several frames in assembly all carry id 0 with sequential packets, so
    // the frame found is the unfinished one: restarting it loses it.
    if (frame.GetBytesWritten() != 0 || frame.GetChunkPart().GetBytesWritten() != 0)
        RaiseFrameLost();
    frame.Begin(0, 0);
    // The restarted frame's age counts from now, so the assembly timeout ignores the time spent on
    // the attempt that was lost.
    if (currentNode_ != frames_.end())
        currentNode_->startMs = clock_.Now();
}

BufferSharedPtr FrameAssembler::BeginRawFrame(const PacketHeader& header)
{
    // In single-frame assembly, any frame still in assembly is given up before a new one begins,
    // each raising FrameLost.
    if (!multiFrame_) {
        while (!frames_.empty())
            GiveUpOldest();
    } else {
        const uint32_t now = clock_.Now();
        // next is taken first because GiveUp splices the node into the spare list, after which its
        // iterator would walk that list. now - startMs is unsigned, so the age stays right across
        // a wrap of the millisecond counter.
        for (auto node = frames_.begin(); node != frames_.end();) {
            const auto next = std::next(node);
            if (now - node->startMs > kAssemblyTimeoutMs)
                GiveUp(node);
            node = next;
        }
        // Frames lagging more than kMaxFrameIdLag ids behind the packet are given up from the
        // oldest end until the oldest is within reach.
        while (!frames_.empty() &&
               FrameIdDistance(header.frameId, frames_.back().frame->GetFrameId()) > kMaxFrameIdLag)
            GiveUpOldest();
        for (const FrameNode& node : frames_)
            if (node.frame->GetFrameId() == header.frameId)
                return node.frame;
    }
    BufferSharedPtr frame = outlets_.rawQueue.GetFreeBuffer();
    frame->Begin(header.frameId, initialPartialCounter_);
    frame->SetFrameSequence(sequencer_.Next(header.frameId));
    frame->SetRotateMode(rotate_.load(std::memory_order_relaxed));
    frame->SetFlipMode(flip_.load(std::memory_order_relaxed));
    InsertByFrameId(NewNode(frame), header.frameId);
    return frame;
}

void FrameAssembler::CompleteRawFrame(const BufferSharedPtr& frame)
{
    const BufferSharedPtr full = frame;
    // The node is dropped before delivery, so the frame no longer counts as in assembly. Drop
    // raises no FrameLost.
    if (const auto node = NodeOf(full.Get()); node != frames_.end())
        Drop(node);
    if (packetMode_ == 2 && chunkLayout_.bytesPerLineRecord != 0 && full->GetFlushed())
        RelayoutChunkLines(*full);
    const BufferPtr handle(full);
    if (outlets_.rawFifo.GetEnabled())
        outlets_.rawFifo.Push(handle);
    outlets_.rawQueue.Push(full);
    outlets_.events.rawFrameAcquired.Raise(handle);
    outlets_.events.rawFrameAcquiredSignal.Notify(outlets_.source, handle);
    current_ = BufferSharedPtr();
    currentNode_ = frames_.end();
    // The acquired count saturates and never wraps, unlike the lost count.
    CountAcquiredFrame();
    if (outlets_.rateMeter != nullptr)
        outlets_.rateMeter->Tick();
}

void FrameAssembler::GiveUpOldest()
{
    // The list is newest first, so the last node holds the oldest frame.
    GiveUp(std::prev(frames_.end()));
}

void FrameAssembler::GiveUp(NodeList::iterator node) noexcept
{
    Drop(node);
    RaiseFrameLost();
}

void FrameAssembler::Drop(NodeList::iterator node) noexcept
{
    if (node == currentNode_)
        currentNode_ = frames_.end();
    node->frame = BufferSharedPtr();
    // splice moves the node without allocating. The moved iterator stays valid and now points into
    // spareNodes_. The frame is released first, so spare nodes hold no buffer.
    spareNodes_.splice(spareNodes_.begin(), frames_, node);
}

FrameAssembler::NodeList::iterator FrameAssembler::NodeOf(const Buffer* frame) noexcept
{
    return std::find_if(frames_.begin(), frames_.end(),
                        [frame](const FrameNode& node) { return node.frame.Get() == frame; });
}

FrameAssembler::NodeList::iterator FrameAssembler::NewNode(const BufferSharedPtr& frame)
{
    // Nodes are kept once made, so a steady stream allocates none. They are
    // made in batches (as many again as are in use), their tallies sized for
    // this frame, so that a stream whose frames in assembly reach a new
    // high allocates a few times at most, not at every new high.
    const size_t imageBytes = frame->GetPayloadSize();
    const size_t chunkBytes = frame->GetChunkPart().GetPayloadSize();
    if (spareNodes_.empty()) {
        // Example: with 6 frames in use and no spare node, 6 nodes are made. With fewer than 4 in
        // use, 4 are made.
        const size_t batch = std::max<size_t>(frames_.size(), kFirstNodeBatch);
        GuardAllocation([&] {
            for (size_t i = 0; i < batch; ++i) {
                spareNodes_.emplace_front();
                spareNodes_.front().tallies[0].Reset(imageBytes, kPacketPayloadBytes);
                spareNodes_.front().tallies[1].Reset(chunkBytes, kPacketPayloadBytes);
            }
        });
    }
    const auto node = spareNodes_.begin();
    // The node taken is reset again, because a spare node may carry the tallies and sizes of an
    // earlier frame.
    node->tallies[0].Reset(imageBytes, kPacketPayloadBytes);
    node->tallies[1].Reset(chunkBytes, kPacketPayloadBytes);
    node->frame = frame;
    node->startMs = clock_.Now();
    return node;
}

void FrameAssembler::InsertByFrameId(NodeList::iterator node, uint8_t frameId)
{
    // The node goes before the first frame that is not newer than frameId, keeping newest first.
    // When no such frame exists, find_if answers end() and the node goes last.
    auto before = std::find_if(frames_.begin(), frames_.end(), [frameId](const FrameNode& other) {
        return FrameIdDistance(frameId, other.frame->GetFrameId()) >= 0;
    });
    frames_.splice(before, spareNodes_, node);
}

void FrameAssembler::RelayoutChunkLines(Buffer& frame) const
{
    // The camera sent records only for the lines taken; the frame fields
    // belong behind the full line count.
    BasicBuffer& chunk = frame.GetChunkPart();
    const uint64_t size = chunk.GetPayloadSize();
    const uint64_t taken = frame.GetPartialCounter();
    // A frame that took every line, or more, already has its fields behind the full line count.
    if (taken >= chunkLayout_.lineCount)
        return;
    const uint64_t from = taken * chunkLayout_.bytesPerLineRecord;
    const uint64_t to = chunkLayout_.lineCount * chunkLayout_.bytesPerLineRecord;
    // A chunk part too small to hold even the records taken is left as it is.
    if (from >= size)
        return;
    uint8_t* bytes = chunk.GetPayload();
    // Example: 100 lines of 16-byte records, 40 taken and size 1700 give from 640 and to 1600. The
    // 100 bytes of frame fields at 640 move to 1600, and bytes 640 to 1599 are zeroed. When to
    // reaches size, nothing moves and only from up to size is zeroed.
    if (to < size)
        std::memmove(bytes + to, bytes + from, static_cast<size_t>(size - to));
    std::memset(bytes + from, 0, static_cast<size_t>(std::min(to, size) - from));
}

void FrameAssembler::RaiseFrameLost() noexcept
{
    lost_.fetch_add(1, std::memory_order_relaxed);
    outlets_.events.frameLost.Raise();
}

void FrameAssembler::CountAcquiredFrame() noexcept
{
    uint32_t count = acquired_.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads count when it fails, including spuriously, so the loop retries
    // with the current value. It stops at UINT32_MAX.
    while (count != std::numeric_limits<uint32_t>::max() &&
           !acquired_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
    }
}

} // namespace CVynUSB3
