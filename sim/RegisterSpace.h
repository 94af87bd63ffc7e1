#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace CVynUSB3::Sim {

// IEEE 1394 response codes that the camera answers with.
namespace ResponseCode {
inline constexpr uint8_t Complete = 0;
inline constexpr uint8_t ConflictError = 4;
inline constexpr uint8_t DataError = 5;
inline constexpr uint8_t TypeError = 6;
inline constexpr uint8_t AddressError = 7;
} // namespace ResponseCode

enum class RegisterAccess {
    ReadWrite,
    ReadOnly,  // writes are ignored
    WriteOnly, // reads answer 0
};

class RegisterSpace;

// Hooks run under the space's lock; they may use Peek and Poke (also on
// other registers) but must not wait for other threads.
using RegisterWriteHook = std::function<void(RegisterSpace& space, uint32_t written)>;
using RegisterReadHook = std::function<uint32_t(RegisterSpace& space, uint32_t stored)>;
// A FIFO window: every block (or quadlet) at its one address hands its bytes
// to the hooks whole, in the order of the transactions. Run under the
// space's lock like the register hooks.
using StreamReadHook = std::function<void(std::span<uint8_t> data)>;
using StreamWriteHook = std::function<void(std::span<const uint8_t> data)>;

struct RegisterDefinition {
    RegisterDefinition() = default;
    RegisterDefinition(uint32_t initial, RegisterAccess accessRule = RegisterAccess::ReadWrite)
        : value(initial), access(accessRule)
    {
    }

    uint32_t value = 0;
    RegisterAccess access = RegisterAccess::ReadWrite;
    // Command bits: a write hands them to the hooks but never stores them;
    // a read shows the stored value under them (0 for a plain pulse bit,
    // status bits for a register whose writes are all commands).
    uint32_t selfClearingBits = 0;
    // Called after a write was stored.
    RegisterWriteHook onWrite;
    // What a read answers, computed from the stored value.
    RegisterReadHook onRead;
};

// The camera's register space, shared by all its USB ports: 32-bit
// registers at quadlet addresses and byte-addressed memory areas, both
// little-endian, each quadlet of a block as its register. An address that is
// neither answers the address error (rcode 7). Thread-safe; each transaction
// is atomic.
class RegisterSpace {
public:
    RegisterSpace() = default;
    RegisterSpace(const RegisterSpace&) = delete;
    RegisterSpace& operator=(const RegisterSpace&) = delete;

    // Defines (or redefines) the register at a quadlet address.
    void Define(uint32_t address, RegisterDefinition definition);
    // A register whose written value waits until a write to commandAddress
    // sets any of commandBits; reads answer the value last applied.
    void DefineShadowed(uint32_t address, uint32_t value, uint32_t commandAddress, uint32_t commandBits);
    // A byte area [base, base + size); blocks inside it may start at any byte.
    void DefineMemory(uint32_t base, uint32_t size, RegisterAccess access = RegisterAccess::ReadWrite,
                      uint8_t fill = 0);
    // A FIFO window at a quadlet address; transactions of any length at
    // exactly this address go to the hooks (a null read hook answers zeros).
    void DefineStream(uint32_t address, StreamReadHook read, StreamWriteHook write);
    // One more hook called after every write of a defined register, or of
    // a quadlet inside a memory area (called with the quadlet's new value
    // after any write that touches one of its bytes).
    void AddWriteHook(uint32_t address, RegisterWriteHook hook);
    void Remove(uint32_t address);
    bool IsDefined(uint32_t address) const;
    // Every transaction that touches the address answers this rcode and
    // changes nothing; 0 removes it.
    void SetErrorCode(uint32_t address, uint8_t rcode);

    // The stored value, without hooks, access rules or error codes; raises
    // InvalidOperationException for an address that is not defined.
    uint32_t Peek(uint32_t address) const;
    void Poke(uint32_t address, uint32_t value);
    // The value a shadowed register will take at its next command.
    uint32_t PeekPending(uint32_t address) const;
    std::vector<uint8_t> PeekMemory(uint32_t address, uint32_t size) const;
    void PokeMemory(uint32_t address, std::span<const uint8_t> bytes);
    // Runs `step` under the space's lock, as one transaction: no
    // transaction of a port comes between its Peeks and Pokes. For the
    // camera's own changes from another thread (a frame start); `step` may
    // not wait for other threads.
    void Exclusive(const std::function<void()>& step);

    // Transactions as the camera answers them; each returns the rcode.
    uint8_t ReadQuadlet(uint32_t address, uint32_t& value);
    uint8_t WriteQuadlet(uint32_t address, uint32_t value);
    uint8_t ReadBlock(uint32_t address, std::span<uint8_t> data);
    uint8_t WriteBlock(uint32_t address, std::span<const uint8_t> data);

private:
    struct Register {
        uint32_t value = 0;
        RegisterAccess access = RegisterAccess::ReadWrite;
        uint32_t selfClearingBits = 0;
        std::vector<RegisterWriteHook> onWrite;
        RegisterReadHook onRead;
        bool shadowed = false;
        uint32_t pending = 0;
    };
    struct Memory {
        std::vector<uint8_t> bytes;
        RegisterAccess access = RegisterAccess::ReadWrite;
        // Write hooks by the offset of their quadlet.
        std::multimap<uint32_t, RegisterWriteHook> quadletHooks;
    };
    struct Stream {
        StreamReadHook read;
        StreamWriteHook write;
    };
    struct Command {
        uint32_t bits;
        uint32_t shadow;
    };

    Register* FindRegister(uint32_t address);
    const Register* FindRegister(uint32_t address) const;
    std::pair<uint32_t, Memory*> FindMemory(uint32_t address, uint64_t size);
    std::pair<uint32_t, const Memory*> FindMemory(uint32_t address, uint64_t size) const;
    uint8_t CheckLocked(uint32_t address, uint64_t size) const;
    uint32_t ReadLocked(uint32_t address);
    void WriteLocked(uint32_t address, uint32_t value);
    void RunMemoryHooks(const Memory& memory, uint32_t offset, size_t size);

    mutable std::recursive_mutex mutex_;
    std::map<uint32_t, Register> registers_;
    std::map<uint32_t, Memory> memories_;
    std::map<uint32_t, Stream> streams_;
    std::map<uint32_t, uint8_t> errorCodes_;
    std::multimap<uint32_t, Command> commands_;
};

} // namespace CVynUSB3::Sim
