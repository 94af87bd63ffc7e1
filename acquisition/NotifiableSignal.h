#pragma once

#include "acquisition/IVideoSource.h"

#include <vector>

namespace CVynUSB3 {

// A video source's synchronous frame signal: Notify calls every connected
// slot, in the order they were connected, on the calling thread (the
// collector or the image thread), and takes no lock. A slot connected twice
// is notified once. Connect and Disconnect must not run while frames are
// delivered; an error a slot raises reaches the notifying thread.
class NotifiableSignal final : public IVideoSource::Signal {
public:
    void Connect(IVideoSource::Slot* slot) override;
    void Disconnect(IVideoSource::Slot* slot) override;
    void Notify(IVideoSource* source, const BufferPtr& frame) const;

private:
    std::vector<IVideoSource::Slot*> slots_;
};

} // namespace CVynUSB3
