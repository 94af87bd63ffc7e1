#pragma once

#include "controls/ISequencerRefreshable.h"
#include "core/XmlNode.h"
#include "io/IPIOController.h"
#include "io/PIOPort.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace CVynUSB3 {

class IMessenger;
class ISequencerGuard;

// The camera's programmable I/O: one port object per port the camera
// reports (the leading one-bits of 0xF0F00414), in the area at
// (0xF0F00484 OR 0xFC3C0000) x 4, and the global switches (high input
// threshold, high output voltage, shutdown) at area + 0x420 / + 0x424.
// The constructor reads nothing; the ports come with the first Refresh.
class PIOController : public virtual IPIOController, public ISequencerRefreshable {
public:
    explicit PIOController(IMessenger* device);
    PIOController(const PIOController&) = delete;
    PIOController& operator=(const PIOController&) = delete;
    // Every port still held by a caller refuses its calls from now on.
    ~PIOController() override;

    uint8_t GetPIOPortCount() override;
    std::shared_ptr<IPIOPort> GetPIOPort(uint8_t index) override;
    // The same port as its own class (RequireHeld tells whether a refresh
    // has released it since).
    std::shared_ptr<PIOPort> GetPort(uint8_t index);
    bool GetPIOHighThresholdAvailable() override;
    bool GetPIOHighThreshold() override;
    void SetPIOHighThreshold(bool on) override;
    bool GetPIOHighVoltageOutAvailable() override;
    bool GetPIOHighVoltageOut() override;
    void SetPIOHighVoltageOut(bool on) override;
    bool GetPIOShutdownAvailable() override;
    bool GetPIOShutdown() override;
    void SetPIOShutdown(bool on) override;

    // The sequencer-managed ports, in index order.
    void RefreshSequencerManaged() override;

    // Finds the ports and re-reads them. Without the camera's PIO bit (bit 1
    // of 0xF0F00408) or with no port in 0xF0F00414 the list is emptied;
    // ports kept from the last refresh stay the same objects, with the area
    // address read now; ports dropped are released. Then the global info
    // (with bit 11) and the debounce unit (unit-map id 80).
    void Refresh();
    // The guard handed to every port; null for none.
    void SetSequencer(ISequencerGuard* sequencer);

    // The "PIOController" element's children: the available switches, then
    // one "PIOPort" per port with its "Index".
    void SaveXml(Xml::XmlNode& node);
    // An absent element changes nothing; the first refusal ends the load.
    void LoadXml(const Xml::XmlNode* node);

private:
    // Raises "<name> unavailable." without the info bit, then refreshes the
    // control word.
    bool GetSwitch(uint32_t bit, const wchar_t* refusal);
    void SetSwitch(uint32_t bit, const wchar_t* refusal, bool on);
    void RefreshControlWord(bool force);
    void ReleasePorts(size_t from);

    IMessenger* device_;
    std::vector<std::shared_ptr<PIOPort>> ports_;
    ISequencerGuard* sequencer_ = nullptr;
    uint32_t base_ = 0;
    uint32_t globalInfo_ = 0;
    uint32_t globalControl_ = 0;
};

} // namespace CVynUSB3
