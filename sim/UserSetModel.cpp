/*
 * Lets tests keep user sets the way a camera does, in up to 16 slots. Setting owners register
 * getter and setter pairs, and each slot stores one value per pair in the order they were added.
 * The constructor advertises the feature in the capability register and hooks the command
 * register, so every host write there runs OnCommand under the space's lock. TakePowerOnSettings
 * must come after the last Add, because a load of an empty slot falls back to that snapshot.
 */
#include "sim/UserSetModel.h"

#include "sim/DeviceRegisters.h"
#include "sim/RegisterSpace.h"

namespace CVynUSB3::Sim {

namespace {

constexpr uint32_t kUserSetsPresentBit = 1u << 5;
constexpr uint32_t kUserSetEraseBit = 1u << 9;

} // namespace

UserSetModel::UserSetModel(RegisterSpace& space, DeviceRegisters& device, const SimUserSets& config)
    : space_(space), device_(device), state_(std::make_shared<State>())
{
    state_->busyReads = config.busyReadsAfterLoad;
    state_->busyTime = config.busyTimeAfterLoad;
    // With erase offered this ORs 0x20 | 0x200 = 0x220 into the capability word, keeping whatever
    // bits other models set there.
    const uint32_t bits = kUserSetsPresentBit | (config.eraseSupported ? kUserSetEraseBit : 0);
    space_.Poke(CameraRegister::CapabilityInquiry, space_.Peek(CameraRegister::CapabilityInquiry) | bits);
    space_.AddWriteHook(CameraRegister::Initialize, [this](RegisterSpace&, uint32_t written) { OnCommand(written); });
}

void UserSetModel::AddRegister(uint32_t address)
{
    RegisterSpace* space = &space_;
    AddValue([space, address] { return space->Peek(address); },
             [space, address](uint32_t value) { space->Poke(address, value); });
}

void UserSetModel::AddValue(Getter get, Setter set)
{
    std::lock_guard lock(state_->mutex);
    state_->entries.push_back({std::move(get), std::move(set)});
}

void UserSetModel::TakePowerOnSettings()
{
    // Takes the space's lock first and then the mutex, the same order OnCommand sees as a write
    // hook, so the two cannot deadlock.
    space_.Exclusive([this] {
        std::lock_guard lock(state_->mutex);
        state_->powerOn = Capture(*state_);
    });
}

size_t UserSetModel::GetValueCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

bool UserSetModel::IsSlotFilled(uint32_t index) const
{
    std::lock_guard lock(state_->mutex);
    // An index of 16 or more answers false rather than reading past the array.
    return index < kSlotCount && state_->slots[index].has_value();
}

uint32_t UserSetModel::GetSaves() const
{
    std::lock_guard lock(state_->mutex);
    return state_->saves;
}

uint32_t UserSetModel::GetLoads() const
{
    std::lock_guard lock(state_->mutex);
    return state_->loads;
}

uint32_t UserSetModel::GetErases() const
{
    std::lock_guard lock(state_->mutex);
    return state_->erases;
}

void UserSetModel::SetBusyAfterLoad(uint32_t reads, std::chrono::milliseconds time)
{
    std::lock_guard lock(state_->mutex);
    state_->busyReads = reads;
    state_->busyTime = time;
}

std::vector<uint32_t> UserSetModel::Capture(const State& state)
{
    std::vector<uint32_t> values;
    values.reserve(state.entries.size());
    for (const Entry& entry : state.entries)
        values.push_back(entry.get());
    return values;
}

void UserSetModel::Apply(const State& state, const std::vector<uint32_t>& values)
{
    // Stops at the shorter of the two. A snapshot taken before later Adds restores only the values
    // that existed when it was captured.
    for (size_t i = 0; i < state.entries.size() && i < values.size(); ++i)
        state.entries[i].set(values[i]);
}

// Under the space's lock (a write hook of 0xF0F00000).
void UserSetModel::OnCommand(uint32_t written)
{
    // Written 0x40003000 gives index 3 and a load. When several command bits are set, save wins
    // over load, and load wins over erase.
    const uint32_t index = (written >> 12) & 15u;
    std::lock_guard lock(state_->mutex);
    if ((written & kSaveCommand) != 0) {
        state_->slots[index] = Capture(*state_);
        ++state_->saves;
    } else if ((written & kLoadCommand) != 0) {
        // If TakePowerOnSettings was never called, powerOn is empty and this writes nothing.
        Apply(*state_, state_->slots[index] ? *state_->slots[index] : state_->powerOn);
        ++state_->loads;
        // The busy figures are read at the time of each load, so SetBusyAfterLoad affects only
        // loads that come after it.
        device_.StartInitialising(state_->busyReads, state_->busyTime);
    } else if ((written & kEraseCommand) != 0) {
        state_->slots[index].reset();
        ++state_->erases;
    }
}

} // namespace CVynUSB3::Sim
