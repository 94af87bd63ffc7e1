/*
 * Drives the camera's basic I/O lines and strobe through quadlet reads and writes, each public
 * method holding the device lock. Status reads merge into status_: the edge flags build up across
 * reads until a query consumes them or a reset clears them, while the level bits come only from
 * the latest read. The strobe word is read at Refresh and, when the register cache is enabled,
 * kept from the last write instead of being read again.
 */
#include "io/BasicPIOController.h"

#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/Lock.h"
#include "device/IMessenger.h"
#include "io/BasicIORegisters.h"

namespace CVynUSB3 {

namespace BasicIOReg = BasicIORegisters;

BasicPIOController::BasicPIOController(IMessenger* device, size_t numOfPins) : device_(device), numOfPins_(numOfPins)
{
    if (numOfPins > BasicIOReg::kMaxLines)
        throw ArgumentOutOfRangeException(L"numOfPins");
}

void BasicPIOController::CheckPin(uint8_t pinNumber) const
{
    if (pinNumber >= numOfPins_)
        throw ArgumentOutOfRangeException(L"pinNumber");
}

void BasicPIOController::UpdateStatus()
{
    const uint32_t read = device_->ReadQuadlet(BasicIOReg::kLineStatus);
    status_ = (status_ & BasicIOReg::kEdgeFlags) | read;
}

bool BasicPIOController::ConsumeFlag(uint32_t bit)
{
    const bool set = (status_ & bit) != 0;
    status_ &= ~bit;
    return set;
}

bool BasicPIOController::PIOStatusRead(uint8_t pinNumber)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    CheckPin(pinNumber);
    UpdateStatus();
    return ((status_ >> (BasicIOReg::kLevelShift + pinNumber)) & 1u) != 0;
}

void BasicPIOController::PIOStatusWrite(uint8_t pinNumber, bool value)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    CheckPin(pinNumber);
    const uint32_t outputs = device_->ReadQuadlet(BasicIOReg::kLineOutputs);
    const uint32_t bit = 1u << pinNumber;
    // Read-modify-write, so the other lines' outputs stay as they were driven.
    device_->WriteQuadlet(BasicIOReg::kLineOutputs, value ? (outputs | bit) : (outputs & ~bit));
}

bool BasicPIOController::PIORaisingEventOccurred(uint8_t pinNumber)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    CheckPin(pinNumber);
    UpdateStatus();
    return ConsumeFlag(1u << (BasicIOReg::kRisingShift + pinNumber));
}

bool BasicPIOController::PIOFallingEventOccurred(uint8_t pinNumber)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    CheckPin(pinNumber);
    UpdateStatus();
    return ConsumeFlag(1u << pinNumber);
}

void BasicPIOController::PIOEventsReset(uint8_t pinNumber)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    CheckPin(pinNumber);
    UpdateStatus();
    // 0x101 << p clears both of line p's edge flags, rising (bit 8 + p) and falling (bit p), and
    // keeps the other lines'.
    status_ &= ~(0x101u << pinNumber);
}

void BasicPIOController::PIOEventsReset()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    // The read consumes the camera's latches: their edges go with the rest.
    UpdateStatus();
    status_ = 0;
}

bool BasicPIOController::GetStrobeAvailable()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    return strobeAvailable_;
}

void BasicPIOController::EnsureStrobe() const
{
    if (!strobeAvailable_)
        throw InvalidOperationException(L"Strobe unavailable.");
}

void BasicPIOController::ReadStrobeUnlessCached()
{
    if (!GlobalOptions::GetRegisterCacheEnabled())
        strobe_ = device_->ReadQuadlet(BasicIOReg::kStrobeControl);
}

void BasicPIOController::SetStrobeEnabled(bool enable)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    EnsureStrobe();
    ReadStrobeUnlessCached();
    const uint32_t word = enable ? (strobe_ | BasicIOReg::kStrobeEnabled) : (strobe_ & ~BasicIOReg::kStrobeEnabled);
    // Only a change is written, so enabling an enabled strobe sends nothing.
    if (word == strobe_)
        return;
    device_->WriteQuadlet(BasicIOReg::kStrobeControl, word);
    strobe_ = word;
}

bool BasicPIOController::GetStrobeEnabled()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    EnsureStrobe();
    ReadStrobeUnlessCached();
    return (strobe_ & BasicIOReg::kStrobeEnabled) != 0;
}

void BasicPIOController::Refresh()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    // Nothing of the last camera's strobe stays, also when a read fails.
    strobeAvailable_ = false;
    if ((device_->ReadQuadlet(BasicIOReg::kCapabilities) & BasicIOReg::kHasStrobe) == 0)
        return;
    const bool available = (device_->ReadQuadlet(BasicIOReg::kStrobeCapability) & 1u) != 0;
    strobe_ = device_->ReadQuadlet(BasicIOReg::kStrobeControl);
    // strobeAvailable_ becomes true only after every read succeeded, so a failing read leaves the
    // strobe unavailable.
    strobeAvailable_ = available;
}

} // namespace CVynUSB3
