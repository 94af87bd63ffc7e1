/*
 * Test helpers for driving a FrameAssembler by hand. They include a clock that tests step,
 * builders for the header words of the two packet families, and a payload filler. An assembler
 * subclass can be told to fail frame beginnings and records the frames it begins. AssemblyRig
 * wires one such assembler to a raw frame queue, an enabled FIFO and an event source. Tests send
 * packets through its Send helpers and read finished frames back with TakeCompleted.
 */
#pragma once

#include "acquisition/FrameAssembler.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/VideoSourceEvents.h"
#include "core/MillisecondClock.h"
#include "core/Signal.h"
#include "imaging/Buffer.h"
#include "imaging/BufferFifo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace CVynUSB3::Testing {

// A clock that moves only when a test says so.
class SteppedClock final : public MillisecondClock {
public:
    // Time moves only when a test adds to now; waiting on a signal does not advance it.
    uint32_t Now() noexcept override { return now; }
    bool WaitFor(Signal& signal, uint32_t ms) override { return signal.Wait(ms); }
    uint32_t now = 5000;
};

constexpr uint32_t kSequentialFamily = 1; // version 0 headers
constexpr uint32_t kNumberedFamily = 8;   // version 1 headers

// Bit 0 is start of frame, bit 4 chunk, bits 23..16 the stream and bit 24 flush, over a base of
// 0xA0; SequentialWord(true) is 0xA1, and with flush it is 0x010000A1.
constexpr uint32_t SequentialWord(bool start, bool chunk = false, bool flush = false, uint8_t stream = 0)
{
    return 0xA0u | (start ? 1u : 0u) | (chunk ? 0x10u : 0u) | uint32_t{stream} << 16 | (flush ? 1u << 24 : 0u);
}

// Bit 31 is always set, bit 30 is chunk and bit 29 is flush, with the frame id in bits 23..16 and
// the counter in bits 15..0; NumberedWord(3, 1) is 0x80030001.
constexpr uint32_t NumberedWord(uint8_t frameId, uint16_t counter, bool flush = false, bool chunk = false,
                                uint8_t stream = 0)
{
    return 0x80000000u | (chunk ? 1u << 30 : 0u) | (flush ? 1u << 29 : 0u) | uint32_t{stream} << 24 |
           uint32_t{frameId} << 16 | counter;
}

using Payload = std::array<uint8_t, kPacketPayloadBytes>;

inline Payload Filled(uint8_t value)
{
    Payload payload;
    payload.fill(value);
    return payload;
}

// Has no behaviour of its own; its address serves as the source the events and outlets report.
struct RigSource final : IVideoSource {};

// An assembler whose frame beginnings can be made to fail and are recorded.
class RecordingAssembler : public FrameAssembler {
public:
    using FrameAssembler::FrameAssembler;
    // Each pending failure is used up by one BeginRawFrame call, which throws before the base
    // class runs, so a failed beginning never appears in begun.
    int failBegins = 0;
    std::vector<BufferSharedPtr> begun;

protected:
    // Records every frame the base class begins, so tests can inspect frames that never complete.
    BufferSharedPtr BeginRawFrame(const PacketHeader& header) override
    {
        if (failBegins > 0) {
            --failBegins;
            ThrowOutOfMemory();
        }
        BufferSharedPtr frame = FrameAssembler::BeginRawFrame(header);
        begun.push_back(frame);
        return frame;
    }
};

// One head's frame assembly with its outlets: a raw queue of small Mono 8
// frames of `imageBytes` (one line) and the raw FIFO, enabled.
struct AssemblyRig {
    explicit AssemblyRig(uint64_t imageBytes, uint64_t chunkBytes = 0, const ChunkLayout& layout = {},
                         uint32_t initialPartialCounter = 1)
    {
        ImageDescriptor descriptor;
        descriptor.Init(imageBytes, 1, ColorCoding::Mono8, ImageFormat::Raw);
        queue.Reallocate(descriptor, 4, 64, chunkBytes, Array<uint8_t>(), nullptr);
        fifo.SetCapacity(64);
        fifo.SetEnabled(true);
        // Packets are ignored until EnablePacketInput, so a rig that skipped it would collect
        // nothing.
        assembler.Prepare(initialPartialCounter, layout);
        assembler.EnablePacketInput();
    }

    // The same word decodes differently under each family, so the family must match the builder
    // used.
    void Send(uint32_t word, const Payload& payload, uint32_t family, uint8_t port = 0)
    {
        assembler.OnPacket(PacketHeader::Decode(word, family), port, PacketPayload(payload));
    }
    void SendNumbered(uint8_t frameId, uint16_t counter, const Payload& payload, uint8_t port = 0,
                      bool flush = false, bool chunk = false)
    {
        Send(NumberedWord(frameId, counter, flush, chunk), payload, kNumberedFamily, port);
    }
    void SendSequential(bool start, const Payload& payload, bool flush = false, bool chunk = false)
    {
        // Sequential packets always go on port 0 and stream 0.
        Send(SequentialWord(start, chunk, flush), payload, kSequentialFamily);
    }

    // The completed frames, oldest first; they leave the FIFO.
    std::vector<BufferPtr> TakeCompleted()
    {
        // Drains the FIFO, so a second call returns only frames completed since the first.
        std::vector<BufferPtr> frames;
        while (fifo.Size() != 0) {
            frames.push_back(fifo.Front());
            fifo.Pop();
        }
        return frames;
    }

    // Members are initialized in declaration order, and the assembler takes the clock, source,
    // queue, FIFO and events by reference, so it must stay declared last.
    SteppedClock clock;
    RigSource source;
    FrameQueue queue{FrameQueue::RawQueueName(0)};
    BufferFifo fifo;
    VideoSourceEvents events{&source};
    RecordingAssembler assembler{FrameAssembler::Outlets{&source, queue, fifo, events, nullptr}, clock};
};

} // namespace CVynUSB3::Testing
