/*
 * Tests for RegisterSpace, which keeps registers at quadlet addresses and answers bus reads and
 * writes with a ResponseCode. A register's definition decides what bus accesses do: its access
 * kind, self-clearing bits, onRead and onWrite hooks, shadowed values latched by a command bit,
 * and a per-address error code. Memory areas take byte-granular blocks. Peek, Poke, PeekMemory and
 * PokeMemory read and change stored values beside the bus path, and a poke fires no write hook.
 */
#include "sim/RegisterSpace.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CVynUSB3::Sim;

namespace {

using Bytes = std::vector<uint8_t>;

// Each case defines one register at 0x100, writes through the bus, reads back through the bus and
// peeks the stored value. readBack and stored differ wherever the access kind or a hook separates
// what the bus sees from what is kept.
TEST(RegisterSpace, EachRegisterKindAnswersAsItShould)
{
    struct Case {
        const char* name;
        RegisterDefinition definition;
        uint32_t write;
        uint32_t readBack;
        uint32_t stored;
    };
    RegisterDefinition readOnly{0x1234, RegisterAccess::ReadOnly};
    RegisterDefinition writeOnly{0x1234, RegisterAccess::WriteOnly};
    RegisterDefinition command{0};
    // The top bit acts as a command: a write of 0x80000005 leaves 0x5 stored, because the
    // self-clearing bit is not kept.
    command.selfClearingBits = 0x80000000;
    RegisterDefinition statusAndCommands{0x31}; // every written bit a command; reads show status
    // As the expected values show, bits under selfClearingBits do not take the written value: here
    // 0x31 survives a write of 0x10000000 whole.
    statusAndCommands.selfClearingBits = 0xFFFFFFFF;
    RegisterDefinition computed{0};
    // onRead receives the stored value and returns what the bus sees, while the store keeps the
    // write: 0x3 is stored and reads as 0x103.
    computed.onRead = [](RegisterSpace&, uint32_t stored) { return stored | 0x100; };
    const Case cases[] = {
        {"plain", RegisterDefinition{0x1234}, 0xCAFE, 0xCAFE, 0xCAFE},
        {"read-only ignores writes", readOnly, 0xCAFE, 0x1234, 0x1234},
        {"write-only reads 0", writeOnly, 0xCAFE, 0, 0xCAFE},
        {"self-clearing command bits", command, 0x80000005, 0x5, 0x5},
        {"commands leave the status under them", statusAndCommands, 0x10000000, 0x31, 0x31},
        {"read computed from the stored value", computed, 0x3, 0x103, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterSpace space;
        space.Define(0x100, c.definition);
        EXPECT_EQ(space.WriteQuadlet(0x100, c.write), ResponseCode::Complete);
        // Seeded with a nonzero value so that a read which left value untouched cannot pass for
        // the write-only case's 0.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(space.ReadQuadlet(0x100, value), ResponseCode::Complete);
        EXPECT_EQ(value, c.readBack);
        EXPECT_EQ(space.Peek(0x100), c.stored);
    }
}

// The definition's onWrite runs before a hook added later, and each sees the full written value,
// self-clearing bits included. A hook may Poke another register.
TEST(RegisterSpace, WriteHooksSeeCommandBitsAndMayChangeOtherRegisters)
{
    RegisterSpace space;
    space.Define(0x200, {0});
    RegisterDefinition command{0};
    command.selfClearingBits = 0x1;
    std::vector<uint32_t> seen;
    command.onWrite = [&](RegisterSpace& registers, uint32_t written) {
        seen.push_back(written);
        if (written & 1)
            registers.Poke(0x200, registers.Peek(0x200) + 1);
    };
    space.Define(0x100, command);
    space.AddWriteHook(0x100, [&](RegisterSpace&, uint32_t written) { seen.push_back(written | 0x1000); });

    space.WriteQuadlet(0x100, 0x3);
    space.WriteQuadlet(0x100, 0x2);
    // Both writes reach both hooks in definition-then-added order, and bit 0 is seen in 0x3 even
    // though it is never stored.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x3, 0x1003, 0x2, 0x1002}));
    // Only the first write carried bit 0, so the counter at 0x200 went from 0 to 1 once.
    EXPECT_EQ(space.Peek(0x200), 1u);
    // The last write was 0x2, and self-clearing bit 0 was already clear.
    EXPECT_EQ(space.Peek(0x100), 0x2u);
}

// DefineShadowed takes an address, an initial value, a command register and a command bit. Bus
// writes set a pending value, seen through PeekPending, while reads keep showing the active value
// until a write to the command register carries that bit.
TEST(RegisterSpace, ShadowedValuesChangeOnlyOnTheirCommand)
{
    RegisterSpace space;
    space.Define(0x300, RegisterDefinition{0});
    space.DefineShadowed(0x100, 10, 0x300, 0x80000000);
    space.DefineShadowed(0x104, 20, 0x300, 0x80000000);

    space.WriteQuadlet(0x100, 11);
    space.WriteQuadlet(0x104, 21);
    uint32_t value = 0;
    space.ReadQuadlet(0x100, value);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(space.PeekPending(0x100), 11u);

    space.WriteQuadlet(0x300, 0x1); // not the command bit
    space.ReadQuadlet(0x104, value);
    EXPECT_EQ(value, 20u);

    // One command write latches every shadowed register tied to 0x300, so both 0x100 and 0x104
    // change together.
    space.WriteQuadlet(0x300, 0x80000000);
    space.ReadQuadlet(0x100, value);
    EXPECT_EQ(value, 11u);
    space.ReadQuadlet(0x104, value);
    EXPECT_EQ(value, 21u);
}

TEST(RegisterSpace, ErrorCodesAndMissingAddressesRefuseWithoutChange)
{
    RegisterSpace space;
    space.Define(0x100, {5});
    space.Define(0x104, {6});
    // Once an error code is set, every bus access to 0x104 answers with it and leaves the stored
    // value alone.
    space.SetErrorCode(0x104, ResponseCode::ConflictError);

    uint32_t value = 0;
    EXPECT_EQ(space.ReadQuadlet(0x104, value), ResponseCode::ConflictError);
    EXPECT_EQ(space.WriteQuadlet(0x104, 9), ResponseCode::ConflictError);
    EXPECT_EQ(space.Peek(0x104), 6u);
    Bytes block{1, 1, 1, 1, 2, 2, 2, 2};
    // The block covers 0x100 and 0x104, and the refusal at 0x104 refuses the whole block before
    // any register is written.
    EXPECT_EQ(space.WriteBlock(0x100, block), ResponseCode::ConflictError);
    EXPECT_EQ(space.Peek(0x100), 5u) << "a refused block changes none of its registers";

    space.SetErrorCode(0x104, ResponseCode::Complete);
    EXPECT_EQ(space.WriteQuadlet(0x104, 9), ResponseCode::Complete);
    // 0x108 was never defined, and 0x102 is not on a quadlet boundary.
    EXPECT_EQ(space.ReadQuadlet(0x108, value), ResponseCode::AddressError);
    EXPECT_EQ(space.ReadQuadlet(0x102, value), ResponseCode::AddressError);
    EXPECT_EQ(space.WriteBlock(0x104, block), ResponseCode::AddressError) << "the block runs past 0x108";
    EXPECT_EQ(space.Peek(0x104), 9u);
    // Peek reports an undefined address by throwing rather than by returning a response code.
    EXPECT_THROW(space.Peek(0x108), CVynUSB3::InvalidOperationException);
}

// Block reads lay each register out low byte first, and a 7-byte read stops partway into the
// second register.
TEST(RegisterSpace, BlocksOverRegistersAreLittleEndianQuadlets)
{
    RegisterSpace space;
    space.Define(0x100, {0x44332211});
    space.Define(0x104, {0x88776655});
    Bytes read(7);
    ASSERT_EQ(space.ReadBlock(0x100, read), ResponseCode::Complete);
    EXPECT_EQ(read, (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));

    // Five bytes replace all of 0x100 and only the lowest byte of 0x104.
    ASSERT_EQ(space.WriteBlock(0x100, Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xB1}), ResponseCode::Complete);
    EXPECT_EQ(space.Peek(0x100), 0xA4A3A2A1u);
    EXPECT_EQ(space.Peek(0x104), 0x887766B1u) << "a partial last quadlet keeps its other bytes";
}

TEST(RegisterSpace, MemoryAreasTakeBlocksAtAnyByte)
{
    RegisterSpace space;
    space.DefineMemory(0x1000, 16);
    // The arguments are address, size, access kind and fill byte.
    space.DefineMemory(0x2000, 8, RegisterAccess::ReadOnly, 0x5A);
    // A write starting at 0x1003 spans the first and second quadlets.
    ASSERT_EQ(space.WriteBlock(0x1003, Bytes{1, 2, 3}), ResponseCode::Complete);
    EXPECT_EQ(space.PeekMemory(0x1000, 8), (Bytes{0, 0, 0, 1, 2, 3, 0, 0}));
    uint32_t value = 0;
    ASSERT_EQ(space.ReadQuadlet(0x1004, value), ResponseCode::Complete);
    // The quadlet at 0x1004 holds bytes 2, 3, 0, 0, which read little-endian as 0x0302.
    EXPECT_EQ(value, 0x0302u);
    // The write would run from 0x100E to 0x1011, past the 16-byte area's last byte at 0x100F.
    EXPECT_EQ(space.WriteBlock(0x100E, Bytes{1, 2, 3}), ResponseCode::AddressError) << "past the end";

    // Read-only memory answers Complete but keeps its 0x5A fill.
    EXPECT_EQ(space.WriteBlock(0x2000, Bytes{1}), ResponseCode::Complete);
    EXPECT_EQ(space.PeekMemory(0x2000, 2), (Bytes{0x5A, 0x5A}));
}

// A hook on a memory quadlet fires with the whole quadlet's new value after any block write
// touching any of its four bytes. A hook address off a quadlet boundary throws.
TEST(RegisterSpace, QuadletHooksInMemorySeeEveryWriteThatTouchesTheirQuadlet)
{
    RegisterSpace space;
    space.DefineMemory(0x1000, 16);
    std::vector<uint32_t> seen;
    space.AddWriteHook(0x1004, [&seen](RegisterSpace&, uint32_t value) { seen.push_back(value); });
    EXPECT_THROW(space.AddWriteHook(0x1006, [](RegisterSpace&, uint32_t) {}), CVynUSB3::InvalidOperationException);

    struct Case {
        uint32_t address;
        Bytes bytes;
        std::vector<uint32_t> expected; // what the hook has seen after the write
    };
    // The cases run in order on one area, so seen accumulates. Writing 0xBB at 0x1004 gives
    // 0x000000BB, then 0xCC at 0x1007 gives 0xCC0000BB, then zeroing the whole area gives 0.
    const Case cases[] = {
        {0x1000, {1, 2, 3, 4}, {}},                              // the quadlet before
        {0x1008, {9}, {}},                                       // the quadlet after
        {0x1003, {0xAA, 0xBB}, {0x000000BB}},                    // its first byte alone
        {0x1007, {0xCC}, {0x000000BB, 0xCC0000BB}},              // its last byte alone
        {0x1000, Bytes(16, 0), {0x000000BB, 0xCC0000BB, 0}},     // the whole area
    };
    for (const Case& c : cases) {
        ASSERT_EQ(space.WriteBlock(c.address, c.bytes), ResponseCode::Complete);
        EXPECT_EQ(seen, c.expected) << std::hex << c.address;
    }
    space.PokeMemory(0x1004, Bytes{1, 1, 1, 1});
    EXPECT_EQ(seen.size(), 3u) << "a poke is the camera's own change";
}

} // namespace
