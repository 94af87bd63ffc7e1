/*
 * Models the user lookup-table peripheral. The selected table lives in the stored bank as plain
 * memory, and the other tables wait in State::tables; a control write that changes the selection
 * swaps them. Each channel has a pointer register and a port stream that together fill a working
 * table. GetTable and GetWorkingTable decode raw bytes into per-channel values.
 */
#include "sim/UserLutModel.h"

#include "sim/PeripheralAreaModel.h"

#include <algorithm>
#include <map>

namespace CVynUSB3::Sim {

namespace ULR = UserLutRegister;

// Not in an anonymous namespace: the model's state holds one.
struct SimLutGeometry {
    uint32_t length = 0;
    uint32_t channels = 0;
    uint32_t bytesPerEntry = 0;
    uint32_t width = 0;

    // Info 0x01001210 gives length 256, channels 2 (the field holds channels minus 1), 2 bytes per
    // entry and width 16, so TableBytes is 1024.
    explicit SimLutGeometry(uint32_t info)
        : length(info >> 16), channels(((info >> 12) & 0xF) + 1), bytesPerEntry((info >> 8) & 0xF), width(info & 0xFF)
    {
    }
    uint32_t ChannelBytes() const noexcept { return length * bytesPerEntry; }
    uint32_t TableBytes() const noexcept { return channels * ChannelBytes(); }

    // Entries are top-aligned: the value is the entry shifted down.
    std::vector<uint32_t> Decode(const uint8_t* bytes) const
    {
        // An entry is assembled little-endian and then shifted right by its unused low bits.
        // Example: 2 bytes with width 12 give a shift of 4, so entry 0xABC0 decodes to 0xABC.
        const uint32_t shift = 8 * bytesPerEntry >= width ? 8 * bytesPerEntry - width : 0;
        std::vector<uint32_t> values(length);
        for (uint32_t i = 0; i < length; ++i) {
            uint64_t entry = 0;
            for (uint32_t b = 0; b < bytesPerEntry && b < 8; ++b)
                entry |= static_cast<uint64_t>(bytes[i * bytesPerEntry + b]) << (8 * b);
            values[i] = static_cast<uint32_t>(shift < 64 ? entry >> shift : 0);
        }
        return values;
    }
};

// Changed only under the register space's lock (its hooks and Exclusive).
struct UserLutModel::State {
    // Each working channel starts zero-filled, and its write position starts at 0.
    explicit State(uint32_t info) : geometry(info), working(geometry.channels), positions(geometry.channels, 0)
    {
        for (auto& channel : working)
            channel.assign(geometry.ChannelBytes(), 0);
    }

    SimLutGeometry geometry;
    uint32_t selected = 0;
    // The tables not shown in the stored window.
    std::map<uint32_t, std::vector<uint8_t>> tables;
    std::vector<std::vector<uint8_t>> working;
    std::vector<uint32_t> positions;

    // Bytes past the channel's end are dropped, but the position still advances, so only a pointer
    // write brings it back.
    void Fill(uint32_t channel, std::span<const uint8_t> bytes)
    {
        std::vector<uint8_t>& target = working[channel];
        for (uint8_t byte : bytes) {
            if (positions[channel] < target.size())
                target[positions[channel]] = byte;
            ++positions[channel];
        }
    }
    std::vector<std::vector<uint32_t>> Decode(const std::vector<uint8_t>& table) const
    {
        std::vector<std::vector<uint32_t>> channels;
        for (uint32_t c = 0; c < geometry.channels; ++c)
            channels.push_back(geometry.Decode(table.data() + c * geometry.ChannelBytes()));
        return channels;
    }
};

UserLutModel::UserLutModel(RegisterSpace& space, PeripheralAreaModel& area, SimUserLut config)
    : space_(space), block_(area.GetBlockAddress(ULR::PeripheralIndex)),
      stored_(area.GetListAddress(ULR::List, ULR::StoredBank, 0)),
      pointer_(area.GetListAddress(ULR::List, ULR::PointerBank, 0)),
      port_(area.GetListAddress(ULR::List, ULR::PortBank, 0)), state_(std::make_shared<State>(config.info))
{
    area.AddPeripheral(ULR::PeripheralIndex);
    area.AddList(ULR::List);
    state_->selected = config.control & ULR::SelectMask;
    // At least 4 bytes, so the stored window is never empty, even when the geometry gives 0.
    const uint32_t tableBytes = std::max<uint32_t>(state_->geometry.TableBytes(), 4);

    space_.Remove(block_);
    space_.Define(block_ + ULR::Info, {config.info, RegisterAccess::ReadOnly});
    // The capabilities are the camera's: a write changes the selection only,
    // and a new selection swaps the table shown in the stored window.
    const uint32_t fixed = config.control & ~ULR::SelectMask;
    const uint32_t controlAddress = block_ + ULR::Control;
    const uint32_t window = stored_;
    std::weak_ptr<State> weak = state_;
    RegisterDefinition control(config.control);
    control.onWrite = [weak, fixed, controlAddress, window, tableBytes](RegisterSpace& registers, uint32_t written) {
        // The control word is stored on every write, even when the selection is unchanged.
        const uint32_t selected = written & ULR::SelectMask;
        registers.Poke(controlAddress, fixed | selected);
        const std::shared_ptr<State> state = weak.lock();
        if (!state || selected == state->selected)
            return;
        // The window is saved to the old selection before the new table is loaded into it;
        // reversing the order would lose the old table. An index never stored loads as zeros. The
        // new table is then erased from the map because the window now holds it.
        state->tables[state->selected] = registers.PeekMemory(window, tableBytes);
        std::vector<uint8_t>& shown = state->tables[selected];
        shown.resize(tableBytes, 0);
        registers.PokeMemory(window, shown);
        state->tables.erase(selected);
        state->selected = selected;
    };
    space_.Define(controlAddress, std::move(control));
    space_.DefineMemory(stored_, tableBytes);

    for (uint32_t c = 0; c < state_->geometry.channels; ++c) {
        RegisterDefinition position(0);
        position.onWrite = [weak, c](RegisterSpace&, uint32_t written) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->positions[c] = written;
        };
        space_.Define(GetPointerAddress(c), std::move(position));
        space_.DefineStream(GetPortAddress(c), nullptr, [weak, c](std::span<const uint8_t> bytes) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->Fill(c, bytes);
        });
    }
}

uint32_t UserLutModel::GetSelected() const
{
    uint32_t selected = 0;
    space_.Exclusive([this, &selected] { selected = state_->selected; });
    return selected;
}

std::vector<std::vector<uint32_t>> UserLutModel::GetTable(uint32_t index) const
{
    std::vector<std::vector<uint32_t>> values;
    space_.Exclusive([this, index, &values] {
        std::vector<uint8_t> bytes;
        if (index == state_->selected)
            bytes = space_.PeekMemory(stored_, state_->geometry.TableBytes());
        else if (const auto found = state_->tables.find(index); found != state_->tables.end())
            bytes = found->second;
        // Pads the bytes, so an index never stored decodes as all zeros.
        bytes.resize(state_->geometry.TableBytes(), 0);
        values = state_->Decode(bytes);
    });
    return values;
}

std::vector<std::vector<uint32_t>> UserLutModel::GetWorkingTable() const
{
    std::vector<std::vector<uint32_t>> values;
    space_.Exclusive([this, &values] {
        std::vector<uint8_t> bytes;
        // Channels are joined in order, the layout Decode expects.
        for (const auto& channel : state_->working)
            bytes.insert(bytes.end(), channel.begin(), channel.end());
        values = state_->Decode(bytes);
    });
    return values;
}

} // namespace CVynUSB3::Sim
