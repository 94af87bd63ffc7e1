// The camera's serial port through the simulated camera: divisor pairs and
// the writes they cost, chunked sends and reads at one address, the FIFOs,
// the input port and the settings element.

#include "PeripheralCamera.h"

#include "core/XmlNode.h"
#include "device/ChunkedTransfer.h"
#include "sim/ControlFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using namespace VynIoTest;
namespace R = CVynUSB3::Sim::UARTRegister;

namespace {

struct UartCamera : PeripheralCamera {
    explicit UartCamera(SimUART config = {}, std::optional<uint32_t> packetBytes = std::nullopt)
        : PeripheralCamera(ModelOf(config, packetBytes))
    {
        uart.Refresh();
        camera.GetLog().Clear();
    }
    static CameraModel ModelOf(SimUART config, std::optional<uint32_t> packetBytes)
    {
        CameraModel model = WithBoth(config, std::nullopt);
        model.controlPacketBytes = packetBytes;
        return model;
    }
    UARTControl uart{&device};
};

std::vector<uint8_t> Bytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

} // namespace

// Each rate costs the numerator, then the denominator, and reads back as the
// rate the pair gives.
TEST(UARTControl, SetBaudRateWritesTheDivisorPairOfEachSearch)
{
    struct Case {
        uint32_t maxDenominator;
        uint32_t baud;
        uint32_t numerator, denominator;
        uint32_t readBack;
        float highRes;
    };
    const Case cases[] = {
        {1000, 9600, 5000, 1, 9600, 9600.0f},            // whole ratio: decimal search stops at once
        {1000, 115200, 20833, 50, 115202, 115201.84f},   // decimal search: 41666.6 / 100 reduced
        {16, 19200000, 5, 2, 19200000, 19200000.0f},     // exhaustive search: ratio 2.5, first exact fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SimUART config;
        config.maxDenominator = c.maxDenominator;
        config.maxBaudRate = 48000000;
        config.numerator = 7; // another rate than any case
        UartCamera rig(config);
        EXPECT_FLOAT_EQ(rig.uart.GetHighResBaudRate(), 0.0f);
        const uint64_t mark = rig.Mark();
        rig.uart.SetBaudRate(c.baud);
        const auto writes = rig.Writes(mark);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0].address, rig.UartRegister(R::Numerator));
        EXPECT_EQ(writes[0].value, c.numerator);
        EXPECT_EQ(writes[1].address, rig.UartRegister(R::Denominator));
        EXPECT_EQ(writes[1].value, c.denominator);
        EXPECT_NEAR(rig.uart.GetHighResBaudRate(), c.highRes, 0.01);
        EXPECT_EQ(rig.uart.GetBaudRate(), c.readBack);
    }
}

// Unchanged and refused rates write nothing; a camera whose divisor limits
// or values are 0 never divides by zero and refuses with "Invalid baudRate.".
TEST(UARTControl, RefusedAndUnchangedRatesWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(SimUART&)> configure;
        uint32_t baud;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"unchanged", [](SimUART&) {}, 9600, L"(no error)"},
        {"above the maximum", [](SimUART&) {}, 3000001, L"Invalid value for argument BaudRate."},
        {"below the minimum", [](SimUART&) {}, 732, L"Invalid value for argument BaudRate."},
        {"no denominator", [](SimUART& c) { c.maxDenominator = 0; }, 115200, L"Invalid baudRate."},
        {"no numerator", [](SimUART& c) { c.maxNumerator = 0; }, 115200, L"Invalid baudRate."},
        {"small denominators, no numerator", [](SimUART& c) {
             c.maxDenominator = 8;
             c.maxNumerator = 0;
         }, 115200, L"Invalid baudRate."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimUART config;
        c.configure(config);
        UartCamera rig(config);
        const uint64_t mark = rig.Mark();
        EXPECT_EQ(MessageOf([&] { rig.uart.SetBaudRate(c.baud); }), c.message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
}

// A numerator of 0 read from the camera gives the rate 0, not a crash.
TEST(UARTControl, ZeroNumeratorFromTheCameraReadsAsRateZero)
{
    SimUART config;
    config.numerator = 0;
    UartCamera rig(config);
    EXPECT_EQ(rig.uart.GetBaudRate(), 0u);
    EXPECT_FLOAT_EQ(rig.uart.GetHighResBaudRate(), 0.0f);
}

// Without list 2 (or the peripheral) every operation but GetAvailable
// refuses, the transmit getters and the high-resolution rate included.
TEST(UARTControl, WithoutTheUARTEveryOperationRefuses)
{
    PeripheralCamera rig(PeripheralCamera::WithBoth(std::nullopt, std::nullopt));
    UARTControl uart(&rig.device);
    uart.Refresh();
    EXPECT_FALSE(uart.GetAvailable());
    const std::function<void()> operations[] = {
        [&] { uart.Reset(); },
        [&] { uart.Send(Array<uint8_t>{1}); },
        [&] { uart.Read(1); },
        [&] { uart.GetRxFIFOLevel(); },
        [&] { uart.GetRxFIFOSize(); },
        [&] { uart.GetOverrunAvailable(); },
        [&] { uart.GetBaudRateAvailable(); },
        [&] { uart.GetHighResBaudRate(); },
        [&] { uart.GetMinBaudRate(); },
        [&] { uart.GetMaxBaudRate(); },
        [&] { uart.GetTxFIFOEmptyAvailable(); },
        [&] { uart.GetTxFIFOEmpty(); },
        [&] { uart.GetTxFIFOSize(); },
        [&] { uart.GetInputPortSelectionAvailable(); },
    };
    for (size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MessageOf(operations[i]), L"UARTControl control not available.");
    }
}

TEST(UARTControl, UnsupportedVersionFailsTheRefreshAndLeavesItUnavailable)
{
    SimUART config;
    config.info |= 1u << 24;
    PeripheralCamera rig(PeripheralCamera::WithBoth(config, std::nullopt));
    UARTControl uart(&rig.device);
    EXPECT_EQ(MessageOf([&] { uart.Refresh(); }), L"Unsupported UARTControl version: 1.");
    EXPECT_FALSE(uart.GetAvailable());
}

// With 64-byte control packets a block write carries 40 bytes and a block
// read 48: a send or a read of B bytes is ceil(B / block) transactions, all
// at the data window; an empty one is none.
TEST(UARTControl, SendAndReadGoInPiecesAtOneAddress)
{
    SimUART config;
    config.loopback = true;
    UartCamera rig(config, 64);
    const std::vector<uint8_t> bytes = Bytes(100);
    const uint64_t mark = rig.Mark();
    rig.uart.Send(Array<uint8_t>{});
    rig.uart.Send(nullptr, 0);
    EXPECT_TRUE(rig.Writes(mark).empty());

    const uint64_t sends = rig.Mark();
    rig.uart.Send(bytes.data(), bytes.size());
    const auto writes = rig.Since(sends);
    ASSERT_EQ(writes.size(), 3u);
    const size_t sizes[] = {40, 40, 20};
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].kind, TransactionKind::WriteBlock);
        EXPECT_EQ(writes[i].address, rig.Uart().GetDataAddress());
        EXPECT_EQ(writes[i].data.size(), sizes[i]);
    }
    EXPECT_EQ(rig.Uart().TakeTransmitted(), bytes);
    EXPECT_EQ(rig.uart.GetRxFIFOLevel(), 100u);

    const uint64_t reads = rig.Mark();
    const Array<uint8_t> back = rig.uart.Read(100);
    EXPECT_EQ(std::vector<uint8_t>(back.Data(), back.Data() + back.Count()), bytes);
    const auto readEntries = rig.Since(reads);
    ASSERT_EQ(readEntries.size(), 3u); // 48 + 48 + 4
    for (const Transaction& entry : readEntries)
        EXPECT_EQ(entry.address, rig.Uart().GetDataAddress());
    EXPECT_EQ(rig.uart.GetRxFIFOLevel(), 0u);
}

// A piece that fails ends the send with its error; the pieces before it are
// on the line and the count says so.
TEST(UARTControl, FailureMidSendReportsTheBytesSent)
{
    UartCamera rig({}, 64);
    const std::vector<uint8_t> bytes = Bytes(100);
    rig.camera.GetFaults().Add(
        ControlFault::ErrorCode(ResponseCode::DataError).At(rig.Uart().GetDataAddress()).OnNth(2));
    size_t sent = 99;
    EXPECT_THROW(rig.uart.Send(bytes.data(), bytes.size(), sent), XFerException);
    EXPECT_EQ(sent, 40u);
    EXPECT_EQ(rig.Uart().TakeTransmitted(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
}

// The receive FIFO keeps its size and flags an overflow; a reset empties it
// and clears the flag; a read of more than is waiting gives what waits.
TEST(UARTControl, OverrunResetAndShortReads)
{
    UartCamera rig;
    EXPECT_EQ(rig.uart.GetRxFIFOSize(), 256u);
    EXPECT_EQ(rig.uart.GetTxFIFOSize(), 128u);
    EXPECT_TRUE(rig.uart.GetTxFIFOEmpty());
    rig.Uart().Feed(Bytes(3));
    const Array<uint8_t> three = rig.uart.Read(5);
    EXPECT_EQ(std::vector<uint8_t>(three.Data(), three.Data() + 5), (std::vector<uint8_t>{1, 2, 3, 0, 0}));
    EXPECT_FALSE(rig.uart.GetOverrun());

    rig.Uart().Feed(Bytes(300));
    EXPECT_EQ(rig.uart.GetRxFIFOLevel(), 256u);
    EXPECT_TRUE(rig.uart.GetOverrun());
    const uint64_t mark = rig.Mark();
    rig.uart.Reset();
    const auto writes = rig.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, rig.Uart().GetControlAddress());
    EXPECT_EQ(writes[0].value, 0u);
    EXPECT_EQ(rig.uart.GetRxFIFOLevel(), 0u);
    EXPECT_FALSE(rig.uart.GetOverrun());
}

TEST(UARTControl, InputPortSelection)
{
    UartCamera rig;
    const Array<uint8_t> ports = rig.uart.GetAvailableInputPorts();
    ASSERT_EQ(ports.Count(), 2u);
    EXPECT_EQ(ports[1], 1u);
    uint64_t mark = rig.Mark();
    rig.uart.SetInputPort(0);
    EXPECT_TRUE(rig.Writes(mark).empty());
    EXPECT_EQ(MessageOf([&] { rig.uart.SetInputPort(2); }),
              L"Invalid value for argument InputPort: Selected port is not available.");
    rig.uart.SetInputPort(1);
    const auto writes = rig.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 0xC0000001u);
    EXPECT_EQ(rig.uart.GetInputPort(), 1u);

    SimUART plain;
    plain.info &= ~R::InputSelection;
    UartCamera without(plain);
    EXPECT_EQ(MessageOf([&] { without.uart.GetInputPort(); }), L"Input port selection control unavailable.");
}

// The input port the camera holds without offering it (3, offering 0 and
// 1) is taken and writes nothing, so the saved element loads back into the
// camera and into a fresh one; other unoffered ports are refused.
TEST(UARTControl, TheInputPortItHoldsLoadsBackOtherUnofferedOnesAreRefused)
{
    SimUART config;
    config.inputPort = 3;
    UartCamera rig(config);
    const uint64_t mark = rig.Mark();
    rig.uart.SetInputPort(3);
    EXPECT_TRUE(rig.Writes(mark).empty());
    for (uint32_t port : {2u, 19u})
        EXPECT_EQ(MessageOf([&] { rig.uart.SetInputPort(port); }),
                  L"Invalid value for argument InputPort: Selected port is not available.")
            << port;
    EXPECT_TRUE(rig.Writes(mark).empty());

    rig.uart.SetBaudRate(19200);
    Xml::XmlNode saved(UARTControl::kXmlElementName);
    rig.uart.SaveXml(saved.children);
    rig.uart.SetBaudRate(9600);
    UartCamera fresh(config);
    for (UartCamera* camera : {&rig, &fresh}) {
        SCOPED_TRACE(camera == &rig ? "the same camera" : "a fresh camera");
        camera->uart.LoadXml(&saved);
        EXPECT_EQ(camera->uart.GetInputPort(), 3u);
        EXPECT_EQ(camera->uart.GetBaudRate(), 19200u);
    }
}

// The element round-trips (57600 is stored as the 57602 its pair gives,
// which loads as the same pair); an "InputPort" child is ignored by a camera
// without input selection.
TEST(UARTControl, SettingsElement)
{
    UartCamera rig;
    rig.uart.SetBaudRate(57600);
    rig.uart.SetInputPort(1);
    List<Xml::XmlNode> children;
    rig.uart.SaveXml(children);
    ASSERT_NE(Xml::XmlNode::FindChild(children, L"BaudRate"), nullptr);
    EXPECT_EQ(Xml::XmlNode::FindChild(children, L"BaudRate")->text, L"57602");
    EXPECT_EQ(Xml::XmlNode::FindChild(children, L"InputPort")->text, L"1");

    SimUART plain;
    plain.info &= ~R::InputSelection;
    UartCamera other(plain);
    Xml::XmlNode element;
    Xml::XmlNode::AddChildren(element.children, children);
    EXPECT_NO_THROW(other.uart.LoadXml(&element));
    EXPECT_EQ(other.uart.GetBaudRate(), 57602u);
}

// A saved rate loads back to the divisor pair it was saved from, whatever
// pair the loading camera held: 115200 is saved as 115202 with the pair
// 20833 / 50, while a search for 115202 finds 8333 / 20 (115205). A file
// without the pair, or whose pair does not give its rate here, loads the
// rate as SetBaudRate sets it.
TEST(UARTControl, ASavedRateLoadsBackToTheDivisorPairItWasSavedFrom)
{
    UartCamera saver;
    saver.uart.SetBaudRate(115200);
    List<Xml::XmlNode> saved;
    saver.uart.SaveXml(saved);
    const Xml::XmlNode* baud = Xml::XmlNode::FindChild(saved, L"BaudRate");
    ASSERT_NE(baud, nullptr);
    EXPECT_EQ(baud->text, L"115202");

    struct Case {
        const char* what;
        uint32_t numeratorBefore, denominatorBefore;
        std::function<void(Xml::XmlNode&)> edit;
        uint32_t numerator, denominator;
        size_t writes;
    };
    const auto dropPair = [](Xml::XmlNode& rate) {
        rate = Xml::XmlNode(L"BaudRate");
        rate.text = L"115202";
    };
    const Case cases[] = {
        {"over another rate", 5000, 1, {}, 20833, 50, 2},
        {"over the pair a search for its rate finds", 8333, 20, {}, 20833, 50, 2},
        {"over the same pair", 20833, 50, {}, 20833, 50, 0},
        {"from a file without the pair", 5000, 1, dropPair, 8333, 20, 2},
        {"whose pair gives another rate", 5000, 1, [](Xml::XmlNode& rate) { rate.text = L"57600"; }, 8333, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimUART config;
        config.numerator = c.numeratorBefore;
        config.denominator = c.denominatorBefore;
        UartCamera loader(config);
        Xml::XmlNode element(L"UART");
        Xml::XmlNode::AddChildNode(element.children, *baud);
        if (c.edit)
            c.edit(*Xml::XmlNode::FindChild(element.children, L"BaudRate"));
        const uint64_t mark = loader.Mark();
        loader.uart.LoadXml(&element);
        EXPECT_EQ(loader.Writes(mark).size(), c.writes);
        EXPECT_EQ(loader.camera.GetRegisters().Peek(loader.UartRegister(R::Numerator)), c.numerator);
        EXPECT_EQ(loader.camera.GetRegisters().Peek(loader.UartRegister(R::Denominator)), c.denominator);
    }
}

// The chunked helpers advance through memory when asked: a list window
// written in pieces reads back whole.
TEST(ChunkedTransfer, AdvancingPiecesFillMemory)
{
    UartCamera rig({}, 64);
    const uint32_t window = 0xF1000000u + (1u << 24) + (8u << 20); // list 1, bank 8
    rig.camera.GetRegisters().DefineMemory(window, 256);
    const std::vector<uint8_t> bytes = Bytes(200);
    auto lock = rig.device.Lock(true);
    const uint64_t mark = rig.Mark();
    DeviceWriteChunked(rig.device, window, bytes.data(), bytes.size(), ChunkAddressing::Advancing);
    EXPECT_EQ(rig.Mark() - mark, 5u); // ceil(200 / 40)
    std::vector<uint8_t> back(200);
    DeviceReadChunked(rig.device, window, back.data(), back.size(), ChunkAddressing::Advancing);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(rig.camera.GetRegisters().PeekMemory(window, 200), bytes);
}
