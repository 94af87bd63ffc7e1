/*
 * Carries register reads and writes to the camera as request and answer packets over the control
 * endpoints 0x01 (out) and 0x81 (in) of the current port. Each public call builds a packet with
 * ControlPacket. Transact sends it and reads the answer into the reused answer_ buffer under the
 * transaction mutex, checking the label and the transaction code; the callers then check the
 * response code and the length. resyncNeeded_ stays set whenever a transaction does not complete
 * cleanly, so the next one first drains stale answers.
 */
#include "device/ControlChannel.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/String.h"
#include "core/StringUtils.h"
#include "device/ControlPacket.h"
#include "device/PortSet.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbPort.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace CVynUSB3 {

namespace Packet = ControlPacket;

namespace {

constexpr uint8_t kOutEndpointAddress = 0x01;
constexpr uint8_t kInEndpointAddress = 0x81;
// A stale answer is waited for this long when the channel is resynchronised.
constexpr uint32_t kDiscardTimeoutMs = 1;
// Bounds the draining, so a camera that keeps sending cannot hold up a transaction without end.
constexpr int kMaxDiscardedAnswers = 64;

[[noreturn]] void ThrowTransport(const wchar_t* message)
{
    throw XFerException(message, Packet::kTransportErrorCode);
}

[[noreturn]] void ThrowWrapped(const wchar_t* format, uint32_t address, const XFerException& error)
{
    throw XFerException(StringUtils::Format(format, address, error.GetMessage()), Packet::kTransportErrorCode);
}

} // namespace

ControlChannel::ControlChannel(PortSet& ports, std::function<bool()> isOpen)
    : ports_(ports), isOpen_(std::move(isOpen)),
      transactionMutex_(GuardAllocation([] { return std::make_shared<Mutex>(LockRank::TransactionMutex); })),
      label_(static_cast<uint8_t>(std::time(nullptr) & 0xFF))
{
}

CVynUSB3::Lock ControlChannel::LockTransactions()
{
    // The shared_ptr is copied under pointerMutex_, so the returned Lock keeps that mutex alive
    // even if NameTransactions swaps in another one meanwhile.
    std::shared_ptr<Mutex> mutex;
    {
        std::lock_guard pointer(pointerMutex_);
        mutex = transactionMutex_;
    }
    return CVynUSB3::Lock(std::move(mutex));
}

void ControlChannel::NameTransactions(const std::wstring& name)
{
    std::shared_ptr<Mutex> named = GuardAllocation([&] { return std::make_shared<Mutex>(String(name), LockRank::TransactionMutex); });
    std::lock_guard pointer(pointerMutex_);
    transactionMutex_.swap(named);
    // The old mutex goes outside the pointer lock, once its last holder lets it go.
}

Platform::UsbEndpoint* ControlChannel::FindControlEndpoint(uint8_t address)
{
    CVynUSB3::Lock lock = LockTransactions();
    if (ports_.GetCurrentPort() >= ports_.Count())
        throw InvalidOperationException(L"Index out of range.");
    const Platform::UsbPort& port = ports_.At(ports_.GetCurrentPort());
    // The scan never goes beyond the per-alt-setting maximum, whatever the port reports.
    const size_t count = std::min(port.GetEndpointCount(), Platform::UsbMaxEndpointsPerAltSetting);
    for (size_t i = 0; i < count; ++i) {
        Platform::UsbEndpoint* endpoint = port.GetEndpoint(i);
        if (endpoint != nullptr && endpoint->GetAddress() == address)
            return endpoint;
    }
    ThrowTransport(L"No suitable Xfer endpoint found.");
}

Platform::UsbEndpoint* ControlChannel::GetOutEndPoint()
{
    return FindControlEndpoint(kOutEndpointAddress);
}

Platform::UsbEndpoint* ControlChannel::GetInEndPoint()
{
    return FindControlEndpoint(kInEndpointAddress);
}

uint32_t ControlChannel::PacketSizeOf(const Platform::UsbEndpoint& endpoint) noexcept
{
    // Capped at kMaxControlPacketBytes, so the answer buffer and every size check use the same
    // limit.
    return std::min(endpoint.GetMaxPacketSize(), kMaxControlPacketBytes);
}

uint32_t ControlChannel::GetMaxReadBlockBytes()
{
    const uint32_t packet = PacketSizeOf(*GetInEndPoint());
    // The block room is the packet less the header; a packet no larger than the header gives 0,
    // which chunked transfers refuse.
    return packet > Packet::kHeaderBytes ? packet - static_cast<uint32_t>(Packet::kHeaderBytes) : 0;
}

uint32_t ControlChannel::GetMaxWriteBlockBytes()
{
    const uint32_t packet = PacketSizeOf(*GetOutEndPoint());
    constexpr auto overhead = static_cast<uint32_t>(Packet::kWriteBlockOverheadBytes);
    return packet > overhead ? packet - overhead : 0;
}

uint32_t ControlChannel::AnswerQuadlet(size_t index) const
{
    return Packet::LoadQuadlet(answer_.data(), index);
}

void ControlChannel::ThrowResponseLength(size_t expected, size_t received)
{
    resyncNeeded_ = true; // the rest of an overlong answer may still wait
    throw XFerException(StringUtils::Format(L"Error in response length (expected %u bytes, received %u).",
                                            static_cast<uint32_t>(expected), static_cast<uint32_t>(received)),
                        Packet::kTransportErrorCode);
}

void ControlChannel::ThrowTransferFailed(const Platform::UsbEndpoint& endpoint, const wchar_t* message)
{
    // A vanished device first calls the registered handler, then the transport error is thrown;
    // other failures only throw.
    if (endpoint.GetLastError() == Platform::UsbError::DeviceNotConnected && goneHandler_)
        goneHandler_();
    ThrowTransport(message);
}

void ControlChannel::DiscardStaleAnswers(Platform::UsbEndpoint& in)
{
    // Each read waits 1 ms, so draining stops at the first quiet read or after 64 answers;
    // Transact sets the normal timeout again before the real transfers.
    in.SetTimeOut(kDiscardTimeoutMs);
    for (int i = 0; i < kMaxDiscardedAnswers; ++i) {
        size_t length = answer_.size();
        if (!in.XferData(answer_.data(), length))
            break;
    }
}

size_t ControlChannel::Transact(std::vector<uint8_t>& request, size_t responseBytes)
{
    if (!isOpen_())
        throw InvalidOperationException(L"Camera not connected.");
    const uint32_t q0 = Packet::LoadQuadlet(request.data(), 0);
    // The request's transaction code fixes the answer code to expect; a negative result means no
    // answer is defined for that code.
    const int expectedCode = Packet::ExpectedResponseCode(Packet::TransactionCodeOf(q0));
    if (expectedCode < 0)
        ThrowTransport(L"Transaction message malformed: unexpected transaction code.");

    CVynUSB3::Lock transactions = LockTransactions();
    Platform::UsbEndpoint* out = GetOutEndPoint();
    Platform::UsbEndpoint* in = GetInEndPoint();

    const uint32_t outPacket = PacketSizeOf(*out);
    if (request.size() > outPacket)
        throw XFerException(
            StringUtils::Format(L"Error sending request to the camera, endpoint packet length of %u bytes exceeded.",
                                outPacket),
            Packet::kTransportErrorCode);
    // Checked before sending, so that no answer is left behind unread.
    const uint32_t inPacket = PacketSizeOf(*in);
    if (responseBytes > inPacket)
        throw XFerException(
            StringUtils::Format(
                L"Error receiving response from the camera, endpoint packet length of %u bytes exceeded.", inPacket),
            Packet::kTransportErrorCode);

    // answer_ only grows, to the in packet size, and is reused by later transactions.
    if (answer_.size() < inPacket)
        GuardAllocation([&] { answer_.resize(inPacket); });
    if (resyncNeeded_)
        DiscardStaleAnswers(*in);
    // Set before sending and cleared only after the answer's label and code match, so any throw in
    // between makes the next transaction drain first.
    resyncNeeded_ = true;

    out->SetTimeOut(transferTimeoutMs_);
    size_t sent = request.size();
    if (!out->XferData(request.data(), sent))
        ThrowTransferFailed(*out, L"Error sending request to the camera.");

    // Only the expected bytes are zeroed, so a short answer leaves zeros there rather than an
    // earlier answer's data.
    std::memset(answer_.data(), 0, responseBytes);
    in->SetTimeOut(transferTimeoutMs_);
    // received goes in as the room in answer_ and comes back as the number of bytes that arrived.
    size_t received = inPacket;
    if (!in->XferData(answer_.data(), received))
        ThrowTransferFailed(*in, L"Error receiving response from the camera.");

    const uint32_t answerQ0 = AnswerQuadlet(0);
    // An answer whose label differs from the request's is not the answer to this request.
    if (Packet::LabelBitsOf(answerQ0) != Packet::LabelBitsOf(q0))
        ThrowTransport(L"Transaction label mismatch.");
    const uint32_t answerCode = Packet::TransactionCodeOf(answerQ0);
    if (answerCode != static_cast<uint32_t>(expectedCode))
        throw XFerException(StringUtils::Format(L"Transaction code mismatch (expected %d instead of %d).",
                                                expectedCode, answerCode),
                            Packet::kTransportErrorCode);
    resyncNeeded_ = false;
    return received;
}

void ControlChannel::TransactWrite(uint32_t address, std::vector<uint8_t>& request)
{
    size_t received;
    try {
        received = Transact(request, Packet::kWriteResponseBytes);
    } catch (const XFerException& error) {
        // Only an XFerException gets the address prefix; other exceptions, such as the
        // not-connected one, pass through unchanged.
        ThrowWrapped(L"Error writing at offset 0x%08X. %s", address, error);
    }
    // The response code needs q1; an answer without it must not pass for success.
    if (received < 8)
        ThrowResponseLength(Packet::kWriteResponseBytes, received);
    const uint32_t rcode = Packet::RCodeOf(AnswerQuadlet(1));
    // A nonzero response code becomes the exception's code in place of the transport code.
    if (rcode != 0)
        throw XFerException(StringUtils::Format(L"Error writing at offset 0x%08X (RCode = %u).", address, rcode),
                            rcode);
}

void ControlChannel::CheckReadAnswer(uint32_t address, size_t received)
{
    // An answer too short to carry q1 is not judged here; the caller's length check reports it.
    if (received < 8)
        return;
    const uint32_t rcode = Packet::RCodeOf(AnswerQuadlet(1));
    if (rcode != 0)
        throw XFerException(StringUtils::Format(L"Error reading at offset 0x%08X (RCode = %u).", address, rcode),
                            rcode);
}

void ControlChannel::WriteQuadlet(uint32_t address, uint32_t value)
{
    std::vector<uint8_t> request = Packet::WriteQuadlet(NextLabel(), address, value);
    TransactWrite(address, request);
}

void ControlChannel::WriteBlock(uint32_t address, const uint8_t* source, size_t bytes)
{
    // An empty block sends nothing and takes no label.
    if (source == nullptr || bytes == 0)
        return;
    std::vector<uint8_t> request = Packet::WriteBlock(NextLabel(), address, source, bytes);
    TransactWrite(address, request);
}

uint32_t ControlChannel::ReadQuadlet(uint32_t address)
{
    std::vector<uint8_t> request = Packet::ReadQuadlet(NextLabel(), address);
    size_t received;
    try {
        received = Transact(request, Packet::kReadQuadletResponseBytes);
    } catch (const XFerException& error) {
        ThrowWrapped(L"Error reading at offset 0x%08X. %s", address, error);
    }
    // The response code is checked before the length, so an error answer that carries no value is
    // reported by its RCode.
    CheckReadAnswer(address, received);
    // The value is q3: an answer that ends before it carries none.
    if (received < Packet::kReadQuadletResponseBytes)
        ThrowResponseLength(Packet::kReadQuadletResponseBytes, received);
    return AnswerQuadlet(3);
}

void ControlChannel::ReadBlock(uint8_t* destination, uint32_t address, size_t bytes)
{
    if (destination == nullptr || bytes == 0)
        return;
    std::vector<uint8_t> request = Packet::ReadBlock(NextLabel(), address, bytes);
    const size_t expected = Packet::ReadBlockResponseBytes(bytes);
    size_t received;
    try {
        received = Transact(request, expected);
    } catch (const XFerException& error) {
        ThrowWrapped(L"Error reading at offset 0x%08X. %s", address, error);
    }
    CheckReadAnswer(address, received);
    // A block read must return exactly the expected length; the data follows the kHeaderBytes
    // header.
    if (received != expected)
        ThrowResponseLength(expected, received);
    std::memcpy(destination, answer_.data() + Packet::kHeaderBytes, bytes);
}

} // namespace CVynUSB3
