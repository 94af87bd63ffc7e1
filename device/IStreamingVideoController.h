#pragma once

#include <cstdint>

namespace CVynUSB3 {

// What the streaming transport asks of a video controller registered with it
// (the controller itself lives above the device layer). Called under the
// device lock.
class IStreamingVideoController {
public:
    virtual ~IStreamingVideoController() = default;

    // KiB per microframe that the current video mode needs.
    virtual uint32_t GetRequiredBandwidth() = 0;
    // Whether the controller's acquisition runs; with probeCamera the
    // camera is asked.
    virtual bool IsAcquiring(bool probeCamera) = 0;
    // Whether its acquisition start has run and no stop since.
    virtual bool IsStarted() = 0;
    // Marks it started, so that the stop that follows runs in full.
    virtual void MarkStarted() = 0;
    // The acquisition switch off (the transport ignores its errors), then
    // the acquisition stop, which stops the transport and every head.
    virtual void SwitchAcquisitionOff() = 0;
    virtual void StopAcquisition() = 0;
    // The device closes, after its acquisition stopped: a closed camera
    // sends no frame, so every frame fetch still waiting on a head ends
    // (empty), as at a stop.
    virtual void EndFrameFetches() = 0;
    // The camera's revision, read at open.
    virtual void OnRevisionRead(uint16_t revision) = 0;
    // Re-reads the video configuration; with initialize also resets it.
    virtual void OnOpened(bool initialize) = 0;
};

} // namespace CVynUSB3
