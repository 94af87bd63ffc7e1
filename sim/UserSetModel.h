#pragma once

#include "sim/UserSetConfig.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

class DeviceRegisters;
class RegisterSpace;

// The camera side of the user sets: 16 slots in flash, each a snapshot of
// the registers that hold settings (the camera's owners name them with
// AddValue and AddRegister). Commands arrive on 0xF0F00000 with the index in
// bits 15..12: 0x20000000 saves the settings into the slot, 0x40000000
// loads the slot (an empty one loads the power-on settings) and keeps the
// camera busy (bit 31) for a while, 0x04000000 empties the slot. Status
// registers and list data are never part of a set.
//
// Bit 5 of 0xF0F00408 (user sets present), and bit 9 when erase is
// offered, are set by the constructor; the highest index (bits 19..16 of
// 0xF0F00000) is the camera model's.
class UserSetModel {
public:
    using Getter = std::function<uint32_t()>;
    using Setter = std::function<void(uint32_t)>;

    static constexpr uint32_t kSlotCount = 16;
    static constexpr uint32_t kSaveCommand = 0x20000000;
    static constexpr uint32_t kLoadCommand = 0x40000000;
    static constexpr uint32_t kEraseCommand = 0x04000000;

    UserSetModel(RegisterSpace& space, DeviceRegisters& device, const SimUserSets& config);
    UserSetModel(const UserSetModel&) = delete;
    UserSetModel& operator=(const UserSetModel&) = delete;

    // A plain register of the space, kept as stored.
    void AddRegister(uint32_t address);
    // A value kept by a model, read and set through it.
    void AddValue(Getter get, Setter set);
    // After the last Add: the settings now in effect become the power-on
    // settings an empty slot loads.
    void TakePowerOnSettings();

    size_t GetValueCount() const;
    bool IsSlotFilled(uint32_t index) const;
    // Commands of each kind the camera carried out.
    uint32_t GetSaves() const;
    uint32_t GetLoads() const;
    uint32_t GetErases() const;
    // The busy time of the next loads (a test's stuck camera).
    void SetBusyAfterLoad(uint32_t reads, std::chrono::milliseconds time);

private:
    struct Entry {
        Getter get;
        Setter set;
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<Entry> entries;
        std::array<std::optional<std::vector<uint32_t>>, kSlotCount> slots;
        std::vector<uint32_t> powerOn;
        uint32_t saves = 0, loads = 0, erases = 0;
        uint32_t busyReads = 0;
        std::chrono::milliseconds busyTime{0};
    };

    static std::vector<uint32_t> Capture(const State& state);
    static void Apply(const State& state, const std::vector<uint32_t>& values);
    void OnCommand(uint32_t written);

    RegisterSpace& space_;
    DeviceRegisters& device_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
