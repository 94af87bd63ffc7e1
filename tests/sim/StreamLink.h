#pragma once

// The host's side of a streaming simulated camera, as a library drives it
// through the USB layer, and a small decoder and frame assembler written
// from the packet formats, to see what the camera sent.

#include "platform/usb/UsbPort.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/SimBus.h"
#include "sim/StreamSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace VynTest {

using namespace CVynUSB3::Platform;
using namespace CVynUSB3::Sim;

inline uint32_t WordAt(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

inline uint16_t U16At(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// A header word as the two versions lay it out.
struct Header {
    uint32_t word = 0;
    bool valid = false;
    bool startOfFrame = false;
    bool chunk = false;
    bool flush = false;
    uint8_t stream = 0;
    uint8_t frameId = 0;
    uint16_t counter = 0;

    static Header Decode(uint32_t word, uint8_t version)
    {
        Header h;
        h.word = word;
        if (version == 0) {
            h.valid = (word & 0xFFEE) == 0x00A0;
            h.startOfFrame = (word & 1) != 0;
            h.chunk = (word & 0x10) != 0;
            h.stream = static_cast<uint8_t>(word >> 16);
            h.flush = (word & (1u << 24)) != 0;
        } else {
            h.valid = (word & (1u << 31)) != 0;
            h.counter = static_cast<uint16_t>(word);
            h.frameId = static_cast<uint8_t>(word >> 16);
            h.stream = static_cast<uint8_t>((word >> 24) & 0xF);
            h.flush = (word & (1u << 29)) != 0;
            h.chunk = (word & (1u << 30)) != 0;
        }
        return h;
    }
};

// One packet as it arrived.
struct ArrivedPacket {
    uint32_t port = 0;
    Header header;
    std::vector<uint8_t> payload; // 1020 bytes
};

// One completed transfer of endpoint 0x83.
struct Received {
    uint32_t port = 0;
    bool ok = false;
    uint32_t error = 0;
    size_t length = 0;
    std::vector<uint8_t> bytes; // the whole buffer
};

// A camera on a bus of its own, every port opened by the USB layer.
class StreamCamera {
public:
    explicit StreamCamera(CameraModel model) : camera(std::move(model))
    {
        camera.PlugInto(bus);
        for (size_t i = 0; i < camera.GetPortCount(); ++i) {
            ports.push_back(std::make_unique<UsbPort>(bus));
            ports.back()->Open(static_cast<uint32_t>(i));
        }
    }

    // The camera's settings as `adjust` changes them.
    StreamSettings Configure(const std::function<void(StreamSettings&)>& adjust)
    {
        StreamSettings settings = camera.GetStreamer().GetSettings();
        adjust(settings);
        camera.GetStreamer().Configure(settings);
        return settings;
    }

    // Alternate setting 5 (bulk) or 1 to 4 (isochronous, 8 to 32 KiB per interval) on every port.
    void Select(uint8_t altSetting)
    {
        for (auto& port : ports)
            port->SetAltSetting(altSetting);
    }
    UsbEndpoint& Endpoint(size_t port) { return *ports[port]->FindEndpoint(0x83); }
    void SetAcquisition(bool on) { camera.GetRegisters().WriteQuadlet(CameraRegister::IsoEnable, on ? 0x80000000u : 0); }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    std::vector<std::unique_ptr<UsbPort>> ports;
};

// Keeps `inFlight` transfers of `length` bytes queued on endpoint 0x83 of
// every port, one thread per port as the streaming transport does, and
// hands each completed transfer to the sink (on that port's thread). Before
// a buffer is submitted again the first word of each of its packets is
// cleared.
class TransferPump {
public:
    TransferPump(StreamCamera& link, size_t length, size_t inFlight, std::function<void(Received&&)> sink)
        : sink_(std::move(sink))
    {
        for (size_t p = 0; p < link.ports.size(); ++p)
            threads_.emplace_back([this, &link, p, length, inFlight] { Pump(link.Endpoint(p), uint32_t(p), length, inFlight); });
    }
    ~TransferPump() { Stop(); }

    void Stop()
    {
        stop_.store(true);
        for (auto& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

private:
    void Pump(UsbEndpoint& endpoint, uint32_t port, size_t length, size_t inFlight)
    {
        std::vector<std::vector<uint8_t>> buffers(inFlight, std::vector<uint8_t>(length, 0));
        std::vector<UsbTransfer> transfers(inFlight);
        for (size_t i = 0; i < inFlight; ++i)
            transfers[i] = endpoint.BeginDataXfer(buffers[i].data(), length);
        for (size_t i = 0; !stop_.load(); i = (i + 1) % inFlight) {
            while (!endpoint.WaitForXfer(transfers[i], 10))
                if (stop_.load())
                    break;
            if (stop_.load())
                break;
            Received received;
            received.port = port;
            received.ok = endpoint.FinishDataXfer(transfers[i], received.length);
            received.error = endpoint.GetLastError();
            received.bytes = buffers[i];
            sink_(std::move(received));
            for (size_t at = 0; at + 4 <= length; at += 1024)
                std::fill_n(buffers[i].begin() + static_cast<ptrdiff_t>(at), 4, uint8_t{0});
            transfers[i] = endpoint.BeginDataXfer(buffers[i].data(), length);
        }
        endpoint.Abort();
        for (auto& transfer : transfers) {
            size_t ignored = 0;
            if (transfer.IsBegun())
                endpoint.FinishDataXfer(transfer, ignored);
        }
    }

    std::function<void(Received&&)> sink_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// What the chunk fields of frame `frame` of `head` reported, as the camera
// recorded it (nothing for a frame it no longer remembers).
inline ChunkFacts SentChunkFacts(const FrameStreamer& streamer, uint32_t head, uint32_t frame)
{
    for (const SentFrame& sent : streamer.GetSentFrames())
        if (sent.head == head && sent.frame == frame)
            return sent.chunk;
    return {};
}

// A frame put together from its packets.
struct AssembledFrame {
    uint8_t stream = 0;
    uint8_t frameId = 0;
    std::vector<uint8_t> image;
    std::vector<uint8_t> chunk;
    bool flushed = false;
    uint32_t partialCounter = 0;
    uint32_t flushedFrameNumber = 0;
};

// Places packets as the packet formats say: version 0 appends from a
// start of frame, version 1 puts each packet at (counter - counter start) x
// 1020 in its frame's part; a flush packet ends its part with zeros (packet
// mode below 2: its payload starts with the partial counter; 2 and above:
// it carries data, the partial counter at payload byte 1016 and, in version
// 0, the flushed frame number at 1018), and a flushed chunk part of packet
// mode 2 gets its line records moved back to their places. A frame is
// complete when both parts are full; each slot is counted once, so a
// duplicate never stands in for a lost packet.
class Assembler {
public:
    explicit Assembler(const StreamSettings& settings)
        : settings_(settings), imageSize_(ImageBytes(settings)), chunkSize_(ChunkBytes(settings))
    {
    }

    void AddTransfer(const Received& received)
    {
        if (!received.ok || received.length == 0)
            return;
        for (size_t at = 0; at + 1024 <= received.bytes.size(); at += 1024) {
            const uint8_t* packet = received.bytes.data() + at;
            const uint32_t word = WordAt(packet);
            if (word == 0)
                continue;
            ArrivedPacket arrived{received.port, Header::Decode(word, settings_.headerVersion),
                                  std::vector<uint8_t>(packet + 4, packet + 1024)};
            packets.push_back(arrived);
            if (arrived.header.valid && arrived.header.stream < settings_.heads)
                Place(arrived);
        }
    }

    std::vector<ArrivedPacket> packets;  // every packet, in arrival order
    std::vector<AssembledFrame> complete; // in completion order
    uint32_t restartedIncomplete = 0;    // version 0: frames a start of frame cut short

private:
    struct Part {
        std::vector<uint8_t> bytes;
        std::vector<bool> written; // per 1020-byte slot
        size_t cursor = 0;
        bool flushed = false;
    };
    struct Building {
        AssembledFrame frame;
        Part image, chunk;
    };

    Building NewFrame(uint8_t stream, uint8_t id) const
    {
        Building b;
        b.frame.stream = stream;
        b.frame.frameId = id;
        b.image.bytes.assign(imageSize_, 0);
        b.image.written.assign((imageSize_ + 1019) / 1020, false);
        b.chunk.bytes.assign(chunkSize_, 0);
        b.chunk.written.assign((chunkSize_ + 1019) / 1020, false);
        return b;
    }

    static bool Full(const Part& part)
    {
        if (part.flushed)
            return true;
        for (bool w : part.written)
            if (!w)
                return false;
        return true;
    }

    static void Put(Part& part, size_t offset, const uint8_t* data, size_t size)
    {
        if (offset >= part.bytes.size())
            return;
        const size_t n = std::min(size, part.bytes.size() - offset);
        std::copy_n(data, n, part.bytes.begin() + static_cast<ptrdiff_t>(offset));
        for (size_t slot = offset / 1020; slot * 1020 < offset + n; ++slot)
            part.written[slot] = true;
    }

    static void ZeroFrom(Part& part, size_t offset)
    {
        if (offset < part.bytes.size())
            std::fill(part.bytes.begin() + static_cast<ptrdiff_t>(offset), part.bytes.end(), uint8_t{0});
        part.flushed = true;
    }

    void Place(const ArrivedPacket& packet)
    {
        const Header& h = packet.header;
        Building* building;
        if (settings_.headerVersion == 0) {
            auto found = v0_.find(h.stream);
            if (h.startOfFrame) {
                if (found != v0_.end())
                    ++restartedIncomplete;
                v0_[h.stream] = NewFrame(h.stream, 0);
            } else if (found == v0_.end()) {
                return;
            }
            building = &v0_[h.stream];
        } else {
            const auto key = std::make_pair(h.stream, h.frameId);
            if (v1_.find(key) == v1_.end())
                v1_[key] = NewFrame(h.stream, h.frameId);
            building = &v1_[key];
        }
        Part& part = h.chunk ? building->chunk : building->image;
        const uint8_t* payload = packet.payload.data();
        const size_t offset = settings_.headerVersion == 0
                                  ? part.cursor
                                  : static_cast<uint16_t>(h.counter - settings_.counterStart) * size_t{1020};
        if (!h.flush) {
            Put(part, offset, payload, 1020);
            part.cursor += 1020;
        } else if (settings_.packetMode < 2) {
            building->frame.partialCounter = U16At(payload);
            ZeroFrom(part, offset);
        } else if (h.chunk) {
            Put(part, offset, payload, 1020);
            ZeroFrom(part, offset + 1020);
        } else {
            building->frame.partialCounter = U16At(payload + 1016);
            if (settings_.headerVersion == 0)
                building->frame.flushedFrameNumber = U16At(payload + 1018);
            Put(part, offset, payload, 1016);
            ZeroFrom(part, offset + 1016);
        }
        building->frame.flushed = building->frame.flushed || h.flush;
        if (Full(building->image) && Full(building->chunk))
            Complete(*building, h);
    }

    void Complete(Building& building, const Header& h)
    {
        building.frame.image = std::move(building.image.bytes);
        building.frame.chunk = std::move(building.chunk.bytes);
        const size_t recordBytes = ChunkLineRecordBytes(settings_);
        const size_t lines = ChunkLines(settings_);
        const size_t taken = building.frame.partialCounter;
        if (settings_.packetMode == 2 && building.frame.flushed && recordBytes != 0 && taken < lines) {
            auto& chunk = building.frame.chunk;
            std::copy_backward(chunk.begin() + static_cast<ptrdiff_t>(taken * recordBytes),
                               chunk.end() - static_cast<ptrdiff_t>((lines - taken) * recordBytes), chunk.end());
            std::fill(chunk.begin() + static_cast<ptrdiff_t>(taken * recordBytes),
                      chunk.begin() + static_cast<ptrdiff_t>(lines * recordBytes), uint8_t{0});
        }
        complete.push_back(std::move(building.frame));
        if (settings_.headerVersion == 0)
            v0_.erase(h.stream);
        else
            v1_.erase(std::make_pair(h.stream, h.frameId));
    }

    StreamSettings settings_;
    size_t imageSize_;
    size_t chunkSize_;
    std::map<uint8_t, Building> v0_;
    std::map<std::pair<uint8_t, uint8_t>, Building> v1_;
};

} // namespace VynTest
