/*
 * Defines the device registers a host touches while opening the camera, built from a camera model.
 * Atomics are shared by the Initialize register's write and read hooks. A write with bit 31 starts
 * a busy period counted in reads, in time or both. Each read shows bit 31 while busy and uses up
 * one busy read. The boot status high word, when defined, works out bit 30 from the iso-enable bit
 * on every read.
 */
#include "sim/DeviceRegisters.h"

namespace CVynUSB3::Sim {

void DeviceRegisters::StartInitialising(uint32_t reads, std::chrono::milliseconds time) noexcept
{
    const auto until = std::chrono::steady_clock::now() + time;
    // The deadline is kept as steady_clock ticks; a time that is not positive stores 0.
    busyUntil_.store(time.count() > 0 ? until.time_since_epoch().count() : 0);
    busyReads_.store(reads);
}

bool DeviceRegisters::IsInitialising() noexcept
{
    uint32_t busy = busyReads_.load();
    // The compare-exchange loop lets concurrent reads each use up exactly one busy read, reloading
    // the count on failure. NeverReady is never counted down. The decision uses the count before
    // the decrement: with 2 left, the first two reads show busy and the third does not.
    while (busy != 0 && busy != CameraModel::NeverReady && !busyReads_.compare_exchange_weak(busy, busy - 1)) {
    }
    // Either a remaining read count or an unexpired deadline keeps the camera busy.
    return busy != 0 || std::chrono::steady_clock::now().time_since_epoch().count() < busyUntil_.load();
}

DeviceRegisters::DeviceRegisters(RegisterSpace& space, const CameraModel& model)
{
    // Every port but one counts as a slave. With 3 ports, slaves is 2, the default slave bits are
    // 0b11 and the capacity is 2.
    const uint32_t slaves = static_cast<uint32_t>(model.GetPortCount() - 1);
    const uint32_t slaveBits = model.reportedSlavePortBits.value_or(static_cast<uint8_t>((1u << slaves) - 1)) & 0xF;
    const uint32_t capacity = model.portCapacityField.value_or(static_cast<uint8_t>(slaves)) & 0xF;
    // The flash index goes in bits 19..16, the slave bits in 7..4 and the capacity in 3..0, each
    // cut to four bits.
    const uint32_t initialiseValue = (model.maxFlashIndex & 0xFu) << 16 | slaveBits << 4 | capacity;

    RegisterDefinition initialise{initialiseValue};
    initialise.selfClearingBits = 0xFFFFFFFF; // every bit written is a command
    // this and model are captured by reference, so both must outlive the register space's use of
    // this hook.
    initialise.onWrite = [this, &model](RegisterSpace&, uint32_t written) {
        if ((written & 0x80000000u) != 0) {
            ++initialiseCommands_;
            StartInitialising(model.busyReadsAfterInitialise, model.busyTimeAfterInitialise);
        }
    };
    initialise.onRead = [this](RegisterSpace&, uint32_t stored) {
        return IsInitialising() ? (stored | 0x80000000u) : stored;
    };
    space.Define(CameraRegister::Initialize, std::move(initialise));

    space.Define(CameraRegister::CapabilityInquiry, {model.capabilityInquiry, RegisterAccess::ReadOnly});
    // Without inquiry bit 4, capabilities stays 0, so the boot status high word is not defined
    // either.
    const bool hasCapabilityWord = (model.capabilityInquiry & (1u << 4)) != 0;
    const uint32_t capabilities = hasCapabilityWord ? model.capabilityWord : 0;
    if (hasCapabilityWord)
        space.Define(CameraRegister::CapabilityWord, {capabilities, RegisterAccess::ReadOnly});
    if ((model.capabilityInquiry & (1u << 10)) != 0)
        space.Define(CameraRegister::TransferMode, {0});
    space.Define(CameraRegister::IsoEnable, {0});
    space.Define(CameraRegister::BootStatusLow, {model.bootStatusLow, RegisterAccess::ReadOnly});
    if ((capabilities & (1u << 21)) != 0) {
        RegisterDefinition high{0, RegisterAccess::ReadOnly};
        high.onRead = [](RegisterSpace& registers, uint32_t stored) {
            const bool acquiring = (registers.Peek(CameraRegister::IsoEnable) & 0x80000000u) != 0;
            // Bit 30 follows iso-enable bit 31 on each read, whatever value is stored.
            return acquiring ? (stored | 0x40000000u) : (stored & ~0x40000000u);
        };
        space.Define(CameraRegister::BootStatusHigh, std::move(high));
    }
    space.Define(CameraRegister::OverTemperatureStatus, {0, RegisterAccess::ReadOnly});
    space.Define(CameraRegister::FirmwareVersion, {model.firmwareVersion, RegisterAccess::ReadOnly});
    space.Define(CameraRegister::Revision, {model.revision, RegisterAccess::ReadOnly});
}

} // namespace CVynUSB3::Sim
