/*
 * Raises the invalid-id error for ControlPresence ids of 4 or more.
 */
#include "controls/ControlPresence.h"

#include "core/Exception.h"

namespace CVynUSB3 {

void ControlPresence::ThrowInvalidId()
{
    throw ArgumentException::FromSentence(L"Invalid ControlPresence id.");
}

} // namespace CVynUSB3
