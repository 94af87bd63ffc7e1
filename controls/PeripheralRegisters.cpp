/*
 * Maps peripheral indices and list numbers to the names their messages use. Any number past the
 * end of a table gets the empty text.
 */
#include "controls/PeripheralRegisters.h"

#include <array>

namespace CVynUSB3::PeripheralRegisters {

namespace {

// The position in this table is the peripheral index; entry 9 is empty, the index that has no
// constant in PeripheralRegisters::Index.
constexpr std::array<const wchar_t*, 18> kPeripheralNames = {
    L"StrobeControl",        L"Encoder",          L"PLLControl",   L"UserLutParameters",
    L"FPNParameters",        L"ChunkData",        L"PatternGenerator", L"LineDelayIntegration",
    L"Sequencer",            L"",                 L"Unit map",     L"UARTControl",
    L"FrameCombinerControl", L"Matrix",           L"ExposureMode", L"Profilometer",
    L"FlashFeature",         L"SubsamplingMode",
};

// Indexed by the List constants FPN = 0, UserLut = 1 and UARTBuffers = 2.
constexpr std::array<const wchar_t*, 3> kListNames = {L"FPNList", L"UserLut", L"UARTBuffers"};

} // namespace

// The size check keeps an index such as 18 or 0xFFFFFFFF from reading past the table.
const wchar_t* PeripheralName(uint32_t index) noexcept
{
    return index < kPeripheralNames.size() ? kPeripheralNames[index] : L"";
}

const wchar_t* ListName(uint32_t list) noexcept
{
    return list < kListNames.size() ? kListNames[list] : L"";
}

} // namespace CVynUSB3::PeripheralRegisters
