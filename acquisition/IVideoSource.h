#pragma once

#include "imaging/BufferPtr.h"

namespace CVynUSB3 {

// A video source: one camera head's frame acquisition and delivery. Its
// settings and frame-fetch operations join this interface with the video
// source itself; what is here is what its events and slot signals hand out.
class IVideoSource {
public:
    // A receiver of frames, notified synchronously on the thread that
    // delivers them (the collector or the image thread).
    class Slot {
    public:
        virtual void Notify(IVideoSource* source, BufferPtr frame) = 0;

    protected:
        ~Slot() = default;
    };

    // Where slots connect; owners of slots change it only while no
    // acquisition runs.
    class Signal {
    public:
        virtual void Connect(Slot* slot) = 0;
        virtual void Disconnect(Slot* slot) = 0;

    protected:
        ~Signal() = default;
    };

protected:
    ~IVideoSource() = default;
};

} // namespace CVynUSB3
