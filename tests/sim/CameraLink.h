/*
 * Helpers that build little-endian request packets by hand, and a CameraLink that plugs a
 * simulated Camera into its own SimBus and opens a UsbPort on it. Requests leave through endpoint
 * 0x01 and answers arrive on 0x81. Transact pairs one send with one receive, and ReadQuadlet and
 * WriteQuadlet wrap Transact with a label that counts up on each call. Members are declared bus,
 * camera, device, so the bus exists before the port is built on it, and the constructor plugs the
 * camera in before opening port 0.
 */
#pragma once

#include "platform/usb/UsbPort.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace VynTest {

using namespace CVynUSB3::Platform;
using namespace CVynUSB3::Sim;

// Appends the value least significant byte first, four bytes per quadlet.
inline void AppendQuadlet(std::vector<uint8_t>& packet, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        packet.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads quadlet number index, at byte offset 4 * index, in the same little-endian order. The
// caller must ensure the packet holds at least 4 * index + 4 bytes.
inline uint32_t QuadletAt(const std::vector<uint8_t>& packet, size_t index)
{
    const uint8_t* q = packet.data() + 4 * index;
    return static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16 |
           static_cast<uint32_t>(q[3]) << 24;
}

// Places the label's low six bits at bit 10 and the tcode at bit 4, plus a fixed 0x100. For
// example, label 1 with tcode 4 gives 0x400 | 0x100 | 0x40 = 0x540.
inline uint32_t Header(uint8_t label, uint8_t tcode)
{
    return static_cast<uint32_t>(label & 0x3F) << 10 | 0x100u | static_cast<uint32_t>(tcode) << 4;
}

// Four quadlets in all: header, 0x0001FFFF, address and a trailing zero, 16 bytes.
inline std::vector<uint8_t> ReadQuadletRequest(uint8_t label, uint32_t address)
{
    std::vector<uint8_t> packet;
    for (uint32_t q : {Header(label, 4), 0x0001FFFFu, address, 0u})
        AppendQuadlet(packet, q);
    return packet;
}

inline std::vector<uint8_t> WriteQuadletRequest(uint8_t label, uint32_t address, uint32_t value)
{
    std::vector<uint8_t> packet;
    for (uint32_t q : {Header(label, 0), 0x0001FFFFu, address, value, 0u})
        AppendQuadlet(packet, q);
    return packet;
}

// The byte count goes into the upper 16 bits of the fourth quadlet, so counts above 0xFFFF lose
// their high bits.
inline std::vector<uint8_t> ReadBlockRequest(uint8_t label, uint32_t address, uint32_t bytes)
{
    std::vector<uint8_t> packet;
    for (uint32_t q : {Header(label, 5), 0x0001FFFFu, address, bytes << 16, 0u})
        AppendQuadlet(packet, q);
    return packet;
}

inline std::vector<uint8_t> WriteBlockRequest(uint8_t label, uint32_t address, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> packet;
    for (uint32_t q : {Header(label, 1), 0x0001FFFFu, address, static_cast<uint32_t>(data.size()) << 16, 0u})
        AppendQuadlet(packet, q);
    packet.insert(packet.end(), data.begin(), data.end());
    // Zero-pads the payload after the 20-byte head up to a quadlet boundary. For example, 5 data
    // bytes become 8, giving 28 bytes before the closing zero quadlet.
    packet.resize(20 + (data.size() + 3) / 4 * 4, 0);
    AppendQuadlet(packet, 0);
    return packet;
}

// A simulated camera plugged into its own bus, its master port opened by
// the USB layer as the host does.
class CameraLink {
public:
    explicit CameraLink(CameraModel model = CameraModel::ForFamily(5)) : camera(std::move(model))
    {
        camera.PlugInto(bus);
        OpenPort(0);
    }

    void OpenPort(uint32_t number) { device.Open(number); }

    bool Send(const std::vector<uint8_t>& request)
    {
        // Copies the request because XferData takes a writable buffer and an in-out length.
        std::vector<uint8_t> bytes = request;
        size_t length = bytes.size();
        return device.FindEndpoint(0x01)->XferData(bytes.data(), length);
    }

    // One answer, or nothing when none came within the time.
    std::optional<std::vector<uint8_t>> Receive(uint32_t timeoutMs = 5000, size_t bufferSize = 1024)
    {
        UsbEndpoint* in = device.FindEndpoint(0x81);
        // The timeout is set on the endpoint itself, so it stays in effect for later transfers on
        // 0x81.
        in->SetTimeOut(timeoutMs);
        std::vector<uint8_t> answer(bufferSize);
        size_t length = answer.size();
        if (!in->XferData(answer.data(), length))
            return std::nullopt;
        // Trims the buffer to the length XferData reported.
        answer.resize(length);
        return answer;
    }

    std::optional<std::vector<uint8_t>> Transact(const std::vector<uint8_t>& request)
    {
        if (!Send(request))
            return std::nullopt;
        return Receive();
    }

    uint32_t ReadQuadlet(uint32_t address)
    {
        std::optional<std::vector<uint8_t>> answer = Transact(ReadQuadletRequest(label_++, address));
        // The data is quadlet 3. A missing answer or one shorter than 16 bytes yields 0xDEADBEEF
        // instead.
        return answer && answer->size() >= 16 ? QuadletAt(*answer, 3) : 0xDEADBEEF;
    }
    // The rcode of the answer, or -1 without one.
    int WriteQuadlet(uint32_t address, uint32_t value)
    {
        std::optional<std::vector<uint8_t>> answer = Transact(WriteQuadletRequest(label_++, address, value));
        // Takes the rcode from bits 12 to 15 of quadlet 1. A missing answer or one shorter than 12
        // bytes gives -1.
        return answer && answer->size() >= 12 ? static_cast<int>((QuadletAt(*answer, 1) >> 12) & 0xF) : -1;
    }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    UsbPort device{bus};

private:
    // The label wraps after 255, and Header keeps only its low six bits, so labels repeat every 64
    // requests.
    uint8_t label_ = 0;
};

} // namespace VynTest
