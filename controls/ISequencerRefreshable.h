#pragma once

namespace CVynUSB3 {

// An object whose cached register copies the camera's register-set
// sequencer may change: after a page change it re-reads those it caches
// for sequencer-managed settings.
class ISequencerRefreshable {
public:
    virtual ~ISequencerRefreshable() = default;
    // Named apart from the controls' own Refresh, which re-reads
    // unconditionally.
    virtual void RefreshSequencerManaged() = 0;
};

} // namespace CVynUSB3
