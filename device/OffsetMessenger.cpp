/*
 * Each register call resolves its address and forwards it, with the unchanged data or byte count,
 * to the inner messenger. Unless absolute, the offset is added with 32-bit wrap, so offset 0x1000
 * and address 0x20 reach 0x1020.
 */
#include "device/OffsetMessenger.h"

namespace CVynUSB3 {

void OffsetMessenger::WriteQuadlet(uint32_t address, uint32_t value, bool absolute)
{
    inner_->WriteQuadlet(Resolve(address, absolute), value);
}

void OffsetMessenger::WriteBlock(uint32_t address, const uint8_t* source, size_t bytes, bool absolute)
{
    inner_->WriteBlock(Resolve(address, absolute), source, bytes);
}

uint32_t OffsetMessenger::ReadQuadlet(uint32_t address, bool absolute)
{
    return inner_->ReadQuadlet(Resolve(address, absolute));
}

void OffsetMessenger::ReadBlock(uint8_t* destination, uint32_t address, size_t bytes, bool absolute)
{
    inner_->ReadBlock(destination, Resolve(address, absolute), bytes);
}

} // namespace CVynUSB3
