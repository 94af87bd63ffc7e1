#pragma once

#include "core/Array.h"
#include "core/Lock.h"
#include "core/String.h"
#include "core/Thread.h"
#include "device/IISOConsumer.h"
#include "device/IStreamingTransport.h"
#include "device/IStreamingVideoController.h"
#include "device/StreamShared.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace CVynUSB3 {

class Device;

namespace Xml {
class XmlNode;
}

namespace Platform {
class UsbEndpoint;
class UsbPort;
} // namespace Platform

// The unit of one bandwidth-limit step: 1024 bytes per microframe unless the
// camera's unit map says otherwise (a camera whose unit is another amount
// cannot be opened).
struct BandwidthLimitUnit {
    double multiplier = 1024.0;
    String displayText = String(L"1 KiB");
    // The unit's parts: multiplier = base ^ exponent x factor, in `unit`.
    uint8_t base = 2;
    int32_t exponent = 10;
    float factor = 1.0f;
    String unit = String(L"B");
};

// The streaming controller of one device: the streaming settings and
// bandwidth limits, and the transport that moves the image stream from
// endpoint 0x83 of every port to the registered consumers. Its owner (the
// camera, which is the device's hooks) runs its opening, closing, info-read
// and defaults steps as part of its own.
//
// Threads: one transfer thread per port ("VynIso_%d") and the collector
// ("VynCollector_0") from a start to the next stop. Start and stop run under
// the device lock, which the streaming threads never take; the collector
// holds the dispatch mutex while it hands one transfer's packets out.
class ISOController final : public IStreamingTransport {
public:
    // Finds entry 64 of the camera's unit map, when the camera has one.
    using UnitLookup = std::function<std::optional<BandwidthLimitUnit>()>;

    static constexpr uint32_t kMaxTransferSetting = 128;
    static constexpr uint32_t kDefaultXferRequests = 32;
    static constexpr uint32_t kDefaultXferPeriods = 8;
    static constexpr uint32_t kUnlimitedBandwidth = 48;
    static constexpr uint8_t kStreamingEndpoint = 0x83;
    static constexpr uint32_t kStartWaitMs = 3000;
    static constexpr uint32_t kJoinMs = 3000;

    static constexpr uint32_t kBandwidthLimitRegister = 0xF0F00300;
    static constexpr uint32_t kTransferModeRegister = 0xF0F00380;
    static constexpr uint32_t kBandwidthLimitAvailableBit = 1u << 8;
    static constexpr uint32_t kTransferLengthRegisterBit = 1u << 10;
    static constexpr uint16_t kPortCountRevision = 0x40A;

    explicit ISOController(Device& device);
    // Stops what still streams (no camera writes), then lets the threads go.
    ~ISOController() override;
    ISOController(const ISOController&) = delete;
    ISOController& operator=(const ISOController&) = delete;

    // Composition, before the device is opened; whoever registers
    // unregisters before it goes (not while streaming).
    void RegisterVideoController(IStreamingVideoController* controller) override;
    void UnregisterVideoController(IStreamingVideoController* controller) noexcept override;
    void RegisterConsumer(IISOConsumer* consumer);
    void UnregisterConsumer(IISOConsumer* consumer) noexcept;
    void SetUnitLookup(UnitLookup lookup) { unitLookup_ = std::move(lookup); }

    // Steps of the device's hooks (IDeviceHooks), run by their owner under
    // the device lock: closing stops every registered controller and joins
    // the streaming threads; info-read hands the revision on; opening
    // re-reads the controllers and the streaming set-up.
    void OnDeviceClosing(bool mark);
    void OnDeviceInfoRead();
    void OnOpened(bool initialize);
    void ResetStreamingDefaults();

    // Transport.
    uint32_t GetRequiredBandwidth();
    bool IsAcquiring(bool probeCamera) override;
    void StartAcquisition() override;
    void StopAcquisition(bool force) override;
    [[nodiscard]] CVynUSB3::Lock LockDispatch() override;
    bool GetXferActive();
    // The first IN endpoint 0x83 among the first 32 of the port; else
    // XFerException "No suitable endpoint for video streaming.".
    Platform::UsbEndpoint* GetStreamingEndPoint(Platform::UsbPort& port);

    // Transfer settings (also on a closed camera).
    void SetUseBulkEndPoint(bool value);
    bool GetUseBulkEndPoint();
    void SetXferRequests(uint32_t value);
    uint32_t GetXferRequests();
    void SetXferPeriods(uint32_t value);
    uint32_t GetXferPeriods();
    bool GetDisableIdleStates();
    void SetDisableIdleStates(bool value);

    // Bandwidth limits.
    bool GetBandwidthLimitsAvailable();
    void SetBandwidthLimits(const uint32_t* values, size_t count);
    void SetBandwidthLimits(const Array<uint32_t>& values);
    Array<uint32_t> GetBandwidthLimits();
    Array<uint32_t> GetAllowedBandwidthLimits();
    BandwidthLimitUnit GetBandwidthLimitUnitInfo();
    void ReadBandwidthLimits(bool force);
    uint32_t GetMaxPortCount();
    // ArgumentException for "values": more limits than the camera can have ports.
    [[noreturn]] static void RefuseTooManyLimits(uint32_t maxPortCount);

    // The "ISOController" element of the camera settings.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode* element);

    // Counters of the current or last acquisition (tests, diagnostics).
    uint64_t GetTransfersDispatched() const { return shared_->transfersDispatched.load(); }
    uint64_t GetEmptyTransfers() const { return shared_->transfersEmpty.load(); }
    uint64_t GetTransferErrors() const { return shared_->transferErrors.load(); }
    uint64_t GetPacketsDropped() const { return shared_->packetsDropped.load(); }
    uint64_t GetOverrunTransfers() const { return shared_->transfersOverrun.load(); }

private:
    bool IsStreaming() const { return !transferThreads_.empty() || running_; }
    void RefuseWhileStreaming(const wchar_t* message) const;
    std::vector<uint8_t> NegotiateIsoSettings(size_t ports);
    void StartThreads(const std::vector<std::shared_ptr<Platform::UsbPort>>& ports, const TransferSettings& settings);
    // Stops the threads and empties the ring; no camera access.
    void StopThreads();
    void ReadUnit();

    Device& device_;
    std::vector<IStreamingVideoController*> videoControllers_;
    std::vector<IISOConsumer*> consumers_;
    UnitLookup unitLookup_;

    uint32_t xferRequests_ = kDefaultXferRequests;
    uint32_t xferPeriods_ = kDefaultXferPeriods;
    bool useBulkEndPoint_ = true;
    bool disableIdleStates_ = false;
    bool bandwidthLimitsAvailable_ = false;
    bool transferLengthRegister_ = false;
    uint32_t maxPortCount_ = 1;
    Array<uint32_t> bandwidthLimits_;
    Array<uint32_t> allowedBandwidthLimits_;
    BandwidthLimitUnit unit_;

    bool running_ = false;
    std::shared_ptr<StreamShared> shared_ = std::make_shared<StreamShared>();
    std::vector<std::unique_ptr<Thread>> transferThreads_;
    std::unique_ptr<Thread> collector_;
};

// The alternate setting of every port for an isochronous start: each port's
// highest setting is the first that reaches its limit (missing limits count
// as 48); every port starts at the control setting (lowered to its highest),
// and ports are raised one step at a time in rotation until the required KiB
// per microframe are reached. Raises "Not enough bandwidth to start live (%u
// KiB per uFrame required)." when the highest settings cannot carry it.
std::vector<uint8_t> ChooseIsoAltSettings(const Array<uint32_t>& bandwidthTable, const Array<uint32_t>& limits,
                                          size_t ports, uint8_t controlAltSetting, uint32_t required);

} // namespace CVynUSB3
