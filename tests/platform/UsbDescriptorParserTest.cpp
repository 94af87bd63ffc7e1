/*
 * Exercises the USB descriptor helpers with tables of cases. It covers the bytes-per-interval rule
 * for each endpoint type and speed, and parsing a recorded SuperSpeed camera configuration into
 * its first interface's alternate settings. It also covers refusing damaged configuration blocks
 * and decoding UTF-16 strings and language lists. SCOPED_TRACE names each case, so a failure
 * points at the row that caused it.
 */
#include "platform/usb/UsbDescriptorParser.h"
#include "support/RecordedDescriptors.h"

#include <gtest/gtest.h>

namespace VynTest {
namespace {

using namespace CVynUSB3::Platform;
namespace D = CVynUSB3::Platform::UsbDescriptors;

TEST(UsbDescriptors, BytesPerIntervalFollowsTheSpeedsRules)
{
    struct Case {
        const char* name;
        uint8_t attributes;
        uint16_t maxPacketField;
        int maxBurst; // -1: no SuperSpeed companion
        uint8_t companionAttributes;
        uint32_t expected;
    };
    // Without a companion, bits 11-12 of the field count extra transactions and the low 11 bits
    // give the packet: 0x1400 is 1024 with 2 extra, so 3 × 1024 = 3072, and bulk ignores those
    // bits. With a companion, isochronous gives (burst+1) × (Mult+1) × packet, as in 16 × 3 × 1024
    // = 49152, while bulk stays at one packet despite burst 15.
    const Case cases[] = {
        {"high-speed bulk", 0x02, 0x0200, -1, 0, 512},
        {"high-speed bulk ignores the transaction bits", 0x02, 0x1200, -1, 0, 512},
        {"high-speed isochronous, 3 transactions", 0x05, 0x1400, -1, 0, 3072},
        {"high-speed interrupt, 2 transactions", 0x03, 0x0C00, -1, 0, 2048},
        {"SuperSpeed bulk with a burst", 0x02, 0x0400, 15, 0, 1024},
        {"SuperSpeed isochronous, burst 8", 0x05, 0x0400, 7, 0x00, 8192},
        {"SuperSpeed isochronous, burst 16, Mult 3", 0x05, 0x0400, 15, 0x02, 49152},
        {"SuperSpeed interrupt, burst 3", 0x03, 0x0400, 2, 0, 3072},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative maxBurst selects the two-argument overload, which stands for an endpoint with
        // no SuperSpeed companion descriptor.
        const uint32_t bytes = c.maxBurst < 0 ? D::BytesPerInterval(c.attributes, c.maxPacketField)
                                              : D::BytesPerInterval(c.attributes, c.maxPacketField,
                                                                    static_cast<uint8_t>(c.maxBurst),
                                                                    c.companionAttributes);
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST(UsbDescriptors, RecordedCameraConfigurationGivesTheFirstInterfacesSettings)
{
    const std::vector<uint8_t> bytes = SuperSpeedCameraConfiguration();
    // Parses the whole configuration block, but only the first interface's alternate settings are
    // returned.
    const auto layout = D::ParseConfiguration(bytes);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->interfaceNumber, 0);
    const UsbEndpointDescriptor out{0x01, UsbEndpointType::Bulk, 1024};
    const UsbEndpointDescriptor in{0x81, UsbEndpointType::Bulk, 1024};
    // Bulk endpoints report their packet size and isochronous ones their bytes per interval, so
    // alt 1 and alt 2 differ only in that figure.
    const std::vector<UsbAltSetting> expected{
        {0, {out, in}},
        {1, {out, in, {0x83, UsbEndpointType::Isochronous, 8192}}},
        {2, {out, in, {0x83, UsbEndpointType::Isochronous, 32768}}},
        {3, {out, in, {0x83, UsbEndpointType::Bulk, 1024}}},
    };
    EXPECT_EQ(layout->altSettings, expected) << "interface 1's endpoint 0x84 stays out";
}

TEST(UsbDescriptors, DamagedConfigurationsAreRefused)
{
    const std::vector<uint8_t> good = SuperSpeedCameraConfiguration();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each damaged copy changes one thing in the good block, so only that fault can cause the
    // refusal. Dropping 10 bytes leaves 200, which ends inside the endpoint descriptor that starts
    // at 197.
    std::vector<uint8_t> cut(good.begin(), good.end() - 10);
    std::vector<uint8_t> zeroLength = good;
    // Index 9 is the length byte of the descriptor that follows the 9-byte configuration header.
    zeroLength[9] = 0; // the first interface descriptor claims no length
    constexpr size_t kLastEndpoint = 197; // interface 1's endpoint, 13 bytes before the end
    // Guards the offset: if the recording changes size, the overrun case would patch the wrong
    // byte.
    ASSERT_EQ(good.size(), kLastEndpoint + 13);
    std::vector<uint8_t> overrun = good;
    // A length of 0x40 from offset 197 reaches 261, past the 210-byte block.
    overrun[kLastEndpoint] = 0x40; // it runs past the end
    std::vector<uint8_t> notConfiguration = good;
    // Byte 1 is the descriptor type, and 0x01 is a device descriptor rather than a configuration
    // descriptor (0x02).
    notConfiguration[1] = 0x01;
    // A well-formed 9-byte configuration header whose total length is 9, so no interface
    // descriptor follows it.
    const std::vector<uint8_t> noInterface{0x09, 0x02, 0x09, 0x00, 0x00, 0x01, 0x00, 0x80, 0x32};
    const Case cases[] = {{"cut short", cut},
                          {"zero-length descriptor", zeroLength},
                          {"descriptor past the end", overrun},
                          {"device descriptor", notConfiguration},
                          {"no interface", noInterface},
                          {"empty", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(D::ParseConfiguration(c.bytes).has_value());
    }
}

TEST(UsbDescriptors, StringsDecodeFromUtf16)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::wstring expected;
    };
    // The first byte is the descriptor length, header included. Decoding stops at the length or at
    // the end of the bytes, whichever comes first, and drops a trailing odd byte: length 5 leaves
    // 3 payload bytes, so only "O" decodes. 0xD83D with 0xDCF7 combine to U+1F4F7, while a lone
    // high surrogate becomes U+FFFD. Type 0x02 is not a string (0x03), so the result is empty.
    const Case cases[] = {
        {"serial", {0x0C, 0x03, 'S', 0, 'N', 0, '-', 0, '4', 0, '2', 0}, L"SN-42"},
        {"surrogate pair", {0x06, 0x03, 0x3D, 0xD8, 0xF7, 0xDC}, std::wstring(1, static_cast<wchar_t>(0x1F4F7))},
        {"unpaired surrogate", {0x06, 0x03, 0x3D, 0xD8, 'A', 0}, L"\uFFFDA"},
        {"length beyond the bytes", {0x20, 0x03, 'O', 0, 'K', 0}, L"OK"},
        {"odd length", {0x05, 0x03, 'O', 0, 'K'}, L"O"},
        {"not a string", {0x04, 0x02, 'X', 0}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::DecodeString(c.bytes), c.expected);
    }
    // The payload holds little-endian 16-bit language IDs, so 0x09, 0x04 reads as 0x0409. A
    // descriptor with only its two header bytes yields 0.
    const std::vector<uint8_t> languages{0x04, 0x03, 0x09, 0x04};
    EXPECT_EQ(D::FirstLanguage(languages), 0x0409);
    EXPECT_EQ(D::FirstLanguage(std::vector<uint8_t>{0x02, 0x03}), 0);
}

} // namespace
} // namespace VynTest
