#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

// Addresses and bits of the feature registers the simulated camera answers.
namespace FeatureRegister {
inline constexpr uint32_t PresenceMaskHigh = 0xF0F00404;
inline constexpr uint32_t PresenceMaskLow = 0xF0F00408; // shared with the vendor capability bits
inline constexpr uint32_t InquiryBase = 0xF0F00500;
inline constexpr uint32_t AbsoluteOffsetBase = 0xF0F00700;
inline constexpr uint32_t ControlBase = 0xF0F00800;
// Where the absolute-value blocks lie unless a feature names its own
// offset: 16 bytes per inquiry index.
inline constexpr uint32_t AbsoluteArea = 0xF0F02000;

// Inquiry word.
inline constexpr uint32_t PresenceFloat = 1u << 30;        // absolute block, float value
inline constexpr uint32_t PresenceInteger = 2u << 30;      // integer in the control word
inline constexpr uint32_t PresenceIntegerBlock = 3u << 30; // integer in the absolute block
inline constexpr uint32_t SequencerManaged = 1u << 29;
inline constexpr uint32_t OnePushCapable = 1u << 28;
inline constexpr uint32_t Readable = 1u << 27;
inline constexpr uint32_t OnOffCapable = 1u << 26;
inline constexpr uint32_t AutoCapable = 1u << 25;
inline constexpr uint32_t Writable = 1u << 24;

// Control word.
inline constexpr uint32_t NotWritableDuringAcquisition = 1u << 27;
inline constexpr uint32_t OnePush = 1u << 26;
inline constexpr uint32_t On = 1u << 25;
inline constexpr uint32_t Auto = 1u << 24;
inline constexpr uint32_t ValueMask = 0xFFF;
inline constexpr uint32_t HighValueMask = 0xFFFu << 12;

inline constexpr uint32_t InquiryAddress(uint8_t index) { return InquiryBase + 4u * index; }
inline constexpr uint32_t AbsoluteOffsetAddress(uint8_t index) { return AbsoluteOffsetBase + 4u * index; }
inline constexpr uint32_t ControlAddress(uint8_t index) { return ControlBase + 4u * index; }
inline constexpr uint32_t BlockAddressOfOffset(uint32_t offset) { return 0xF0F00000u + ((offset * 4u) & 0xFFFFu); }
} // namespace FeatureRegister

// One image feature of a simulated camera: its inquiry word, control word
// and, when the inquiry has bit 30, its absolute-value block (raw quadlets:
// float bits for a float feature, integers otherwise).
struct SimFeature {
    uint8_t index = 0;
    uint32_t inquiry = 0;
    uint32_t control = 0;
    uint32_t absoluteMinimum = 0;
    uint32_t absoluteMaximum = 0;
    uint32_t absoluteValue = 0;
    // The value of the offset register; empty: a block in AbsoluteArea.
    std::optional<uint32_t> absoluteOffset;

    // In auto mode every read of the value moves it one step towards the
    // target (raw: float bits for a float feature), where it settles.
    uint32_t autoTarget = 0;
    uint32_t autoStep = 1;
    float autoStepFloat = 0.25f;

    // After a one-push command this many reads of the control register
    // still show bit 26; then it clears and the value becomes the result.
    uint32_t onePushReads = 1;
    uint32_t onePushResult = 0;

    // Capabilities the camera has although its inquiry word does not show
    // them, as on firmware older than the readable/writable bits.
    uint32_t unlistedCapabilities = 0;

    bool HasAbsoluteBlock() const noexcept { return (inquiry & FeatureRegister::PresenceFloat) != 0; }
    bool IsFloat() const noexcept { return (inquiry >> 30) == 1; }
    bool IsPresent() const noexcept { return (inquiry >> 30) != 0; }
    uint32_t GetAbsoluteOffset() const noexcept;
    uint32_t GetAbsoluteBlockAddress() const noexcept
    {
        return FeatureRegister::BlockAddressOfOffset(GetAbsoluteOffset());
    }

    // An integer feature in the control word, range [minimum, maximum]
    // (12 bits each), with the given capability bits of the inquiry word.
    static SimFeature Integer(uint8_t index, uint32_t minimum, uint32_t maximum, uint32_t value, uint32_t capabilities);
    // An integer feature held as a whole quadlet in the absolute block.
    static SimFeature IntegerInBlock(uint8_t index, uint32_t minimum, uint32_t maximum, uint32_t value,
                                     uint32_t capabilities);
    static SimFeature Float(uint8_t index, float minimum, float maximum, float value, uint32_t capabilities);

    // A feature set like a typical camera's: Brightness (0), Sharpness (2,
    // read-only), WhiteBalance (3, two values, auto and one-push), Gamma (6,
    // on/off), Shutter (7, float, auto), Gain (8, 0..4095), Temperature
    // (11, read-only float), Luma (32, read-only, block integer).
    static std::vector<SimFeature> Typical();

    // Every image feature of a colour camera with the given firmware
    // revision (bits 31..16 of 0xF0F00F48); see SimFeatureSet.h.
    static std::vector<SimFeature> FullSet(uint16_t revision);
};

} // namespace CVynUSB3::Sim
