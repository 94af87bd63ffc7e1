/*
 * Keeps the connected frame slots in connection order and calls each in turn.
 */
#include "acquisition/NotifiableSignal.h"

#include "core/AllocationGuard.h"

#include <algorithm>

namespace CVynUSB3 {

void NotifiableSignal::Connect(IVideoSource::Slot* slot)
{
    // A null slot or one already connected is ignored, so no slot is notified twice.
    if (slot == nullptr || std::find(slots_.begin(), slots_.end(), slot) != slots_.end())
        return;
    GuardAllocation([&] { slots_.push_back(slot); });
}

void NotifiableSignal::Disconnect(IVideoSource::Slot* slot)
{
    slots_.erase(std::remove(slots_.begin(), slots_.end(), slot), slots_.end());
}

void NotifiableSignal::Notify(IVideoSource* source, const BufferPtr& frame) const
{
    for (IVideoSource::Slot* slot : slots_)
        slot->Notify(source, frame);
}

} // namespace CVynUSB3
