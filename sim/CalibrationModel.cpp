/*
 * Simulates the calibration peripheral. It claims a block and a list in the PeripheralAreaModel
 * and defines the block's words. One of these is a command word whose hook fills the working bank,
 * clears it, or erases the flash bank. As configured, it also defines the working, flash and
 * handshake banks, a channel switch on the status word, the head-feature bits, and the sensor size
 * and name. The hooks hold the State by weak_ptr, so a hook firing after the model is gone returns
 * at once. The getters read the State inside Exclusive, the same lock the hooks run under.
 */
#include "sim/CalibrationModel.h"

#include "core/Exception.h"
#include "sim/DeviceRegisters.h"
#include "sim/PeripheralAreaModel.h"

#include <algorithm>

namespace CVynUSB3::Sim {

namespace CR = CalibrationRegister;

namespace {

constexpr uint32_t kSimCalHeadFeaturesPresent = 1u << 4;
constexpr uint32_t kSimCalChannelMask = 0xFu << 12;

uint16_t SimCalUnityGain(uint32_t info)
{
    // This gives 0 when the top byte of info is 0 and 16384 otherwise. The default info 0x7F has
    // top byte 0, so it gets 0.
    return (info >> 24) == 0 ? 0 : 16384; // version 0 stores gain - 1.0
}

// The camera sets its own black level as a write of its control register
// would, so that the feature's model follows.
void SimCalMoveBlackLevel(RegisterSpace& registers, uint32_t value)
{
    uint32_t word = 0;
    // An unreadable control word leaves the black level as it is. Writing through WriteQuadlet
    // rather than Poke runs the control register's own hooks, as a host write would.
    if (registers.ReadQuadlet(CR::BlackLevelControl, word) != ResponseCode::Complete)
        return;
    // Only the low 12 bits change: a word of 0x12345678 with value 0x40 becomes 0x12345040.
    registers.WriteQuadlet(CR::BlackLevelControl, (word & ~0xFFFu) | (value & 0xFFFu));
}

} // namespace

// Changed only under the register space's lock (its hooks and Exclusive).
struct CalibrationModel::State {
    uint32_t info = 0;
    uint32_t blackLevelAfterInit = 0;
    uint32_t selected = 0;
    // The entry for the selected channel goes stale while the channel is shown in the bank. It is
    // refreshed when another channel is selected.
    std::array<std::vector<uint8_t>, CR::FlashChannels> channels; // the selected one lives in bank 4
    uint32_t initialised = 0;
    uint32_t reset = 0;
};

CalibrationModel::CalibrationModel(RegisterSpace& space, PeripheralAreaModel& area, SimCalibration config)
    : space_(space), block_(area.GetBlockAddress(CR::PeripheralIndex)),
      listBase_(area.GetListAddress(CR::List, 0, 0)), state_(std::make_shared<State>())
{
    // Without config.info the hooks still need a value for SimCalUnityGain, while the Info
    // register answers with an address error instead.
    state_->info = config.info.value_or(0x7F);
    state_->blackLevelAfterInit = config.blackLevelAfterInit;
    for (auto& channel : state_->channels)
        channel.assign(CR::BankBytes, 0);

    area.AddPeripheral(CR::PeripheralIndex);
    space_.Remove(block_);
    space_.Define(block_ + CR::DsnuWritten, {0, RegisterAccess::WriteOnly});
    space_.Define(block_ + CR::PrnuShift, {config.prnuShift & 0x1Fu});
    if (config.info)
        space_.Define(block_ + CR::Info, {*config.info, RegisterAccess::ReadOnly});
    else
        space_.SetErrorCode(block_ + CR::Info, ResponseCode::AddressError);

    const uint32_t working = BankAddress(CR::WorkingBank);
    const uint32_t flash = BankAddress(CR::FlashBank);
    // Only weak references go into the hooks, so the registered hooks do not keep the state alive.
    std::weak_ptr<State> weak = state_;
    RegisterDefinition command(0);
    command.selfClearingBits = 0xFFFFFFFF;
    command.onWrite = [weak, working, flash](RegisterSpace& registers, uint32_t written) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if ((written & CR::Initialise) != 0) {
            ++state->initialised;
            std::vector<uint8_t> bytes(CR::BankBytes, 0);
            // Each region gets RegionBytes / 2 little-endian 16-bit entries. DSNU values cycle
            // from 256 to 506: k = 0 gives 256, k = 250 gives 506 and k = 251 gives 256 again.
            for (uint32_t k = 0; k < CR::RegionBytes / 2; ++k) {
                const uint16_t dsnu = static_cast<uint16_t>(256 + k % 251);
                const uint16_t prnu = SimCalUnityGain(state->info);
                bytes[CR::DsnuOffset + 2 * k] = static_cast<uint8_t>(dsnu);
                bytes[CR::DsnuOffset + 2 * k + 1] = static_cast<uint8_t>(dsnu >> 8);
                bytes[CR::PrnuOffset + 2 * k] = static_cast<uint8_t>(prnu);
                bytes[CR::PrnuOffset + 2 * k + 1] = static_cast<uint8_t>(prnu >> 8);
            }
            registers.PokeMemory(working, bytes);
            // Initialising also moves the black level, through its control register, to the
            // configured value.
            SimCalMoveBlackLevel(registers, state->blackLevelAfterInit);
        }
        // Reset is checked after Initialise, so a write carrying both bits ends with a zeroed bank
        // and a black level of 0.
        if ((written & CR::Reset) != 0) {
            ++state->reset;
            registers.PokeMemory(working, std::vector<uint8_t>(CR::BankBytes, 0));
            SimCalMoveBlackLevel(registers, 0);
        }
        // Erase clears only the flash bank, which holds the selected channel; the other channels
        // keep their bytes in the State.
        if ((written & CR::Erase) != 0)
            registers.PokeMemory(flash, std::vector<uint8_t>(CR::BankBytes, 0));
    };
    space_.Define(block_ + CR::Command, std::move(command));

    if (config.hasList) {
        area.AddList(CR::List);
        space_.DefineMemory(working, CR::BankBytes);
        space_.DefineMemory(flash, CR::BankBytes);
        space_.Define(BankAddress(CR::HandshakeBank), {0});
        // Bank 4 shows the selected channel: a selection puts the bank's
        // bytes back into their channel and brings the new one's.
        space_.AddWriteHook(CR::StatusWord, [weak, flash](RegisterSpace& registers, uint32_t written) {
            const std::shared_ptr<State> state = weak.lock();
            // Only writes whose set bits all lie in bits 12 to 15 switch channels. For example,
            // 0x3000 selects channel 3.
            if (!state || (written & ~kSimCalChannelMask) != 0)
                return;
            const uint32_t next = (written & kSimCalChannelMask) >> 12;
            // The bank is saved into the outgoing channel before the new one is loaded, so edits
            // made in bank 4 survive a switch.
            state->channels[state->selected] = registers.PeekMemory(flash, CR::BankBytes);
            registers.PokeMemory(flash, state->channels[next]);
            state->selected = next;
        });
    }

    if (config.headFeatures) {
        if (space_.IsDefined(CameraRegister::CapabilityInquiry))
            space_.Poke(CameraRegister::CapabilityInquiry,
                        space_.Peek(CameraRegister::CapabilityInquiry) | kSimCalHeadFeaturesPresent);
        else
            space_.Define(CameraRegister::CapabilityInquiry, {kSimCalHeadFeaturesPresent, RegisterAccess::ReadOnly});
        // Bits already present in the head-features word are kept.
        uint32_t headFeatures = space_.IsDefined(CR::HeadFeatures) ? space_.Peek(CR::HeadFeatures) : 0;
        headFeatures |= config.reportsSensorSize ? CR::SensorSizeReported : 0;
        headFeatures |= config.sensorName ? CR::SensorNameReported : 0;
        space_.Define(CR::HeadFeatures, {headFeatures, RegisterAccess::ReadOnly});
    }
    if (config.reportsSensorSize) {
        // One register for two readers: its low half is also the line grouping.
        const uint32_t size = static_cast<uint32_t>(config.sensorWidth) << 16 | config.sensorLines;
        // Example: width 2048 and 16 lines give 0x08000010. An existing nonzero value whose low
        // half differs from sensorLines is rejected, because that half is also the line grouping.
        if (space_.IsDefined(CR::SensorSize) && space_.Peek(CR::SensorSize) != 0 &&
            (space_.Peek(CR::SensorSize) & 0xFFFFu) != config.sensorLines)
            throw ArgumentException(L"sensorLines", L"The line grouping of 0xF0F00F80 differs.");
        space_.Define(CR::SensorSize, {size, RegisterAccess::ReadOnly});
    }
    if (config.sensorName) {
        std::vector<uint8_t> name(CR::SensorNameBytes, 0);
        // Names longer than SensorNameBytes are cut short, and shorter ones stay zero padded.
        std::copy_n(config.sensorName->begin(), std::min<size_t>(config.sensorName->size(), CR::SensorNameBytes),
                    name.begin());
        space_.DefineMemory(CR::SensorName, CR::SensorNameBytes, RegisterAccess::ReadOnly);
        space_.PokeMemory(CR::SensorName, name);
    }
}

uint32_t CalibrationModel::BankAddress(uint32_t bank, uint32_t offset) const noexcept
{
    // The bank goes in bits 20 to 23 and the offset in the low 16 bits, added to the list base.
    // Bank 4 at offset 0x10 gives listBase_ + 0x400010. Higher bits of either argument are
    // dropped.
    return listBase_ + ((bank & 15u) << 20 | (offset & 0xFFFFu));
}

std::vector<uint8_t> CalibrationModel::GetWorking(uint32_t offset, uint32_t size) const
{
    return space_.PeekMemory(BankAddress(CR::WorkingBank, offset), size);
}

void CalibrationModel::SetWorking(uint32_t offset, const std::vector<uint8_t>& bytes)
{
    space_.PokeMemory(BankAddress(CR::WorkingBank, offset), bytes);
}

std::vector<uint8_t> CalibrationModel::GetFlashChannel(uint32_t channel) const
{
    std::vector<uint8_t> bytes;
    space_.Exclusive([&] {
        // The selected channel is read from the bank, because its State entry is stale. Other
        // channels come from the State, and at throws std::out_of_range for a number past the
        // array.
        bytes = channel == state_->selected ? space_.PeekMemory(BankAddress(CR::FlashBank), CR::BankBytes)
                                            : state_->channels.at(channel);
    });
    return bytes;
}

uint32_t CalibrationModel::GetSelectedChannel() const
{
    uint32_t selected = 0;
    // These reads go through Exclusive because the hooks change the same fields under that lock.
    space_.Exclusive([&] { selected = state_->selected; });
    return selected;
}

uint32_t CalibrationModel::GetInitialiseCount() const
{
    uint32_t count = 0;
    space_.Exclusive([&] { count = state_->initialised; });
    return count;
}

uint32_t CalibrationModel::GetResetCount() const
{
    uint32_t count = 0;
    space_.Exclusive([&] { count = state_->reset; });
    return count;
}

} // namespace CVynUSB3::Sim
