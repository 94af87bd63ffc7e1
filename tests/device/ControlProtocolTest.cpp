#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "device/ControlPacket.h"
#include "sim/ControlFaults.h"
#include "sim/DeviceRegisters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace VynDeviceTest;
using Sim::ControlFault;
namespace CameraRegister = Sim::CameraRegister;

namespace {

constexpr uint32_t kMemory = 0xF0F10000; // a byte area of the simulated camera
constexpr uint32_t kFirmware = CameraRegister::FirmwareVersion;
constexpr uint32_t kIsoEnable = CameraRegister::IsoEnable;

// A camera whose every request the test can see as it left the host.
struct RecordedCamera {
    RecordedCamera()
    {
        camera.GetRegisters().DefineMemory(kMemory, 4096);
        device->SetCamera(0);
        recorder->TakeSent();
    }

    SimCameras cameras;
    std::shared_ptr<RecordingBackend> recorder = [this] {
        auto front = std::make_shared<RecordingBackend>(cameras.bus);
        cameras.Route(front); // before the device: a device keeps the backend it was built with
        return front;
    }();
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5));
    TestDevice device;
};

struct Layout {
    const char* name;
    std::function<void(Device&)> action;
    uint32_t tcode;
    uint32_t address;
    // The bytes after q0..q2.
    std::vector<uint8_t> rest;
};

std::vector<uint8_t> Quadlets(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : values)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

} // namespace

// Each request kind leaves as the camera expects it, byte for byte: a block
// write of 3 bytes is five header quadlets, one data quadlet with a pad byte
// and a closing zero quadlet.
TEST(ControlProtocol, RequestsLeaveByteForByte)
{
    RecordedCamera link;
    uint8_t readBack[5] = {};
    const Layout layouts[] = {
        {"write quadlet", [](Device& d) { d.WriteQuadlet(kMemory, 0x11223344); }, 0, kMemory,
         Quadlets({0x11223344, 0})},
        {"write block of 3", [](Device& d) {
             const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
             d.WriteBlock(kMemory + 4, data, 3);
         },
         1, kMemory + 4, Quadlets({3u << 16, 0, 0x00A3A2A1, 0})},
        {"read quadlet", [](Device& d) { EXPECT_EQ(d.ReadQuadlet(kMemory), 0x11223344u); }, 4, kMemory,
         Quadlets({0})},
        {"read block of 5", [&](Device& d) { d.ReadBlock(readBack, kMemory + 3, 5); }, 5, kMemory + 3,
         Quadlets({0x00050000, 0})},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        layout.action(link.device);
        const std::vector<std::vector<uint8_t>> sent = link.recorder->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const std::vector<uint8_t>& packet = sent[0];
        ASSERT_EQ(packet.size(), 12 + layout.rest.size());
        EXPECT_EQ(QuadletOf(packet, 0) & ~0xFC00u, 0x100u | layout.tcode << 4) << "destination 0, retry 01";
        EXPECT_EQ(QuadletOf(packet, 1), 0x0001FFFFu);
        EXPECT_EQ(QuadletOf(packet, 2), layout.address);
        EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 12, packet.end()), layout.rest);
    }
    const uint8_t expected[5] = {0x11, 0xA1, 0xA2, 0xA3, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(readBack, readBack + 5), std::vector<uint8_t>(expected, expected + 5))
        << "the block read starts at the answer's byte 16";
    EXPECT_EQ(link.camera.GetRegisters().PeekMemory(kMemory + 4, 4), std::vector<uint8_t>({0xA1, 0xA2, 0xA3, 0}))
        << "the pad byte is not written";
}

// Six bits of label: consecutive requests count up by one, also across a
// refused one, and the label comes round again after 64 requests.
TEST(ControlProtocol, LabelsCountUpAndRepeatEvery64Requests)
{
    RecordedCamera link;
    for (int i = 0; i < 70; ++i) {
        if (i == 10)
            EXPECT_THROW(link.device->ReadQuadlet(0xF0F00F80), XFerException); // no such register
        else
            link.device->ReadQuadlet(kFirmware);
    }
    const std::vector<std::vector<uint8_t>> sent = link.recorder->TakeSent();
    ASSERT_EQ(sent.size(), 70u);
    std::vector<uint32_t> labels;
    for (const auto& packet : sent)
        labels.push_back((QuadletOf(packet, 0) >> 10) & 63);
    for (size_t i = 1; i < labels.size(); ++i)
        EXPECT_EQ(labels[i], (labels[i - 1] + 1) % 64) << "request " << i;
    EXPECT_EQ(labels[64], labels[0]);
}

// An answer that carries the label of an earlier request is refused; the
// answer that belongs to the refused request is dropped before the next one,
// so one stray answer costs one transaction, not every later one.
TEST(ControlProtocol, AStaleAnswerIsRefusedAndTheChannelRecovers)
{
    RecordedCamera link;
    EXPECT_EQ(link.device->ReadQuadlet(kFirmware), 0x03020001u);
    const std::vector<uint8_t> earlier = link.recorder->TakeSent().at(0);
    // The camera's answer to that request once more, as a late duplicate.
    const uint32_t staleHeader = (QuadletOf(earlier, 0) & 0xFC00u) | 0x100u | 6u << 4;
    link.camera.GetPort(0).GetPipe(0x81).Send(Quadlets({staleHeader, 0xFFC10000, 0, 0x03020001}));

    try {
        link.device->ReadQuadlet(kFirmware);
        FAIL() << "a stale answer was taken";
    } catch (const XFerException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error reading at offset 0xF0F00F40. Transaction label mismatch.");
        EXPECT_EQ(error.GetRCode(), 255u);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link.device->ReadQuadlet(kFirmware), 0x03020001u);
    link.device->WriteQuadlet(kIsoEnable, 0x80000000);
    EXPECT_EQ(link.device->ReadQuadlet(kIsoEnable), 0x80000000u);
}

namespace {

struct FailureCase {
    const char* name;
    std::function<void(Sim::Camera&)> arrange;
    std::function<void(Device&)> act;
    const wchar_t* message;
    uint32_t code;
    bool cameraStays = true;
};

void ReadBlockOf(Device& device, uint32_t address, size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    device.ReadBlock(data.data(), address, bytes);
}

void WriteBlockOf(Device& device, uint32_t address, size_t bytes)
{
    std::vector<uint8_t> data(bytes, 0x5A);
    device.WriteBlock(address, data.data(), bytes);
}

} // namespace

// Every way a transaction can fail, with its text and code. Transport and
// protocol errors are wrapped with the address and carry 255; an error the
// camera reports carries its rcode, unwrapped. After each, the locks are free
// and the channel works again (from another thread).
TEST(ControlProtocol, EachFailureHasItsTextAndCode)
{
    auto fault = [](ControlFault f) { return [f](Sim::Camera& camera) { camera.GetFaults().Add(f); }; };
    auto read = [](uint32_t address) { return [address](Device& d) { d.ReadQuadlet(address); }; };
    auto write = [](uint32_t address) { return [address](Device& d) { d.WriteQuadlet(address, 1); }; };
    const FailureCase cases[] = {
        {"unplugged before the request", [](Sim::Camera& camera) { camera.Unplug(); }, read(kFirmware),
         L"Error reading at offset 0xF0F00F40. Error sending request to the camera.", 255, false},
        {"unplugged before the answer", fault(ControlFault::Unplug()), read(kFirmware),
         L"Error reading at offset 0xF0F00F40. Error receiving response from the camera.", 255, false},
        {"wrong label", fault(ControlFault::WrongLabel()), read(kFirmware),
         L"Error reading at offset 0xF0F00F40. Transaction label mismatch.", 255},
        {"wrong tcode on a read", fault(ControlFault::WrongTcode(2)), read(kFirmware),
         L"Error reading at offset 0xF0F00F40. Transaction code mismatch (expected 6 instead of 2).", 255},
        {"wrong tcode on a write", fault(ControlFault::WrongTcode(6)), write(kIsoEnable),
         L"Error writing at offset 0xF0F00614. Transaction code mismatch (expected 2 instead of 6).", 255},
        {"wrong tcode on a block read", fault(ControlFault::WrongTcode(6)),
         [](Device& d) { ReadBlockOf(d, kMemory, 8); },
         L"Error reading at offset 0xF0F10000. Transaction code mismatch (expected 7 instead of 6).", 255},
        {"address error on a read", [](Sim::Camera&) {}, read(0xF0F00F80),
         L"Error reading at offset 0xF0F00F80 (RCode = 7).", 7},
        {"conflict error on a write", fault(ControlFault::ErrorCode(4)), write(kIsoEnable),
         L"Error writing at offset 0xF0F00614 (RCode = 4).", 4},
        {"data error on a block write", fault(ControlFault::ErrorCode(5)),
         [](Device& d) { WriteBlockOf(d, kMemory, 6); }, L"Error writing at offset 0xF0F10000 (RCode = 5).", 5},
        {"address error on a block read", fault(ControlFault::ErrorCode(7)),
         [](Device& d) { ReadBlockOf(d, kMemory, 5); }, L"Error reading at offset 0xF0F10000 (RCode = 7).", 7},
        {"block answer one byte short", fault(ControlFault::WrongLength(-1)),
         [](Device& d) { ReadBlockOf(d, kMemory, 5); },
         L"Error in response length (expected 24 bytes, received 23).", 255},
        {"block answer one byte long", fault(ControlFault::WrongLength(1)),
         [](Device& d) { ReadBlockOf(d, kMemory, 5); },
         L"Error in response length (expected 24 bytes, received 25).", 255},
        {"quadlet answer without its value", fault(ControlFault::WrongLength(-4)), read(kFirmware),
         L"Error in response length (expected 16 bytes, received 12).", 255},
        {"write answer without its rcode", fault(ControlFault::WrongLength(-8)), write(kIsoEnable),
         L"Error in response length (expected 12 bytes, received 4).", 255},
        {"block write beyond the packet", [](Sim::Camera&) {}, [](Device& d) { WriteBlockOf(d, kMemory, 1001); },
         L"Error writing at offset 0xF0F10000. Error sending request to the camera, endpoint packet length of "
         L"1024 bytes exceeded.",
         255},
        {"block read beyond the packet", [](Sim::Camera&) {}, [](Device& d) { ReadBlockOf(d, kMemory, 1009); },
         L"Error reading at offset 0xF0F10000. Error receiving response from the camera, endpoint packet length "
         L"of 1024 bytes exceeded.",
         255},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimCameras cameras;
        cameras.HideHotplug(); // the channel's own errors, before any refresh closes the camera
        Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5));
        camera.GetRegisters().DefineMemory(kMemory, 4096);
        TestDevice device;
        device->SetCamera(0);
        c.arrange(camera);
        try {
            c.act(device);
            ADD_FAILURE() << "no error";
        } catch (const XFerException& error) {
            EXPECT_STREQ(error.GetMessage(), c.message);
            EXPECT_EQ(error.GetRCode(), c.code);
        }
        if (c.cameraStays) {
            uint32_t value = 0;
            std::thread([&] { value = device->ReadQuadlet(kFirmware); }).join();
            EXPECT_EQ(value, 0x03020001u);
        }
    }
}

// The largest blocks that fit one packet each way go through whole; the
// limits follow the control endpoints' packet sizes.
TEST(ControlProtocol, BlockLimitsFollowThePacketSizes)
{
    struct Speed {
        uint16_t bcdUsb;
        uint32_t maxRead;
        uint32_t maxWrite;
    };
    for (const Speed speed : {Speed{0x0300, 1008, 1000}, Speed{0x0210, 496, 488}}) {
        SCOPED_TRACE(speed.bcdUsb);
        SimCameras cameras;
        CameraModel model = CameraModel::ForFamily(5);
        model.bcdUsb = speed.bcdUsb;
        Sim::Camera& camera = cameras.Add(model);
        camera.GetRegisters().DefineMemory(kMemory, 4096);
        TestDevice device;
        device->SetCamera(0);
        ASSERT_EQ(device->GetMaxReadBlockBytes(), speed.maxRead);
        ASSERT_EQ(device->GetMaxWriteBlockBytes(), speed.maxWrite);

        std::vector<uint8_t> pattern(speed.maxRead);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<uint8_t>(i * 7 + 1);
        device->WriteBlock(kMemory, pattern.data(), speed.maxWrite);
        camera.GetRegisters().PokeMemory(kMemory + speed.maxWrite,
                                         {pattern.data() + speed.maxWrite, pattern.size() - speed.maxWrite});
        std::vector<uint8_t> back(speed.maxRead);
        device->ReadBlock(back.data(), kMemory, back.size());
        EXPECT_EQ(back, pattern);
        EXPECT_THROW(ReadBlockOf(device, kMemory, speed.maxRead + 1), XFerException);
        EXPECT_THROW(WriteBlockOf(device, kMemory, speed.maxWrite + 1), XFerException);
    }
}

// The array forms move the elements' bytes unchanged, so quadlets of a
// block are register values; an empty read is refused before any traffic.
TEST(ControlProtocol, ArrayFormsMoveTheElementsBytes)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5));
    camera.GetRegisters().DefineMemory(kMemory, 64);
    TestDevice device;
    device->SetCamera(0);

    device->WriteBlock(kMemory, Array<uint16_t>{0x2211, 0x4433, 0x6655, 0x8877});
    device->WriteBlock(kMemory + 8, Array<uint32_t>{0xDDCCBBAA});
    device->WriteBlock(kMemory + 12, Array<uint8_t>{0xEE});
    EXPECT_EQ(device->ReadBlock<uint32_t>(kMemory, 3), (Array<uint32_t>{0x44332211, 0x88776655, 0xDDCCBBAA}));
    EXPECT_EQ(device->ReadBlock<uint16_t>(kMemory + 10, 2), (Array<uint16_t>{0xDDCC, 0x00EE}));
    EXPECT_EQ(device->ReadBlock<uint8_t>(kMemory + 11, 2), (Array<uint8_t>{0xDD, 0xEE}));
    EXPECT_EQ(device->ReadQuadlet(kMemory + 4), 0x88776655u);

    const size_t before = camera.GetLog().GetCount();
    try {
        device->ReadBlock<uint32_t>(kMemory, 0);
        FAIL() << "an empty array was read";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Array bound exceeded.");
    }
    device->WriteBlock(kMemory, Array<uint32_t>{});
    EXPECT_EQ(camera.GetLog().GetCount(), before);
}

// The high half of the boot status is read only when the capability word
// says the camera has it; bit 62 then shows acquisition. Version and
// revision are the values read at open.
TEST(ControlProtocol, BootStatusVersionAndRevision)
{
    struct Case {
        uint32_t inquiry;
        uint32_t capabilities;
        bool highRead;
    };
    for (const Case c : {Case{0x10, 1u << 21, true}, Case{0x10, 1u << 17, false}, Case{0x00, 1u << 21, false}}) {
        SCOPED_TRACE(c.capabilities);
        SimCameras cameras;
        CameraModel model = CameraModel::ForFamily(5);
        model.capabilityInquiry = c.inquiry;
        model.capabilityWord = c.capabilities;
        model.bootStatusLow = 0x00C0FFEE;
        model.firmwareVersion = 0x0F020001; // build 15: the text shows bits 26..24 only
        model.revision = 0x040A1234;
        Sim::Camera& camera = cameras.Add(model);
        TestDevice device;
        device->SetCamera(0);
        EXPECT_STREQ(device->GetVersion().CStr(), L"1.2.7");
        EXPECT_EQ(device->GetRevision(), 0x040A);

        device->WriteQuadlet(kIsoEnable, 0x80000000);
        camera.GetLog().Clear();
        const uint64_t status = device->GetBootStatus();
        EXPECT_EQ(status & 0xFFFFFFFFu, 0x00C0FFEEu);
        EXPECT_EQ((status >> 62) & 1, c.highRead ? 1u : 0u);
        bool highWasRead = false;
        for (const Sim::Transaction& t : camera.GetLog().GetEntries())
            highWasRead = highWasRead || t.address == CameraRegister::BootStatusHigh;
        EXPECT_EQ(highWasRead, c.highRead);
    }
}

// A closed camera refuses every transaction and query with the same text;
// empty blocks need no camera at all.
TEST(ControlProtocol, AClosedCameraRefuses)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    TestDevice neverOpened;
    TestDevice closed;
    closed->SetCamera(0);
    closed->Close();
    uint8_t bytes[4] = {};
    const std::function<void(Device&)> refused[] = {
        [](Device& d) { d.ReadQuadlet(kFirmware); },
        [](Device& d) { d.WriteQuadlet(kIsoEnable, 0); },
        [&](Device& d) { d.ReadBlock(bytes, kMemory, 4); },
        [&](Device& d) { d.WriteBlock(kMemory, bytes, 4); },
        [](Device& d) { d.ReadBlock<uint32_t>(kMemory, 1); },
        [](Device& d) { d.WriteBlock(kMemory, Array<uint8_t>{1}); },
        [](Device& d) { d.GetBootStatus(); },
        [](Device& d) { d.GetVersion(); },
        [](Device& d) { d.GetRevision(); },
        [](Device& d) { d.GetMaxReadBlockBytes(); },
        [](Device& d) { d.GetMaxWriteBlockBytes(); },
        [](Device& d) { (void)d.Lock(true); },
        [](Device& d) { (void)d.LockTransactions(true); },
    };
    for (TestDevice* device : {&neverOpened, &closed}) {
        EXPECT_FALSE((*device)->IsOpen());
        for (size_t i = 0; i < std::size(refused); ++i) {
            SCOPED_TRACE(i);
            try {
                refused[i](*device);
                ADD_FAILURE() << "a closed camera did not refuse";
            } catch (const InvalidOperationException& error) {
                EXPECT_STREQ(error.GetMessage(), L"Camera not connected.");
            }
        }
        (*device)->WriteBlock(kMemory, nullptr, 4);
        (*device)->WriteBlock(kMemory, bytes, 0);
        (*device)->ReadBlock(nullptr, kMemory, 4);
        (*device)->ReadBlock(bytes, kMemory, 0);
        (*device)->WriteBlock(kMemory, Array<uint32_t>{});
        EXPECT_TRUE((*device)->Lock(false).IsHeld());
        EXPECT_TRUE((*device)->LockTransactions(false).IsHeld());
    }
    // The refusal released the lock it took: another thread gets it.
    bool held = false;
    std::thread([&] { held = closed->Lock(false).IsHeld(); }).join();
    EXPECT_TRUE(held);
}

// Refusals of the channel itself: a request kind the channel never sends, a
// current port that is not open, and a port without control endpoints.
TEST(ControlProtocol, TheChannelRefusesWhatItCannotCarry)
{
    SimCameras cameras;
    CameraModel model = CameraModel::ForFamily(5);
    // Setting 0 has no IN control endpoint; setting 1 has both.
    const Platform::UsbEndpointDescriptor out{0x01, Platform::UsbEndpointType::Bulk, 1024};
    const Platform::UsbEndpointDescriptor in{0x81, Platform::UsbEndpointType::Bulk, 1024};
    model.altSettings = {{0, {out}}, {1, {out, in}}};
    cameras.Add(model);
    AttachedChannel link(cameras.bus);
    ControlChannel& channel = link.channel;

    try {
        channel.ReadQuadlet(kFirmware);
        ADD_FAILURE() << "read without an IN endpoint";
    } catch (const XFerException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error reading at offset 0xF0F00F40. No suitable Xfer endpoint found.");
        EXPECT_EQ(error.GetRCode(), 255u);
    }
    try {
        channel.GetMaxReadBlockBytes();
        ADD_FAILURE() << "a packet size without an IN endpoint";
    } catch (const XFerException& error) {
        EXPECT_STREQ(error.GetMessage(), L"No suitable Xfer endpoint found.");
    }

    std::vector<uint8_t> malformed = ControlPacket::ReadQuadlet(0, kFirmware);
    malformed[0] = static_cast<uint8_t>((malformed[0] & 0x0F) | 3 << 4); // tcode 3
    try {
        channel.Transact(malformed, 16);
        ADD_FAILURE() << "a request of tcode 3 was sent";
    } catch (const XFerException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Transaction message malformed: unexpected transaction code.");
        EXPECT_EQ(error.GetRCode(), 255u);
    }

    link.ports.SetCurrentPort(1);
    try {
        channel.ReadQuadlet(kFirmware);
        ADD_FAILURE() << "a transaction on a port that is not open";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Index out of range.");
    }
}

// A control endpoint never carries more than a SuperSpeed bulk packet of
// 1024 bytes, whatever the backend reports: the channel sizes its buffer and
// its block limits by that bound, and still works.
TEST(ControlProtocol, ReportedPacketSizesAreBoundedByUsb)
{
    for (const uint32_t reported : {uint32_t{1} << 20, uint32_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(reported);
        SimCameras cameras;
        CameraModel model = CameraModel::ForFamily(5);
        const Platform::UsbEndpointDescriptor out{0x01, Platform::UsbEndpointType::Bulk, reported};
        const Platform::UsbEndpointDescriptor in{0x81, Platform::UsbEndpointType::Bulk, reported};
        model.altSettings = {{0, {out, in}}};
        Sim::Camera& camera = cameras.Add(model);
        camera.GetRegisters().DefineMemory(kMemory, 4096);
        AttachedChannel link(cameras.bus);
        ControlChannel& channel = link.channel;

        EXPECT_EQ(channel.GetMaxReadBlockBytes(), 1008u);
        EXPECT_EQ(channel.GetMaxWriteBlockBytes(), 1000u);
        EXPECT_EQ(channel.ReadQuadlet(kFirmware), 0x03020001u);
        std::vector<uint8_t> block(1008, 0x5A);
        channel.WriteBlock(kMemory, block.data(), 1000);
        channel.ReadBlock(block.data(), kMemory, 1008);
        try {
            channel.ReadBlock(block.data(), kMemory, 1009);
            ADD_FAILURE() << "a block beyond one packet was read";
        } catch (const XFerException& error) {
            EXPECT_STREQ(error.GetMessage(), L"Error reading at offset 0xF0F10000. Error receiving response from the "
                                             L"camera, endpoint packet length of 1024 bytes exceeded.");
        }
    }
}
