#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"
#include "io/SequencerSource.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's register-set sequencer as a host configures it: pages of
// register settings, stepped from FirstPage to LastPage by the increment
// event and back to FirstPage by the reset event.
class ISequencerControl : public virtual ICustomPeripheral {
public:
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetLoopAvailable() = 0;
    virtual int GetMaxPage() = 0;
    virtual bool GetLoop() = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual int GetPage() = 0;
    virtual void SetPage(int page) = 0;
    virtual int GetFirstPage() = 0;
    virtual void SetFirstPage(int page) = 0;
    virtual int GetLastPage() = 0;
    virtual void SetLastPage(int page) = 0;

    virtual SequencerSource GetResetSource() = 0;
    virtual void SetResetSource(SequencerSource source) = 0;
    virtual uint32_t GetResetExternalInput() = 0;
    virtual void SetResetExternalInput(uint32_t input) = 0;
    virtual bool GetDetectResetExternalInputEdge() = 0;
    virtual void SetDetectResetExternalInputEdge(bool detect) = 0;
    virtual bool GetInvertResetExternalInput() = 0;
    virtual void SetInvertResetExternalInput(bool invert) = 0;

    virtual SequencerSource GetIncrementSource() = 0;
    virtual void SetIncrementSource(SequencerSource source) = 0;
    virtual uint32_t GetIncrementExternalInput() = 0;
    virtual void SetIncrementExternalInput(uint32_t input) = 0;
    virtual bool GetDetectIncrementExternalInputEdge() = 0;
    virtual void SetDetectIncrementExternalInputEdge(bool detect) = 0;
    virtual bool GetInvertIncrementExternalInput() = 0;
    virtual void SetInvertIncrementExternalInput(bool invert) = 0;

    virtual Array<SequencerSource> GetAvailableResetSources() = 0;
    virtual Array<SequencerSource> GetAvailableIncrementSources() = 0;
    virtual Array<uint8_t> GetAvailableResetExternalInputs() = 0;
    virtual Array<uint8_t> GetAvailableIncrementExternalInputs() = 0;

    // Pulses of the camera's own events; never refused during acquisition.
    virtual void SoftwareReset() = 0;
    virtual void SoftwareIncrement() = 0;
};

} // namespace CVynUSB3
