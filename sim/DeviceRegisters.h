#pragma once

#include "sim/CameraModel.h"
#include "sim/RegisterSpace.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace CVynUSB3::Sim {

// Addresses of the device registers the simulator answers.
namespace CameraRegister {
inline constexpr uint32_t Initialize = 0xF0F00000;
inline constexpr uint32_t TransferMode = 0xF0F00380;        // present when bit 10 of the inquiry is set
inline constexpr uint32_t CapabilityInquiry = 0xF0F00408;
inline constexpr uint32_t CapabilityWord = 0xF0F0041C;      // present when bit 4 of the inquiry is set
inline constexpr uint32_t IsoEnable = 0xF0F00614;           // bit 31
inline constexpr uint32_t BootStatusLow = 0xF0F00F24;
inline constexpr uint32_t BootStatusHigh = 0xF0F00F28;      // present when the capability word has bit 21
inline constexpr uint32_t OverTemperatureStatus = 0xF0F00F38;
inline constexpr uint32_t FirmwareVersion = 0xF0F00F40;
inline constexpr uint32_t Revision = 0xF0F00F48;
} // namespace CameraRegister

// The registers a host reads and writes while it opens the camera:
// 0xF0F00000 (bit 31 while initialising, the slave-port bits 7..4 and the
// port-capacity bits 3..0; every write is a command: bit 31 starts an
// initialisation), the capability words, the boot status (bit 30 of the
// high word, bit 62 of the whole, follows the iso-enable bit 31 of
// 0xF0F00614), the over-temperature status, firmware version and revision.
class DeviceRegisters {
public:
    DeviceRegisters(RegisterSpace& space, const CameraModel& model);
    DeviceRegisters(const DeviceRegisters&) = delete;
    DeviceRegisters& operator=(const DeviceRegisters&) = delete;

    // Bit 31 of 0xF0F00000 shows for the next `reads` reads
    // (CameraModel::NeverReady: until this is called again) and, when a time
    // is given, until that time has passed as well.
    void StartInitialising(uint32_t reads, std::chrono::milliseconds time = std::chrono::milliseconds(0)) noexcept;
    uint32_t GetInitialisingReads() const noexcept { return busyReads_.load(); }
    // How often the initialise command (bit 31) was written.
    uint32_t GetInitialiseCommands() const noexcept { return initialiseCommands_.load(); }

private:
    bool IsInitialising() noexcept;

    std::atomic<uint32_t> busyReads_{0};
    // steady_clock ticks until which the camera initialises.
    std::atomic<int64_t> busyUntil_{0};
    std::atomic<uint32_t> initialiseCommands_{0};
};

} // namespace CVynUSB3::Sim
