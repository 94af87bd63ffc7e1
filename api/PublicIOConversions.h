#pragma once

// The I/O enumerations between the public and the library's types: in,
// refusing an id out of range with the enumeration's own argument error;
// out, as they are.

#include "VynUSB3/IOTypes.h"
#include "api/PublicConversions.h"
#include "io/PIOTypes.h"
#include "io/SequencerSource.h"

namespace VynUSB3::Detail {

inline CVynUSB3::IODirection In(IODirection direction)
{
    return CVynUSB3::IODirectionFromId(static_cast<uint32_t>(direction));
}
inline CVynUSB3::OutputSource In(OutputSource source)
{
    return CVynUSB3::OutputSourceFromId(static_cast<uint32_t>(source));
}
inline CVynUSB3::SequencerSource In(SequencerSource source)
{
    return CVynUSB3::SequencerSourceFromId(static_cast<uint32_t>(source));
}
VYN_MIRRORED_ENUM(IODirection, CVynUSB3::IODirection);
VYN_MIRRORED_ENUM(OutputSource, CVynUSB3::OutputSource);
VYN_MIRRORED_ENUM(SequencerSource, CVynUSB3::SequencerSource);

} // namespace VynUSB3::Detail
