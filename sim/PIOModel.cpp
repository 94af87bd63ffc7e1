/*
 * Defines the digital-I/O registers in a RegisterSpace and keeps their live values in one shared
 * State that every hook lambda captures, so the state lives as long as any hook holding it. The
 * constructor checks the ports and wires, merges its capability bits, then defines the port count,
 * the area offset, a block per port and the shared words. Host writes to a port's configuration or
 * debounce apply at once, or in strict mode wait for that port's bit in the commit word.
 * Configuration writes, commits and output writes re-drive the wires, which can latch edges on the
 * inputs they reach. The test-side calls reach the same state through the space's Exclusive.
 */
#include "sim/PIOModel.h"

#include "core/Exception.h"
#include "sim/RegisterPages.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

namespace PR = PIORegister;

namespace {

constexpr uint32_t kCapabilityInquiry = 0xF0F00408;

// Only this bit of the configuration in effect decides whether a port drives its wires.
constexpr uint32_t kOutput = 1u << 31; // of a port's configuration

uint32_t PortBit(uint32_t port) noexcept
{
    // Port 0 is the word's top bit: port 0 gives 0x80000000, port 31 gives 0x1. Callers keep port
    // below 32.
    return 0x80000000u >> port;
}

} // namespace

// Guarded by the register space's lock: every hook runs under it, and the
// model's own calls go through Exclusive.
struct PIOModel::State {
    struct Port {
        uint32_t configuration = 0;
        uint16_t debounce = 0;
        uint16_t maxDebounce = 0;
        // Empty means no write since the last commit, so a commit leaves the value in effect as it
        // is.
        std::optional<uint32_t> pendingConfiguration;
        std::optional<uint16_t> pendingDebounce;
    };
    bool strict = true;
    std::vector<Port> ports;
    // Used three ways: as the write mask of the output levels, as the visible ports in strict
    // mode, and as the ports whose edge latches a read clears.
    uint32_t select = 0;
    // Like select, these words keep port n at bit 31 − n.
    uint32_t inputs = 0;
    uint32_t rising = 0;
    uint32_t falling = 0;
    uint32_t outputs = 0;
    uint32_t commits = 0;

    std::vector<SimPIOWire> wires;

    // Outside strict mode every port shows, though an edge read still clears only the selected
    // ports' latches.
    uint32_t Visible() const noexcept { return strict ? select : 0xFFFFFFFFu; }
    // A new input level; a change latches its edge.
    void Drive(uint32_t port, bool high) noexcept
    {
        const uint32_t bit = PortBit(port);
        // An unchanged level latches nothing: driving a high input high again is a no-op.
        if (((inputs & bit) != 0) == high)
            return;
        inputs ^= bit;
        (high ? rising : falling) |= bit;
    }
    // Each wire from an output carries the level it drives.
    void DriveWires() noexcept
    {
        for (const SimPIOWire& wire : wires) {
            // A wire whose source is not an output drives nothing; its target keeps its last
            // level.
            if (wire.from < ports.size() && (ports[wire.from].configuration & kOutput) != 0)
                Drive(wire.to, (outputs & PortBit(wire.from)) != 0);
        }
    }
    // The bits of an edge word the host sees; the selected ports' latches
    // are answered and cleared, so the next edge of a port is a new one.
    uint32_t ReadEdges(uint32_t& edges) noexcept
    {
        // The answer is taken before the clear, so the read still reports the edges it clears.
        const uint32_t shown = edges & Visible();
        edges &= ~select;
        return shown;
    }
};

PIOModel::PIOModel(RegisterSpace& space, const SimPIO& config, RegisterPages* pages)
    : space_(space), area_((config.areaOffset | 0xFC3C0000u) * 4u), state_(std::make_shared<State>())
{
    // A port must have a bit of its own in the 32-bit words.
    if (config.ports.size() > 32)
        throw ArgumentOutOfRangeException(L"ports");
    state_->strict = config.strict;
    for (const SimPIOWire& wire : config.wires) {
        // Checking both ends here keeps DriveWires from indexing past the ports.
        if (wire.from >= config.ports.size() || wire.to >= config.ports.size())
            throw ArgumentOutOfRangeException(L"wires");
    }
    state_->wires = config.wires;
    uint32_t capabilityBits = PR::HasPorts | (config.hasGlobalInfo ? PR::HasGlobalInfo : 0u);
    // The inquiry word may already be defined, so the bits are ORed into its current value instead
    // of defining it again.
    if (space_.IsDefined(kCapabilityInquiry))
        space_.Poke(kCapabilityInquiry, space_.Peek(kCapabilityInquiry) | capabilityBits);
    else
        space_.Define(kCapabilityInquiry, {capabilityBits, RegisterAccess::ReadOnly});
    uint32_t countWord = config.portCountWord;
    // Example: 3 ports give 0xE0000000.
    if (config.portCountFromPorts) {
        countWord = 0;
        for (uint32_t n = 0; n < config.ports.size(); ++n)
            countWord |= PortBit(n);
    }
    space_.Define(PR::PortCount, {countWord, RegisterAccess::ReadOnly});
    space_.Define(PR::AreaOffset, {config.areaOffset, RegisterAccess::ReadOnly});

    // A copy of the shared pointer for the lambdas, which must not depend on this object.
    std::shared_ptr<State> state = state_;
    for (uint32_t n = 0; n < config.ports.size(); ++n) {
        const SimPIOPort& port = config.ports[n];
        state->ports.push_back({port.configuration, port.debounce, port.maxDebounce, {}, {}});
        const uint32_t block = GetBlockAddress(n);
        space_.Define(block + PR::Capabilities, {port.capabilities, RegisterAccess::ReadOnly});
        RegisterDefinition configuration(port.configuration);
        configuration.onWrite = [state, n](RegisterSpace&, uint32_t written) {
            // In strict mode a second write before the commit replaces the first.
            if (state->strict)
                state->ports[n].pendingConfiguration = written;
            else
                state->ports[n].configuration = written;
            // Runs even for a held write; DriveWires reads the configuration in effect, so a held
            // change to output drives nothing until its commit.
            state->DriveWires();
        };
        // Reads show the configuration in effect, never the one held.
        configuration.onRead = [state, n](RegisterSpace&, uint32_t) { return state->ports[n].configuration; };
        space_.Define(block + PR::Configuration, configuration);
        RegisterDefinition debounce(0);
        debounce.onWrite = [state, n](RegisterSpace&, uint32_t written) {
            // Only the low 16 bits are kept; a read's upper half is the port's maximum.
            const auto value = static_cast<uint16_t>(written & 0xFFFFu);
            if (state->strict)
                state->ports[n].pendingDebounce = value;
            else
                state->ports[n].debounce = value;
        };
        debounce.onRead = [state, n](RegisterSpace&, uint32_t) {
            // Example: maximum 0x0100 and debounce 0x0020 read as 0x01000020.
            return uint32_t{state->ports[n].maxDebounce} << 16 | state->ports[n].debounce;
        };
        space_.Define(block + PR::Debounce, debounce);
        // The sequencer's page banks get and set the configuration in effect directly, past any
        // held write.
        if (pages != nullptr && (port.capabilities & PR::Sequenced) != 0)
            pages->AddValue(
                block + PR::Configuration, [state, n] { return state->ports[n].configuration; },
                [state, n](uint32_t value) { state->ports[n].configuration = value; });
    }

    RegisterDefinition commit(0, RegisterAccess::WriteOnly);
    commit.onWrite = [state](RegisterSpace&, uint32_t written) {
        // Every commit write counts, even one that selects no port.
        ++state->commits;
        for (uint32_t n = 0; n < state->ports.size(); ++n) {
            State::Port& port = state->ports[n];
            if ((written & PortBit(n)) == 0)
                continue;
            if (port.pendingConfiguration)
                port.configuration = *port.pendingConfiguration;
            if (port.pendingDebounce)
                port.debounce = std::min(*port.pendingDebounce, port.maxDebounce);
            // Both are cleared so a later commit without new writes changes nothing.
            port.pendingConfiguration.reset();
            port.pendingDebounce.reset();
        }
        // Ports just made outputs now drive their wires.
        state->DriveWires();
    };
    space_.Define(area_ + PR::Commit, commit);
    RegisterDefinition select(0, RegisterAccess::WriteOnly);
    select.onWrite = [state](RegisterSpace&, uint32_t written) { state->select = written; };
    space_.Define(area_ + PR::Select, select);
    RegisterDefinition falling(0, RegisterAccess::ReadOnly);
    // Each edge word goes through ReadEdges, so reading it clears the selected ports' latches.
    falling.onRead = [state](RegisterSpace&, uint32_t) { return state->ReadEdges(state->falling); };
    space_.Define(area_ + PR::FallingEdges, falling);
    RegisterDefinition rising(0, RegisterAccess::ReadOnly);
    rising.onRead = [state](RegisterSpace&, uint32_t) { return state->ReadEdges(state->rising); };
    space_.Define(area_ + PR::RisingEdges, rising);
    RegisterDefinition levels(0, RegisterAccess::ReadOnly);
    // Levels are never latched, so reading them clears nothing.
    levels.onRead = [state](RegisterSpace&, uint32_t) { return state->inputs & state->Visible(); };
    space_.Define(area_ + PR::InputLevels, levels);
    RegisterDefinition outputs(0);
    outputs.onWrite = [state](RegisterSpace&, uint32_t written) {
        // Example: outputs 0xF0000000, select 0x40000000 and a written 0 give 0xB0000000.
        state->outputs = (state->outputs & ~state->select) | (written & state->select);
        state->DriveWires();
    };
    // Reads show every port's output bit, whatever the select word.
    outputs.onRead = [state](RegisterSpace&, uint32_t) { return state->outputs; };
    space_.Define(area_ + PR::OutputLevels, outputs);
    space_.Define(area_ + PR::GlobalInfo, {config.globalInfo, RegisterAccess::ReadOnly});
    space_.Define(area_ + PR::GlobalControl, {config.globalControl});
}

void PIOModel::DriveInput(uint32_t port, bool high)
{
    // Any of the 32 bits is accepted, including bits beyond the configured ports.
    if (port >= 32)
        throw ArgumentOutOfRangeException(L"port");
    // Under Exclusive so the change cannot interleave with a register hook.
    space_.Exclusive([this, port, high] { state_->Drive(port, high); });
}

uint32_t PIOModel::GetConfiguration(uint32_t port) const
{
    uint32_t value = 0;
    // at checks the port index against the configured ports.
    space_.Exclusive([this, port, &value] { value = state_->ports.at(port).configuration; });
    return value;
}

uint32_t PIOModel::GetOutputLevels() const
{
    uint32_t value = 0;
    space_.Exclusive([this, &value] { value = state_->outputs; });
    return value;
}

uint16_t PIOModel::GetInputStatus() const
{
    uint32_t inputs = 0;
    space_.Exclusive([this, &inputs] { inputs = state_->inputs; });
    uint16_t status = 0;
    // Reverses the bit order: port 0's bit 31 becomes status bit 0, so inputs 0xC0000000 give
    // 0x0003.
    for (uint32_t port = 0; port < 16; ++port)
        if ((inputs & PortBit(port)) != 0)
            status |= static_cast<uint16_t>(1u << port);
    return status;
}

uint32_t PIOModel::GetCommits() const
{
    uint32_t value = 0;
    space_.Exclusive([this, &value] { value = state_->commits; });
    return value;
}

} // namespace CVynUSB3::Sim
