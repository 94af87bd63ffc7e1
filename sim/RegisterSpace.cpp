/*
 * Simulates a camera's address space with three kinds of entries, plus injected response codes per
 * quadlet. Quadlet registers carry access rules, read and write hooks, self-clearing bits and
 * shadow values; byte memories cover a range from their base; stream addresses are served by
 * callbacks. Host transactions check the whole range in CheckLocked, then take the stream, memory
 * or register path and return an rcode. Peek, Poke, PeekMemory and PokeMemory are the model's
 * side: they skip access rules, hooks and injected codes. One mutex guards all maps, and hooks run
 * under it.
 */
#include "sim/RegisterSpace.h"

#include "core/Exception.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace CVynUSB3::Sim {

namespace {

uint32_t LoadLittleEndian(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreLittleEndian(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void RequireQuadletAddress(uint32_t address)
{
    if (address % 4 != 0)
        throw InvalidOperationException(L"A register address must be a multiple of 4.");
}

} // namespace

void RegisterSpace::Define(uint32_t address, RegisterDefinition definition)
{
    RequireQuadletAddress(address);
    std::lock_guard lock(mutex_);
    Register& reg = registers_[address];
    // Redefining resets the entry, so earlier write hooks and the shadowed flag are dropped.
    reg = Register{};
    reg.value = definition.value;
    reg.access = definition.access;
    reg.selfClearingBits = definition.selfClearingBits;
    if (definition.onWrite)
        reg.onWrite.push_back(std::move(definition.onWrite));
    reg.onRead = std::move(definition.onRead);
}

void RegisterSpace::DefineShadowed(uint32_t address, uint32_t value, uint32_t commandAddress, uint32_t commandBits)
{
    Define(address, RegisterDefinition{value});
    std::lock_guard lock(mutex_);
    Register& reg = registers_[address];
    reg.shadowed = true;
    reg.pending = value;
    // A write to commandAddress with any of commandBits set copies pending into value (see
    // WriteLocked); each call adds another command.
    commands_.emplace(commandAddress, Command{commandBits, address});
}

void RegisterSpace::DefineMemory(uint32_t base, uint32_t size, RegisterAccess access, uint8_t fill)
{
    std::lock_guard lock(mutex_);
    // This replaces any memory at the same base, hooks included; no alignment is required.
    memories_[base] = Memory{std::vector<uint8_t>(size, fill), access, {}};
}

void RegisterSpace::DefineStream(uint32_t address, StreamReadHook read, StreamWriteHook write)
{
    RequireQuadletAddress(address);
    std::lock_guard lock(mutex_);
    streams_[address] = Stream{std::move(read), std::move(write)};
}

void RegisterSpace::AddWriteHook(uint32_t address, RegisterWriteHook hook)
{
    std::lock_guard lock(mutex_);
    // A register comes before a memory, and a memory hook is keyed by its offset from the memory's
    // base.
    if (Register* reg = FindRegister(address)) {
        reg->onWrite.push_back(std::move(hook));
        return;
    }
    auto [offset, memory] = FindMemory(address, 4);
    if (memory == nullptr || address % 4 != 0)
        throw InvalidOperationException(L"No simulated register at this address.");
    memory->quadletHooks.emplace(offset, std::move(hook));
}

void RegisterSpace::Remove(uint32_t address)
{
    std::lock_guard lock(mutex_);
    // Each map is erased only at this exact key, so a memory goes only by its base; injected error
    // codes stay.
    registers_.erase(address);
    memories_.erase(address);
    streams_.erase(address);
}

bool RegisterSpace::IsDefined(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    // A memory counts when 4 bytes from the address fit inside it.
    return FindRegister(address) != nullptr || FindMemory(address, 4).second != nullptr || streams_.contains(address);
}

void RegisterSpace::SetErrorCode(uint32_t address, uint8_t rcode)
{
    std::lock_guard lock(mutex_);
    // Codes are kept per quadlet, and Complete clears one.
    if (rcode == ResponseCode::Complete)
        errorCodes_.erase(address & ~3u);
    else
        errorCodes_[address & ~3u] = rcode;
}

RegisterSpace::Register* RegisterSpace::FindRegister(uint32_t address)
{
    auto found = registers_.find(address);
    return found == registers_.end() ? nullptr : &found->second;
}

const RegisterSpace::Register* RegisterSpace::FindRegister(uint32_t address) const
{
    auto found = registers_.find(address);
    return found == registers_.end() ? nullptr : &found->second;
}

std::pair<uint32_t, const RegisterSpace::Memory*> RegisterSpace::FindMemory(uint32_t address, uint64_t size) const
{
    // upper_bound finds the first base past the address, so the entry before it has the last base
    // at or below it, and the whole range must fit. With base 0x1000 and 128 bytes, 0x107C with 4
    // bytes is offset 124 and fits, but 0x1080 does not. The 64-bit offset + size cannot wrap.
    auto after = memories_.upper_bound(address);
    if (after == memories_.begin())
        return {0, nullptr};
    const auto& [base, memory] = *std::prev(after);
    const uint64_t offset = address - base;
    if (offset + size > memory.bytes.size())
        return {0, nullptr};
    return {static_cast<uint32_t>(offset), &memory};
}

std::pair<uint32_t, RegisterSpace::Memory*> RegisterSpace::FindMemory(uint32_t address, uint64_t size)
{
    auto [offset, memory] = std::as_const(*this).FindMemory(address, size);
    return {offset, const_cast<Memory*>(memory)};
}

uint32_t RegisterSpace::Peek(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    // This is a model-side read: the raw value, with no onRead, no access check and no error code;
    // streams are not covered.
    if (const Register* reg = FindRegister(address))
        return reg->value;
    auto [offset, memory] = FindMemory(address, 4);
    if (memory == nullptr)
        throw InvalidOperationException(L"No simulated register at this address.");
    return LoadLittleEndian(memory->bytes.data() + offset);
}

void RegisterSpace::Poke(uint32_t address, uint32_t value)
{
    std::lock_guard lock(mutex_);
    // Read-only access is ignored and no hooks run; a shadowed register's pending value is left
    // alone.
    if (Register* reg = FindRegister(address)) {
        reg->value = value;
        return;
    }
    auto [offset, memory] = FindMemory(address, 4);
    if (memory == nullptr)
        throw InvalidOperationException(L"No simulated register at this address.");
    StoreLittleEndian(memory->bytes.data() + offset, value);
}

void RegisterSpace::Exclusive(const std::function<void()>& step)
{
    // Steps may call back into the space, as the register pages' getters do with Peek, which
    // relies on the lock being recursive.
    std::lock_guard lock(mutex_);
    step();
}

uint32_t RegisterSpace::PeekPending(uint32_t address) const
{
    std::lock_guard lock(mutex_);
    const Register* reg = FindRegister(address);
    if (reg == nullptr || !reg->shadowed)
        throw InvalidOperationException(L"No shadowed simulated register at this address.");
    return reg->pending;
}

std::vector<uint8_t> RegisterSpace::PeekMemory(uint32_t address, uint32_t size) const
{
    std::lock_guard lock(mutex_);
    // Both memory calls need the whole range inside one memory, and they skip its access setting
    // and hooks.
    auto [offset, memory] = FindMemory(address, size);
    if (memory == nullptr)
        throw InvalidOperationException(L"No simulated memory at this address.");
    return std::vector<uint8_t>(memory->bytes.begin() + offset, memory->bytes.begin() + offset + size);
}

void RegisterSpace::PokeMemory(uint32_t address, std::span<const uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    auto [offset, memory] = FindMemory(address, bytes.size());
    if (memory == nullptr)
        throw InvalidOperationException(L"No simulated memory at this address.");
    std::memcpy(memory->bytes.data() + offset, bytes.data(), bytes.size());
}

// The rcode for a transaction over [address, address + size): an injected
// code first, then whether every byte is backed by a register or memory.
uint8_t RegisterSpace::CheckLocked(uint32_t address, uint64_t size) const
{
    const uint64_t end = static_cast<uint64_t>(address) + size;
    // Injected codes are checked for every quadlet touched, even from an unaligned start: 0x102
    // with 4 bytes checks 0x100 and 0x104.
    for (uint64_t quadlet = address & ~3ull; quadlet < end; quadlet += 4) {
        auto code = errorCodes_.find(static_cast<uint32_t>(quadlet));
        if (code != errorCodes_.end())
            return code->second;
    }
    // The range runs past the 32-bit space.
    if (end > 0x1'0000'0000ull)
        return ResponseCode::AddressError;
    // A stream answers any size, but only at its exact start address.
    if (streams_.contains(address))
        return ResponseCode::Complete;
    if (FindMemory(address, size).second != nullptr)
        return ResponseCode::Complete;
    // Registers need an aligned start, and every quadlet, a partial last one included, must be a
    // register.
    if (address % 4 != 0)
        return ResponseCode::AddressError;
    for (uint64_t quadlet = address; quadlet < end; quadlet += 4)
        if (FindRegister(static_cast<uint32_t>(quadlet)) == nullptr)
            return ResponseCode::AddressError;
    return ResponseCode::Complete;
}

uint32_t RegisterSpace::ReadLocked(uint32_t address)
{
    // CheckLocked has already made sure the register exists.
    Register& reg = *FindRegister(address);
    // A write-only register reads 0 and skips onRead; otherwise onRead gets the stored value and
    // returns what the host sees.
    if (reg.access == RegisterAccess::WriteOnly)
        return 0;
    return reg.onRead ? reg.onRead(*this, reg.value) : reg.value;
}

void RegisterSpace::WriteLocked(uint32_t address, uint32_t value)
{
    Register& reg = *FindRegister(address);
    // Read-only writes are dropped silently, hooks and commands included, and the transaction
    // still completes.
    if (reg.access == RegisterAccess::ReadOnly)
        return;
    // Command bits go to the hooks only: the stored bits under them stay.
    const uint32_t stored = (value & ~reg.selfClearingBits) | (reg.value & reg.selfClearingBits);
    // A shadowed register takes the write into pending until a command copies it over.
    if (reg.shadowed)
        reg.pending = stored;
    else
        reg.value = stored;
    const std::vector<RegisterWriteHook> hooks = reg.onWrite; // a hook may redefine the register
    for (const RegisterWriteHook& hook : hooks)
        hook(*this, value);
    // Commands test the raw written value, self-clearing bits included. The shadow is looked up
    // again, since a hook may have removed it.
    auto [first, last] = commands_.equal_range(address);
    for (auto it = first; it != last; ++it)
        if ((value & it->second.bits) != 0)
            if (Register* shadow = FindRegister(it->second.shadow))
                shadow->value = shadow->pending;
}

void RegisterSpace::RunMemoryHooks(const Memory& memory, uint32_t offset, size_t size)
{
    if (memory.quadletHooks.empty())
        return;
    // Copied first: a hook may redefine the area.
    std::vector<std::pair<uint32_t, RegisterWriteHook>> touched;
    // Starting 3 bytes back catches a hooked quadlet that the write only partly covers; quadlets
    // past the memory's end are skipped.
    for (auto it = memory.quadletHooks.lower_bound(offset > 3 ? offset - 3 : 0);
         it != memory.quadletHooks.end() && it->first < offset + size; ++it)
        if (it->first + 4 <= memory.bytes.size())
            touched.emplace_back(LoadLittleEndian(memory.bytes.data() + it->first), it->second);
    for (const auto& [value, hook] : touched)
        hook(*this, value);
}

uint8_t RegisterSpace::ReadQuadlet(uint32_t address, uint32_t& value)
{
    // value is zeroed first, so every failing rcode leaves 0 in it.
    value = 0;
    std::lock_guard lock(mutex_);
    const uint8_t rcode = CheckLocked(address, 4);
    if (rcode != ResponseCode::Complete)
        return rcode;
    if (streams_.contains(address)) {
        uint8_t bytes[4];
        ReadBlock(address, bytes); // the recursive lock is held already
        value = LoadLittleEndian(bytes);
    } else if (FindRegister(address) != nullptr) {
        value = ReadLocked(address);
    } else {
        auto [offset, memory] = FindMemory(address, 4);
        if (memory->access != RegisterAccess::WriteOnly)
            value = LoadLittleEndian(memory->bytes.data() + offset);
    }
    return ResponseCode::Complete;
}

uint8_t RegisterSpace::WriteQuadlet(uint32_t address, uint32_t value)
{
    uint8_t bytes[4];
    StoreLittleEndian(bytes, value);
    // This goes through WriteBlock, so a quadlet write follows the same rules and hooks as a
    // 4-byte block.
    return WriteBlock(address, bytes);
}

uint8_t RegisterSpace::ReadBlock(uint32_t address, std::span<uint8_t> data)
{
    std::lock_guard lock(mutex_);
    const uint8_t rcode = CheckLocked(address, data.size());
    if (rcode != ResponseCode::Complete)
        return rcode;
    if (auto stream = streams_.find(address); stream != streams_.end()) {
        // The stream's reader fills a zeroed buffer, and without a reader the host reads zeros.
        std::memset(data.data(), 0, data.size());
        if (stream->second.read)
            stream->second.read(data);
        return ResponseCode::Complete;
    }
    if (auto [offset, memory] = FindMemory(address, data.size()); memory != nullptr) {
        if (memory->access == RegisterAccess::WriteOnly)
            std::memset(data.data(), 0, data.size());
        else
            std::memcpy(data.data(), memory->bytes.data() + offset, data.size());
        return ResponseCode::Complete;
    }
    for (size_t i = 0; i < data.size(); i += 4) {
        uint8_t bytes[4];
        StoreLittleEndian(bytes, ReadLocked(address + static_cast<uint32_t>(i)));
        // A partial last quadlet takes the low-address bytes of the little-endian value.
        std::memcpy(data.data() + i, bytes, std::min<size_t>(4, data.size() - i));
    }
    return ResponseCode::Complete;
}

uint8_t RegisterSpace::WriteBlock(uint32_t address, std::span<const uint8_t> data)
{
    std::lock_guard lock(mutex_);
    const uint8_t rcode = CheckLocked(address, data.size());
    if (rcode != ResponseCode::Complete)
        return rcode;
    if (auto stream = streams_.find(address); stream != streams_.end()) {
        if (stream->second.write)
            stream->second.write(data);
        return ResponseCode::Complete;
    }
    if (auto [offset, memory] = FindMemory(address, data.size()); memory != nullptr) {
        // Writes to read-only memory are dropped but still answer Complete.
        if (memory->access != RegisterAccess::ReadOnly) {
            std::memcpy(memory->bytes.data() + offset, data.data(), data.size());
            RunMemoryHooks(*memory, offset, data.size());
        }
        return ResponseCode::Complete;
    }
    for (size_t i = 0; i < data.size(); i += 4) {
        const uint32_t quadlet = address + static_cast<uint32_t>(i);
        uint8_t bytes[4];
        StoreLittleEndian(bytes, FindRegister(quadlet)->value); // a partial last quadlet keeps its other bytes
        std::memcpy(bytes, data.data() + i, std::min<size_t>(4, data.size() - i));
        // Each quadlet goes through WriteLocked in address order, so its hooks and commands run
        // before the next quadlet is stored.
        WriteLocked(quadlet, LoadLittleEndian(bytes));
    }
    return ResponseCode::Complete;
}

} // namespace CVynUSB3::Sim
