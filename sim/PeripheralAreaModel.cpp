/*
 * Keeps a simulated camera's peripheral directory and list areas in its register space in step
 * with a SimPeripherals layout. The constructor defines the read-only capability, presence,
 * directory and list-base registers, plus a memory block for each present peripheral.
 * AddPeripheral, AddList, WriteUnitMap and Relocate update layout_ and the space together. Block
 * and list addresses always come from the current directory and list base.
 */
#include "sim/PeripheralAreaModel.h"

#include "core/Exception.h"

namespace CVynUSB3::Sim {

using namespace PeripheralRegister;

PeripheralAreaModel::PeripheralAreaModel(RegisterSpace& space, SimPeripherals layout)
    : space_(space), layout_(std::move(layout))
{
    const uint32_t capabilities = (layout_.hasPeripherals ? HasPeripherals : 0u) | (layout_.hasLists ? HasLists : 0u);
    // Another model may have defined the capability word already; only bits 3 and 0 are replaced,
    // so its other bits survive.
    if (space_.IsDefined(Capabilities))
        space_.Poke(Capabilities, (space_.Peek(Capabilities) & ~(HasPeripherals | HasLists)) | capabilities);
    else
        space_.Define(Capabilities, {capabilities, RegisterAccess::ReadOnly});
    space_.Define(PeripheralPresence, {layout_.peripheralPresence, RegisterAccess::ReadOnly});
    space_.Define(ListPresence, {layout_.listPresence, RegisterAccess::ReadOnly});
    space_.Define(Directory, {layout_.directory, RegisterAccess::ReadOnly});
    space_.Define(ListBase, {layout_.listBase, RegisterAccess::ReadOnly});
    DefineBlocks();
}

uint32_t PeripheralAreaModel::GetBlockAddress(uint32_t index) const noexcept
{
    // The directory word is used as a quadlet number, times 4 modulo 2^32. The default 0x003C4000
    // gives 0xF0F10000, and index 10 lies 1280 bytes further on.
    return (layout_.directory | 0xFC3C0000u) * 4u + BlockSize * index;
}

uint32_t PeripheralAreaModel::GetListAddress(uint32_t list, uint32_t bank, uint16_t offset) const noexcept
{
    // The list goes in bits 28..24, the bank in 23..20 and the offset below them. With base
    // 0xF1000000, list 2, bank 1 and offset 0x10 give 0xF3100010.
    return layout_.listBase * 4u + ((list & 31u) << 24 | (bank & 15u) << 20 | offset);
}

void PeripheralAreaModel::AddPeripheral(uint32_t index)
{
    // An index already present keeps its block and its contents.
    if (index >= 32 || (layout_.peripheralPresence & PresenceBit(index)) != 0)
        return;
    layout_.peripheralPresence |= PresenceBit(index);
    space_.Poke(PeripheralPresence, layout_.peripheralPresence);
    space_.DefineMemory(GetBlockAddress(index), BlockSize);
}

void PeripheralAreaModel::AddList(uint32_t list)
{
    if (list >= 32)
        return;
    layout_.listPresence |= PresenceBit(list);
    space_.Poke(ListPresence, layout_.listPresence);
}

void PeripheralAreaModel::DefineListWindow(uint32_t list, uint32_t bank, uint32_t size)
{
    space_.DefineMemory(GetListAddress(list, bank, 0), size);
}

void PeripheralAreaModel::WriteUnitMap(const UnitMapImage& map)
{
    if ((layout_.peripheralPresence & PresenceBit(UnitMapIndex)) == 0)
        throw InvalidOperationException(L"The simulated camera has no unit map.");
    std::vector<uint8_t> bytes = map.ToBytes();
    if (bytes.size() > BlockSize)
        throw ArgumentException(L"map", L"The unit map does not fit in its block.");
    // The block is padded with zeros, so a shorter map clears the rest of it. layout_ keeps the
    // map only after the write, so DefineBlocks can restore it after a Relocate.
    bytes.resize(BlockSize, 0);
    space_.PokeMemory(GetBlockAddress(UnitMapIndex), bytes);
    layout_.unitMap = map;
}

void PeripheralAreaModel::Relocate(uint32_t directory, uint32_t listBase)
{
    // Blocks are removed first, while GetBlockAddress still gives their old addresses.
    RemoveBlocks();
    layout_.directory = directory;
    layout_.listBase = listBase;
    space_.Poke(Directory, directory);
    space_.Poke(ListBase, listBase);
    DefineBlocks();
}

void PeripheralAreaModel::DefineBlocks()
{
    for (uint32_t index = 0; index < 32; ++index)
        if ((layout_.peripheralPresence & PresenceBit(index)) != 0)
            space_.DefineMemory(GetBlockAddress(index), BlockSize);
    if (layout_.unitMap && (layout_.peripheralPresence & PresenceBit(UnitMapIndex)) != 0)
        WriteUnitMap(*layout_.unitMap);
}

void PeripheralAreaModel::RemoveBlocks()
{
    for (uint32_t index = 0; index < 32; ++index)
        if ((layout_.peripheralPresence & PresenceBit(index)) != 0)
            space_.Remove(GetBlockAddress(index));
}

} // namespace CVynUSB3::Sim
