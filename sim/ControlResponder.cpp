/*
 * Runs one thread per USB port that answers control requests. Each packet received on the request
 * pipe is parsed and checked to fit one endpoint packet, then takes the first matching injected
 * fault. Unless that fault is Unplug or ErrorCode, the request is carried out on the camera's
 * register space. Every request that passes the checks and is not unplugged is appended to the
 * camera's transaction log. The answer is then built and may be distorted, delayed or dropped as
 * the fault says before it goes out on the answer pipe. Counters on the camera tally rejected
 * requests and sent answers.
 */
#include "sim/ControlResponder.h"

#include "sim/Camera.h"
#include "sim/ControlPackets.h"

#include <pthread.h>

#include <string>
#include <vector>

namespace CVynUSB3::Sim {

namespace {

constexpr uint8_t kRequestEndpoint = 0x01;
constexpr uint8_t kAnswerEndpoint = 0x81;

// Any other tcode maps to ReadQuadlet; after parsing, only read quadlet (tcode 4) remains.
TransactionKind KindOf(uint8_t tcode)
{
    switch (tcode) {
    case TransactionCode::WriteQuadlet:
        return TransactionKind::WriteQuadlet;
    case TransactionCode::WriteBlock:
        return TransactionKind::WriteBlock;
    case TransactionCode::ReadBlock:
        return TransactionKind::ReadBlock;
    default:
        return TransactionKind::ReadQuadlet;
    }
}

// Rewrites only the masked bits of the answer's first quadlet, read and written back
// little-endian. Every built answer has at least 12 bytes.
void ChangeHeader(std::vector<uint8_t>& answer, uint32_t mask, uint32_t bits)
{
    uint32_t q0 = static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
                  static_cast<uint32_t>(answer[2]) << 16 | static_cast<uint32_t>(answer[3]) << 24;
    q0 = (q0 & ~mask) | (bits & mask);
    for (int i = 0; i < 4; ++i)
        answer[static_cast<size_t>(i)] = static_cast<uint8_t>(q0 >> (8 * i));
}

// The largest packet of a control endpoint; 0 when the port has none.
uint32_t PacketBytesOf(const Platform::UsbDeviceDescription& description, uint8_t address)
{
    for (const auto& setting : description.altSettings)
        for (const auto& endpoint : setting.endpoints)
            if (endpoint.address == address)
                return endpoint.maxPacketSize;
    return 0;
}

// The camera takes one packet per request and answers in one: a request or
// an answer that needs more is beyond it.
bool FitsOnePacket(const ControlRequest& request, size_t requestBytes,
                   const Platform::UsbDeviceDescription& description)
{
    constexpr size_t kReadBlockAnswerHeader = 16;
    const uint32_t out = PacketBytesOf(description, kRequestEndpoint);
    const uint32_t in = PacketBytesOf(description, kAnswerEndpoint);
    // A port without the endpoint (size 0) puts no limit on the request.
    if (out != 0 && requestBytes > out)
        return false;
    // Only a read block's answer can outgrow a packet, and the sum is taken in 64 bits. With a
    // 1024-byte IN packet, counts up to 1008 pass.
    return request.tcode != TransactionCode::ReadBlock || in == 0 ||
           static_cast<uint64_t>(request.byteCount) + kReadBlockAnswerHeader <= in;
}

} // namespace

ControlResponder::ControlResponder(Camera& camera, uint32_t portIndex)
    : camera_(camera), portIndex_(portIndex), thread_([this](std::stop_token stop) { Run(stop); })
{
}

ControlResponder::~ControlResponder() = default; // the thread is asked to stop and joined

void ControlResponder::Run(std::stop_token stop)
{
    pthread_setname_np(pthread_self(), ("VynSimCtrl" + std::to_string(portIndex_)).c_str());
    SimPipe& requests = camera_.GetPort(portIndex_).GetPipe(kRequestEndpoint);
    std::vector<uint8_t> packet;
    while (!stop.stop_requested()) {
        // A false return goes back to the stop check at the top of the loop.
        if (!requests.Receive(packet, stop))
            continue;
        try {
            // A thrown exception is swallowed, so the thread keeps serving later requests.
            Handle(packet, stop);
        } catch (...) {
            // A request the camera cannot handle stays unanswered; the host times out.
        }
    }
}

void ControlResponder::Handle(std::span<const uint8_t> packet, std::stop_token stop)
{
    std::optional<ControlRequest> request = ParseControlRequest(packet);
    if (!request || !FitsOnePacket(*request, packet.size(), camera_.GetPort(portIndex_).GetDescription())) {
        // A rejected request takes no fault, is not logged and gets no answer.
        ++camera_.rejected_;
        return;
    }
    // Taking the fault here uses it up, or one of its skips, before the request is carried out.
    const std::optional<ControlFault> fault = camera_.faults_.Take(request->address, portIndex_);
    using Kind = ControlFault::Kind;
    // An unplug happens before the request is carried out or logged, and no answer is sent.
    if (fault && fault->kind == Kind::Unplug) {
        camera_.Unplug();
        return;
    }

    Transaction entry;
    entry.kind = KindOf(request->tcode);
    entry.address = request->address;
    entry.port = portIndex_;
    uint32_t value = 0;
    std::vector<uint8_t> block;
    RegisterSpace& registers = camera_.registers_;
    // The registers stay unchanged, but the request's value and data are logged with the injected
    // rcode. value stays 0 and block stays empty, so the answer carries no data.
    if (fault && fault->kind == Kind::ErrorCode) {
        entry.rcode = fault->rcode;
        entry.value = request->quadlet;
        entry.data = request->data;
    } else {
        switch (request->tcode) {
        case TransactionCode::WriteQuadlet:
            entry.rcode = registers.WriteQuadlet(request->address, request->quadlet);
            entry.value = request->quadlet;
            break;
        case TransactionCode::WriteBlock:
            entry.rcode = registers.WriteBlock(request->address, request->data);
            entry.data = request->data;
            break;
        case TransactionCode::ReadQuadlet:
            entry.rcode = registers.ReadQuadlet(request->address, value);
            entry.value = value;
            break;
        case TransactionCode::ReadBlock:
            // The block is sized to the requested count so ReadBlock fills exactly that many
            // bytes. On failure the data is not logged.
            block.resize(request->byteCount);
            entry.rcode = registers.ReadBlock(request->address, block);
            if (entry.rcode == ResponseCode::Complete)
                entry.data = block;
            break;
        }
    }
    // The rcode is copied out before the entry is moved into the log.
    const uint8_t rcode = entry.rcode;
    camera_.log_.Append(std::move(entry));

    // The answer is built even when the fault then drops it, so the request's effect and its log
    // entry do not depend on the fault kind.
    std::vector<uint8_t> answer = BuildControlResponse(*request, rcode, value, block);
    if (fault) {
        switch (fault->kind) {
        case Kind::NoAnswer:
            return;
        case Kind::LateAnswer:
            // Holds the answer until a release, the delay or a stop; a stop drops it.
            if (!camera_.faults_.WaitToAnswer(fault->delay, stop))
                return;
            break;
        case Kind::WrongLabel:
            // The label wraps: 63 becomes 0.
            ChangeHeader(answer, 0x3Fu << 10, static_cast<uint32_t>((request->label + 1) & 0x3F) << 10);
            break;
        case Kind::WrongTcode:
            ChangeHeader(answer, 0xFu << 4, static_cast<uint32_t>(fault->tcode & 0xF) << 4);
            break;
        case Kind::WrongLength:
            // A shrink as large as the answer empties it: a 12-byte write response with a change
            // of -12 or -20 sends an empty packet. Growth appends zero bytes.
            if (fault->lengthChange < 0 && static_cast<size_t>(-fault->lengthChange) >= answer.size())
                answer.clear();
            else
                answer.resize(static_cast<size_t>(static_cast<int64_t>(answer.size()) + fault->lengthChange), 0);
            break;
        default:
            break;
        }
    }
    camera_.GetPort(portIndex_).GetPipe(kAnswerEndpoint).Send(answer);
    // Counts every answer sent, including distorted and late ones.
    ++camera_.answers_;
}

} // namespace CVynUSB3::Sim
