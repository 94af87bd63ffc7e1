#pragma once

#include "sim/RegisterSpace.h"
#include "sim/SimPIO.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

class RegisterPages;

namespace PIORegister {
inline constexpr uint32_t HasPorts = 1u << 1;       // of 0xF0F00408
inline constexpr uint32_t HasGlobalInfo = 1u << 11; // of 0xF0F00408
inline constexpr uint32_t PortCount = 0xF0F00414;
inline constexpr uint32_t AreaOffset = 0xF0F00484;
inline constexpr uint32_t BlockStride = 32;
inline constexpr uint32_t Capabilities = 0;
inline constexpr uint32_t Configuration = 4;
inline constexpr uint32_t Debounce = 8;
inline constexpr uint32_t Commit = 0x400;
inline constexpr uint32_t Select = 0x404;
inline constexpr uint32_t FallingEdges = 0x40C;
inline constexpr uint32_t RisingEdges = 0x410;
inline constexpr uint32_t InputLevels = 0x414;
inline constexpr uint32_t OutputLevels = 0x41C;
inline constexpr uint32_t GlobalInfo = 0x420;
inline constexpr uint32_t GlobalControl = 0x424;
inline constexpr uint32_t Sequenced = 1u << 20; // of a port's capabilities
} // namespace PIORegister

// The camera side of the digital I/O: bits 1 and 11 of 0xF0F00408, the port
// count 0xF0F00414, the area offset 0xF0F00484, a 32-byte block per port
// and the words shared by all ports at area + 0x400.
//
// The select word (+0x404) is the write mask of the output levels (+0x41C):
// a write changes only the selected ports' bits. In strict mode the input
// levels and edges of unselected ports read 0, and a port's configuration
// and debounce writes wait for its bit in the commit word (+0x400). Input
// levels are driven by a test, or by a wire from another port while that
// port is an output (SimPIO::wires); each change latches a rising or
// falling edge for the port until a read of that edge word while the port
// is selected answers it and clears it. With a sequencer, the
// configuration of every port whose capabilities set bit 20 has a bank per
// page.
class PIOModel {
public:
    PIOModel(RegisterSpace& space, const SimPIO& config, RegisterPages* pages);
    PIOModel(const PIOModel&) = delete;
    PIOModel& operator=(const PIOModel&) = delete;

    uint32_t GetAreaAddress() const noexcept { return area_; }
    uint32_t GetBlockAddress(uint32_t port) const noexcept { return area_ + PIORegister::BlockStride * port; }
    // A test drives port's input line (all start low).
    void DriveInput(uint32_t port, bool high);
    // The configuration the camera applies now, and the output levels.
    uint32_t GetConfiguration(uint32_t port) const;
    uint32_t GetOutputLevels() const;
    // The input levels of ports 0 to 15 as the chunk data's input status
    // has them: bit i is port i's level, whatever the select word.
    uint16_t GetInputStatus() const;
    // Commit-word writes the camera took.
    uint32_t GetCommits() const;

private:
    struct State;

    RegisterSpace& space_;
    const uint32_t area_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
