#pragma once

#include "sim/RegisterSpace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CVynUSB3::Sim {

class PeripheralAreaModel;

namespace CalibrationRegister {
inline constexpr uint32_t PeripheralIndex = 4;
inline constexpr uint32_t List = 0;
inline constexpr uint32_t WorkingBank = 8;   // DSNU at 0, PRNU at 32768
inline constexpr uint32_t FlashBank = 4;     // the selected flash channel, same offsets
inline constexpr uint32_t HandshakeBank = 1; // one word at offset 0
inline constexpr uint32_t DsnuOffset = 0;
inline constexpr uint32_t PrnuOffset = 32768;
inline constexpr uint32_t RegionBytes = 16384;
inline constexpr uint32_t BankBytes = PrnuOffset + RegionBytes;
inline constexpr uint32_t FlashChannels = 16;
// Offsets in the peripheral's block.
inline constexpr uint32_t DsnuWritten = 4;
inline constexpr uint32_t PrnuShift = 12; // bits 4..0
inline constexpr uint32_t Command = 16;
inline constexpr uint32_t Info = 20;
inline constexpr uint32_t Initialise = 0x80000000u;
inline constexpr uint32_t Reset = 0x40000000u;
inline constexpr uint32_t Erase = 0x20000000u;
// Info word: 31..24 version.
inline constexpr uint32_t DsnuFlag = 1u << 0;
inline constexpr uint32_t PrnuFlag = 1u << 1;
inline constexpr uint32_t DsnuPresent = 1u << 2;
inline constexpr uint32_t PrnuPresent = 1u << 3;
inline constexpr uint32_t InitAvailable = 1u << 4;
inline constexpr uint32_t ResetAvailable = 1u << 5;
inline constexpr uint32_t FlashAvailable = 1u << 6;
inline constexpr uint32_t InitNotDuringAcquisition = 1u << 7;
inline constexpr uint32_t ResetNotDuringAcquisition = 1u << 8;
inline constexpr uint32_t EraseAvailable = 1u << 9;
// Camera registers.
inline constexpr uint32_t StatusWord = 0xF0F00000;     // writing index << 12 alone selects a channel
inline constexpr uint32_t HeadFeatures = 0xF0F00420;   // announced by bit 4 of 0xF0F00408
inline constexpr uint32_t SensorSizeReported = 1u << 31;
inline constexpr uint32_t SensorNameReported = 1u << 30;
inline constexpr uint32_t SensorSize = 0xF0F00F80;     // width 31..16, lines 15..0 (also the line grouping)
inline constexpr uint32_t SensorName = 0xF0F00F84;     // 12 bytes of text
inline constexpr uint32_t SensorNameBytes = 12;
// The feature control words that the commands move (value in bits 11..0).
inline constexpr uint32_t BlackLevelControl = 0xF0F00800 + 4 * 30;
} // namespace CalibrationRegister

// How a simulated camera's calibration starts.
struct SimCalibration {
    // Empty: the info register answers the address error.
    std::optional<uint32_t> info = 1u << 24 | 0x3FF;
    bool hasList = true;
    // Bit 4 of 0xF0F00408 and the register 0xF0F00420 it announces.
    bool headFeatures = true;
    bool reportsSensorSize = true;
    uint16_t sensorWidth = 4096;
    uint16_t sensorLines = 1;
    // Empty: the name is not reported (bit 30 of 0xF0F00420 clear).
    std::optional<std::string> sensorName = std::string("QX4K7");
    uint32_t prnuShift = 0;
    // What the initialise command sets the black level's value to, where
    // the camera has that feature; the reset command sets it to 0.
    uint32_t blackLevelAfterInit = 64;
};

// The fixed-pattern-noise calibration of a simulated camera: peripheral 4
// (+4 a word the host clears after DSNU writes, +12 the PRNU shift, +16
// commands, +20 the info word) and list 0 (bank 8 the working coefficients,
// bank 4 the selected one of 16 flash channels, bank 1 a handshake word),
// with the sensor's size and name.
//
// Initialise fills both working regions (DSNU words 256 + k mod 251, every
// PRNU word the gain 1.0 of its version) and moves the black level; reset
// clears both regions; erase clears the selected flash channel. Writing
// (index << 12) to 0xF0F00000 with no other bit selects channel index.
class CalibrationModel {
public:
    CalibrationModel(RegisterSpace& space, PeripheralAreaModel& area, SimCalibration config);
    CalibrationModel(const CalibrationModel&) = delete;
    CalibrationModel& operator=(const CalibrationModel&) = delete;

    uint32_t AddressOf(uint32_t offset) const noexcept { return block_ + offset; }
    uint32_t BankAddress(uint32_t bank, uint32_t offset = 0) const noexcept;
    // Raw bytes of the working memory (bank 8), from a bank offset.
    std::vector<uint8_t> GetWorking(uint32_t offset, uint32_t size) const;
    void SetWorking(uint32_t offset, const std::vector<uint8_t>& bytes);
    // A flash channel's whole bank, selected or not.
    std::vector<uint8_t> GetFlashChannel(uint32_t channel) const;
    uint32_t GetSelectedChannel() const;
    uint32_t GetInitialiseCount() const;
    uint32_t GetResetCount() const;

private:
    struct State;

    RegisterSpace& space_;
    const uint32_t block_;
    const uint32_t listBase_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
