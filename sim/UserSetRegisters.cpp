/*
 * Registers with the user-set model each setting of a simulated camera that the given models
 * expose: feature words, video mode state, custom peripheral blocks, trigger words and I/O port
 * words. The order of the Add calls fixes each value's position in every slot snapshot. Each
 * address passes through AddStoredRegister, which skips addresses that are undefined or whose read
 * throws. The power-on snapshot is taken last, once everything is registered.
 */
#include "sim/UserSetRegisters.h"

#include "sim/FeatureRegisterModel.h"
#include "sim/ModeBlockModel.h"
#include "sim/PIOModel.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/SimFeature.h"
#include "sim/TriggerModel.h"
#include "sim/UserSetModel.h"
#include "sim/VideoRegisterMap.h"

namespace CVynUSB3::Sim {

namespace {

constexpr uint32_t kUserSetSequencerPeripheral = 8;
constexpr uint32_t kUserSetSerialPortPeripheral = 11;
// Mode block quadlets at offsets 0x00 to 0x78 are kept. The command word at 0x7C and everything
// after it are not.
constexpr uint32_t kUserSetModeCommandOffset = 0x7C;

// A register or memory quadlet that stores a value (a FIFO window does not).
void AddStoredRegister(UserSetModel& sets, RegisterSpace& space, uint32_t address)
{
    if (!space.IsDefined(address))
        return;
    // A read that throws marks a register with no stored value, so leaving it out keeps Capture
    // from throwing on every save.
    try {
        space.Peek(address);
    } catch (...) {
        return;
    }
    sets.AddRegister(address);
}

void AddUserSetFeatures(UserSetModel& sets, FeatureRegisterModel& features)
{
    FeatureRegisterModel* model = &features;
    // Feature indices 0 to 63. Absent features add nothing, so a feature's values sit at positions
    // that depend on which features come before it.
    for (uint8_t index = 0; index < 64; ++index) {
        if (!features.HasFeature(index))
            continue;
        sets.AddValue([model, index] { return model->GetControl(index); },
                      [model, index](uint32_t word) { model->SetControl(index, word); });
        if (features.GetFeature(index).HasAbsoluteBlock())
            sets.AddValue([model, index] { return model->GetAbsoluteValue(index); },
                          [model, index](uint32_t raw) { model->SetAbsoluteValue(index, raw); });
    }
}

void AddUserSetVideo(UserSetModel& sets, RegisterSpace& space, VideoRegisterMap& video)
{
    AddStoredRegister(sets, space, VideoRegister::CurrentFormat);
    AddStoredRegister(sets, space, VideoRegister::CurrentMode);
    // Mode numbers 0 to 7. A mode with no block is skipped.
    for (uint8_t mode = 0; mode < 8; ++mode)
        if (ModeBlockModel* block = video.GetModeBlock(mode))
            for (uint32_t offset = 0; offset < kUserSetModeCommandOffset; offset += 4)
                AddStoredRegister(sets, space, block->AddressOf(offset));
}

void AddUserSetPeripherals(UserSetModel& sets, RegisterSpace& space, PeripheralAreaModel& peripherals)
{
    // Read once, so only peripherals present now are kept. Peripherals 8 and 11 are never kept,
    // even when present.
    const uint32_t presence = space.Peek(PeripheralRegister::PeripheralPresence);
    for (uint32_t index = 0; index < 32; ++index) {
        if ((presence & PeripheralRegister::PresenceBit(index)) == 0 || index == kUserSetSequencerPeripheral ||
            index == kUserSetSerialPortPeripheral)
            continue;
        const uint32_t block = peripherals.GetBlockAddress(index);
        for (uint32_t offset = 0; offset < PeripheralRegister::BlockSize; offset += 4)
            AddStoredRegister(sets, space, block + offset);
    }
}

void AddUserSetTriggers(UserSetModel& sets, RegisterSpace& space, TriggerModel& triggers)
{
    for (uint32_t index = 0; index < 32; ++index) {
        const uint32_t block = triggers.GetBlockAddress(index);
        // Trigger indices with no control register are skipped and the loop goes on, so gaps
        // between trigger blocks are allowed.
        if (!space.IsDefined(block + TriggerRegister::Control))
            continue;
        for (uint32_t offset : {TriggerRegister::Control, TriggerRegister::Delay, TriggerRegister::EncoderInterval,
                                TriggerRegister::EncoderDelay})
            AddStoredRegister(sets, space, block + offset);
    }
}

void AddUserSetPorts(UserSetModel& sets, RegisterSpace& space, PIOModel& pio)
{
    for (uint32_t port = 0; port < 32; ++port) {
        const uint32_t block = pio.GetBlockAddress(port);
        // Unlike the triggers, the first port with no configuration register ends the loop, so any
        // port after a gap is never kept.
        if (!space.IsDefined(block + PIORegister::Configuration))
            break;
        AddStoredRegister(sets, space, block + PIORegister::Configuration);
        AddStoredRegister(sets, space, block + PIORegister::Debounce);
    }
    AddStoredRegister(sets, space, pio.GetAreaAddress() + PIORegister::OutputLevels);
    AddStoredRegister(sets, space, pio.GetAreaAddress() + PIORegister::GlobalControl);
}

} // namespace

void AddUserSetRegisters(UserSetModel& sets, RegisterSpace& space, FeatureRegisterModel* features,
                         VideoRegisterMap* video, PeripheralAreaModel* peripherals, TriggerModel* triggers,
                         PIOModel* pio)
{
    if (features != nullptr)
        AddUserSetFeatures(sets, *features);
    if (video != nullptr)
        AddUserSetVideo(sets, space, *video);
    if (peripherals != nullptr)
        AddUserSetPeripherals(sets, space, *peripherals);
    if (triggers != nullptr)
        AddUserSetTriggers(sets, space, *triggers);
    if (pio != nullptr)
        AddUserSetPorts(sets, space, *pio);
    // Runs after every Add, so the power-on snapshot covers the full list of values.
    sets.TakePowerOnSettings();
}

} // namespace CVynUSB3::Sim
