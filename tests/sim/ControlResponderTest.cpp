/*
 * Drives a simulated camera through a CameraLink by sending raw control request packets and
 * reading the answers, then checks the camera's registers, transaction log, rejected-request
 * counter and fault list. Transact sends one request and waits for one answer. Send and Receive
 * split those two steps so that a test can send requests that get no answer, or wait with its own
 * timeout. Faults queued with GetFaults().Add change the next matching answer. Almost every test
 * builds a fresh link, so memory, log and faults never carry over from one test to the next.
 */
#include "CameraLink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace VynTest;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test that uses block requests defines this area 64 bytes long, so every block address below
// stays within kMemory to kMemory + 63.
constexpr uint32_t kMemory = 0x00100000; // a byte area for block transactions

// Later tests expect a quadlet read of 0xF0F00F40 to return 0x03020001, so changing
// firmwareVersion here breaks those expectations.
CameraModel TestModel()
{
    CameraModel model = CameraModel::ForFamily(5);
    model.firmwareVersion = 0x03020001;
    return model;
}

// Requests and answers spelled out byte by byte, as they travel.
TEST(ControlResponder, AnswersEveryRequestKindByteExactly)
{
    // A case names itself for SCOPED_TRACE and holds the exact request bytes and the exact answer
    // bytes the camera must produce.
    struct Case {
        const char* name;
        Bytes request;
        Bytes answer;
    };
    const Case cases[] = {
        {"read quadlet, label 5",
         {0x40, 0x15, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x40, 0x0F, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x00},
         {0x60, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x03}},
        {"write quadlet, label 6",
         {0x00, 0x19, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x14, 0x06, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x80,
          0x00, 0x00, 0x00, 0x00},
         {0x20, 0x19, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"read block of 5 bytes, label 63",
         {0x50, 0xFD, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x05, 0x00,
          0x00, 0x00, 0x00, 0x00},
         {0x70, 0xFD, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
          0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x00, 0x00}},
        {"write block of 3 bytes, label 0",
         {0x10, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0x00,
          0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0x20, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"read quadlet of an address the camera lacks, label 1",
         {0x40, 0x05, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xF0, 0xFF, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x00},
         {0x60, 0x05, 0x01, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"read block refused: header only, label 2",
         {0x50, 0x09, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xF0, 0xFF, 0xF0, 0xF0, 0x00, 0x00, 0x08, 0x00,
          0x00, 0x00, 0x00, 0x00},
         {0x70, 0x09, 0x01, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    // A new link for each case keeps the block-write case from changing what the block-read case
    // reads back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraLink link(TestModel());
        link.camera.GetRegisters().DefineMemory(kMemory, 64);
        // The block-read case expects exactly these five seeded bytes in its answer.
        link.camera.GetRegisters().PokeMemory(kMemory, Bytes{0x11, 0x22, 0x33, 0x44, 0x55});
        // An empty optional means the camera sent no answer, and the ASSERT turns that into a
        // failure for this case only.
        std::optional<Bytes> answer = link.Transact(c.request);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
    }
}

// Checks that requests built by the helper functions take effect in the register space and are
// each logged once, in the order they were sent.
TEST(ControlResponder, CarriesOutWritesAndLogsEveryTransaction)
{
    CameraLink link(TestModel());
    RegisterSpace& registers = link.camera.GetRegisters();
    registers.DefineMemory(kMemory, 64);

    ASSERT_TRUE(link.Transact(WriteQuadletRequest(1, 0xF0F00614, 0x80000000)));
    // The write starts one byte into the area, so byte 0 keeps its zero; both the PeekMemory check
    // and the logged read data show that zero first.
    ASSERT_TRUE(link.Transact(WriteBlockRequest(2, kMemory + 1, {0xAA, 0xBB, 0xCC})));
    // The block read runs after the block write, so its logged data (00 AA BB CC) shows that the
    // read sees the write.
    ASSERT_TRUE(link.Transact(ReadBlockRequest(3, kMemory, 4)));
    // The camera has no register at this address, so the fourth log entry records AddressError.
    ASSERT_TRUE(link.Transact(ReadQuadletRequest(4, 0xF0F0FFF0)));

    EXPECT_EQ(registers.Peek(0xF0F00614), 0x80000000u);
    EXPECT_EQ(registers.PeekMemory(kMemory, 5), (Bytes{0x00, 0xAA, 0xBB, 0xCC, 0x00}));

    const std::vector<Transaction> log = link.camera.GetLog().GetEntries();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].kind, TransactionKind::WriteQuadlet);
    EXPECT_EQ(log[0].address, 0xF0F00614u);
    EXPECT_EQ(log[0].value, 0x80000000u);
    EXPECT_EQ(log[1].kind, TransactionKind::WriteBlock);
    EXPECT_EQ(log[1].data, (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(log[2].kind, TransactionKind::ReadBlock);
    EXPECT_EQ(log[2].data, (Bytes{0x00, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(log[3].rcode, ResponseCode::AddressError);
    // The link has a single port, so every logged transaction reports port 0.
    for (const Transaction& entry : log)
        EXPECT_EQ(entry.port, 0u);
}

TEST(ControlResponder, DropsMalformedRequestsUnanswered)
{
    // Overwrites quadlet `index` of a copy of the packet, low byte first; for example index 1 with
    // 0x0002FFFF sets bytes 4 to 7 to FF FF 02 00. `at` throws if the quadlet lies past the end.
    auto withQuadlet = [](Bytes packet, size_t index, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            packet.at(4 * index + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
        return packet;
    };
    const Bytes read = ReadQuadletRequest(1, 0xF0F00F40);
    const Bytes write = WriteQuadletRequest(1, 0xF0F00614, 1);
    const Bytes readBlock = ReadBlockRequest(1, kMemory, 8);
    const Bytes writeBlock = WriteBlockRequest(1, kMemory, {1, 2, 3, 4, 5});
    // One byte short of a complete quadlet-read request.
    Bytes tooShort = read;
    tooShort.pop_back();
    // Four zero bytes beyond the data that the block's count covers.
    Bytes writeBlockLonger = writeBlock;
    writeBlockLonger.insert(writeBlockLonger.end(), 4, 0);
    // Each entry differs from a valid request in one respect. Send must still succeed for every
    // entry, because it is the camera, not the USB transfer, that drops them.
    const Bytes malformed[] = {
        Bytes(read.begin(), read.begin() + 12),
        tooShort,
        withQuadlet(read, 1, 0x0002FFFF),                   // another source ID
        withQuadlet(read, 0, Header(1, 4) | 0x00010000),    // destination ID not 0
        withQuadlet(read, 0, Header(1, 4) & ~0x100u),       // retry code not 01
        withQuadlet(read, 0, Header(1, 4) | 0x1),           // priority bits set
        withQuadlet(read, 0, Header(1, 2)),                 // a response code as request
        withQuadlet(read, 0, Header(1, 9)),                 // a tcode the camera does not know
        withQuadlet(read, 3, 1),                            // read quadlet with data
        Bytes(write.begin(), write.begin() + 16),           // write quadlet without its last quadlet
        withQuadlet(write, 4, 1),                           // its last quadlet not 0
        withQuadlet(readBlock, 3, 0),                       // block of 0 bytes
        withQuadlet(readBlock, 3, 0x00080001),              // extended tcode set
        withQuadlet(readBlock, 4, 7),
        writeBlockLonger,                                   // length does not match the count
        withQuadlet(writeBlock, 7, 1),                      // final quadlet not 0
        withQuadlet(writeBlock, 3, 9u << 16),               // count larger than the data
    };
    // One link takes all seventeen malformed requests and then one valid request, so any answer
    // wrongly produced for a malformed request would be queued ahead of the valid answer.
    CameraLink link(TestModel());
    link.camera.GetRegisters().DefineMemory(kMemory, 64);
    for (const Bytes& request : malformed)
        ASSERT_TRUE(link.Send(request));
    std::optional<Bytes> answer = link.Transact(ReadQuadletRequest(42, 0xF0F00F40));
    ASSERT_TRUE(answer.has_value());
    // The label sits in bits 10 to 15 of the first quadlet; label 42 arriving first shows that no
    // malformed request was answered.
    EXPECT_EQ((QuadletAt(*answer, 0) >> 10) & 0x3F, 42u) << "the first answer must be the valid request's";
    EXPECT_EQ(link.camera.GetRejectedRequestCount(), std::size(malformed));
    // Only the valid read is logged, because dropped requests leave no entry.
    EXPECT_EQ(link.camera.GetLog().GetCount(), 1u);
    // The malformed quadlet-write variants target this register, and none of them changed it.
    EXPECT_EQ(link.camera.GetRegisters().Peek(0xF0F00614), 0u);
}

TEST(ControlResponder, InjectsEachFaultIntoTheAnswer)
{
    // answered tells whether any answer may arrive; length, label, tcode and rcode are the values
    // expected in that answer.
    struct Case {
        const char* name;
        ControlFault fault;
        bool answered;
        size_t length;
        uint32_t label;
        uint32_t tcode;
        uint32_t rcode;
    };
    // The request uses label 9, and a normal answer is 16 bytes long with tcode 6 and rcode 0.
    // Each fault changes exactly one of these values: WrongLabel gives 10, WrongTcode(7) gives 7,
    // WrongLength(±1) gives 17 or 15, and DataError puts 5 in the rcode field.
    const Case cases[] = {
        {"no answer", ControlFault::NoAnswer(), false, 0, 0, 0, 0},
        {"wrong label", ControlFault::WrongLabel(), true, 16, 10, 6, 0},
        {"wrong tcode", ControlFault::WrongTcode(7), true, 16, 9, 7, 0},
        {"longer answer", ControlFault::WrongLength(1), true, 17, 9, 6, 0},
        {"shorter answer", ControlFault::WrongLength(-1), true, 15, 9, 6, 0},
        {"error code", ControlFault::ErrorCode(ResponseCode::DataError), true, 16, 9, 6, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraLink link(TestModel());
        link.camera.GetFaults().Add(c.fault);
        ASSERT_TRUE(link.Send(ReadQuadletRequest(9, 0xF0F00F40)));
        // When no answer is expected, the wait is only 100 ms, which keeps the no-answer case
        // short.
        std::optional<Bytes> answer = link.Receive(c.answered ? 5000 : 100);
        ASSERT_EQ(answer.has_value(), c.answered);
        if (answer) {
            EXPECT_EQ(answer->size(), c.length);
            EXPECT_EQ((QuadletAt(*answer, 0) >> 10) & 0x3F, c.label);
            // tcode is bits 4 to 7 of the first quadlet; rcode is bits 12 to 15 of the second.
            EXPECT_EQ((QuadletAt(*answer, 0) >> 4) & 0xF, c.tcode);
            EXPECT_EQ((QuadletAt(*answer, 1) >> 12) & 0xF, c.rcode);
        }
        // The fault was used up: the next request is answered normally.
        EXPECT_EQ(link.ReadQuadlet(0xF0F00F40), 0x03020001u);
        // A fault added without At or Times affects one request and is then removed.
        EXPECT_EQ(link.camera.GetFaults().GetPendingCount(), 0u);
    }
}

TEST(ControlResponder, FaultsMatchTheirAddressAndCount)
{
    CameraLink link(TestModel());
    RegisterSpace& registers = link.camera.GetRegisters();
    // Plain registers at 0x1000 and 0x2000 start at 0, so writes to them complete unless a fault
    // intervenes.
    registers.Define(0x1000, {0});
    registers.Define(0x2000, {0});
    // The ConflictError fault affects only writes to 0xF0F00614 and only twice; the TypeError
    // fault affects every request to 0x1000.
    link.camera.GetFaults().Add(ControlFault::ErrorCode(ResponseCode::ConflictError).At(0xF0F00614).Times(2));
    link.camera.GetFaults().Add(ControlFault::ErrorCode(ResponseCode::TypeError).At(0x1000).Always());

    EXPECT_EQ(link.WriteQuadlet(0xF0F00614, 0x80000000), ResponseCode::ConflictError);
    EXPECT_EQ(registers.Peek(0xF0F00614), 0u) << "a refused write changes nothing";
    EXPECT_EQ(link.WriteQuadlet(0x2000, 1), ResponseCode::Complete); // another address is not affected
    EXPECT_EQ(link.WriteQuadlet(0xF0F00614, 0x80000000), ResponseCode::ConflictError);
    // The two ConflictError uses are spent, so the third write completes and sets the register.
    EXPECT_EQ(link.WriteQuadlet(0xF0F00614, 0x80000000), ResponseCode::Complete);
    EXPECT_EQ(registers.Peek(0xF0F00614), 0x80000000u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link.WriteQuadlet(0x1000, 1), ResponseCode::TypeError);

    const std::vector<Transaction> log = link.camera.GetLog().GetEntries();
    // Seven entries: four writes to 0xF0F00614 or 0x2000 and three refused writes to 0x1000.
    // Refused requests are logged, together with their rcode and the written value.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].rcode, ResponseCode::ConflictError);
    EXPECT_EQ(log[0].value, 0x80000000u);
}

TEST(ControlResponder, TimedOutReadThenLateAnswerArrivesBeforeTheNextAnswer)
{
    CameraLink link(TestModel());
    // LateAnswer holds the answer back until ReleaseLateAnswers is called, so the host's read on
    // endpoint 0x81 times out.
    link.camera.GetFaults().Add(ControlFault::LateAnswer());
    ASSERT_TRUE(link.Send(ReadQuadletRequest(11, 0xF0F00F40)));
    EXPECT_FALSE(link.Receive(50).has_value());
    EXPECT_EQ(link.device.FindEndpoint(0x81)->GetLastError(), UsbError::Timeout);

    // The held answer is released before the next request is answered, so it reaches the host
    // first. The stale label-11 answer still carries the firmware version in quadlet 3, and the
    // label-12 answer follows it.
    link.camera.GetFaults().ReleaseLateAnswers();
    ASSERT_TRUE(link.Send(ReadQuadletRequest(12, 0xF0F00F48)));
    std::optional<Bytes> stale = link.Receive();
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ((QuadletAt(*stale, 0) >> 10) & 0x3F, 11u);
    EXPECT_EQ(QuadletAt(*stale, 3), 0x03020001u);
    std::optional<Bytes> current = link.Receive();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ((QuadletAt(*current, 0) >> 10) & 0x3F, 12u);
}

TEST(ControlResponder, UnplugInTheMiddleOfATransactionFailsTheWaitingRead)
{
    CameraLink link(TestModel());
    std::mutex mutex;
    std::vector<UsbHotplugEvent> events;
    // The callback may run on another thread, so the events vector is guarded by the mutex.
    UsbHotplugSubscription subscription = link.bus->SubscribeHotplug([&](const UsbHotplugEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    });
    link.camera.GetFaults().Add(ControlFault::Unplug().At(0xF0F00F40));

    ASSERT_TRUE(link.Send(ReadQuadletRequest(3, 0xF0F00F40)));
    // The unplug ends the waiting read long before 20 s pass, and with DeviceNotConnected rather
    // than Timeout.
    EXPECT_FALSE(link.Receive(20000).has_value());
    EXPECT_EQ(link.device.FindEndpoint(0x81)->GetLastError(), UsbError::DeviceNotConnected);
    EXPECT_FALSE(link.camera.IsPlugged());
    EXPECT_TRUE(link.bus->ListDevices().empty());
    // The request that triggered the unplug is never logged.
    EXPECT_EQ(link.camera.GetLog().GetCount(), 0u);

    // The events are read only after FlushNotifications, so the Removed event has been delivered
    // by then.
    link.bus->FlushNotifications();
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, UsbHotplugEvent::Kind::Removed);
}

} // namespace

// With 64-byte control packets a block write of 41 bytes (65 with its
// header) or a block read of 49 (an answer of 65) is beyond the camera:
// dropped unanswered; 40 and 48 are carried out.
TEST(ControlResponder, DropsRequestsBeyondOnePacket)
{
    CameraModel model = TestModel();
    // A 64-byte limit makes the boundary easy to reach: a 40-byte block write fits, and a 41-byte
    // block write does not.
    model.controlPacketBytes = 64;
    CameraLink link(model);
    link.camera.GetRegisters().DefineMemory(kMemory, 64);
    const Bytes beyond[] = {WriteBlockRequest(1, kMemory, Bytes(41, 7)), ReadBlockRequest(2, kMemory, 49)};
    for (const Bytes& request : beyond)
        ASSERT_TRUE(link.Send(request));
    EXPECT_TRUE(link.Transact(WriteBlockRequest(3, kMemory, Bytes(40, 7))).has_value());
    ASSERT_TRUE(link.Send(ReadBlockRequest(4, kMemory, 48)));
    const std::optional<Bytes> read = link.Receive(5000, 64); // a full packet ends the transfer at its size
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 64u);
    // Only the two oversized requests are rejected; the two requests that fit are logged.
    EXPECT_EQ(link.camera.GetRejectedRequestCount(), std::size(beyond));
    EXPECT_EQ(link.camera.GetLog().GetCount(), 2u);
}
