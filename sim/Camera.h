#pragma once

#include "sim/AcquisitionRegister.h"
#include "sim/ChunkFacts.h"
#include "sim/CameraModel.h"
#include "sim/ControlFaults.h"
#include "sim/DeviceRegisters.h"
#include "sim/FrameStreamer.h"
#include "sim/RegisterSpace.h"
#include "sim/SimBus.h"
#include "sim/SimUsbPort.h"
#include "sim/TransactionLog.h"
#include "sim/VideoRegisterMap.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3::Sim {

class CalibrationModel;
class BasicIOModel;
class ControlResponder;
class ImageFeatures;
class LegacyTriggerModel;
class PeripheralAreaModel;
class ProfilometerModel;
class PIOModel;
class RegisterPages;
class SequencerModel;
class TriggerModel;
class UARTModel;
class UserLutModel;
class UserSetModel;
class VideoPeripheralModel;

// A simulated camera: one USB device per port (master first), a register
// space shared by all ports, a control responder per port, a log of every
// register transaction and the faults to inject. Plug it into a bus to make
// it visible to the host; it may be unplugged at any time, also by a fault
// in the middle of a transaction. Later features add their registers to
// GetRegisters() and their behaviour beside the responder.
class Camera {
public:
    explicit Camera(CameraModel model);
    ~Camera(); // unplugs, then stops its threads
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const CameraModel& GetModel() const noexcept { return model_; }
    RegisterSpace& GetRegisters() noexcept { return registers_; }
    DeviceRegisters& GetDeviceRegisters() noexcept { return deviceRegisters_; }
    TransactionLog& GetLog() noexcept { return log_; }
    ControlFaults& GetFaults() noexcept { return faults_; }
    // The image features of CameraModel::fullFeatureSet; null without.
    ImageFeatures* GetImageFeatures() noexcept { return imageFeatures_.get(); }
    // The video peripherals of CameraModel::videoPeripherals; null without.
    VideoPeripheralModel* GetVideoPeripherals() noexcept { return videoPeripherals_.get(); }
    // The video registers of CameraModel::video; null without.
    VideoRegisterMap* GetVideo() noexcept { return video_.get(); }
    // The sequencer of CameraModel::sequencer and its register pages; null
    // without.
    SequencerModel* GetSequencer() noexcept { return sequencer_.get(); }
    RegisterPages* GetRegisterPages() noexcept { return pages_.get(); }
    // The triggers of CameraModel::triggers; null without.
    TriggerModel* GetTriggers() noexcept { return triggers_.get(); }
    // The serial port and the profilometer of their CameraModel fields;
    // null without.
    UARTModel* GetUART() noexcept { return uart_.get(); }
    ProfilometerModel* GetProfilometer() noexcept { return profilometer_.get(); }
    // The user LUTs of CameraModel::userLut; null without.
    UserLutModel* GetUserLut() noexcept { return userLut_.get(); }
    // The calibration of CameraModel::calibration; null without.
    CalibrationModel* GetCalibration() noexcept { return calibration_.get(); }
    // The digital I/O of CameraModel::pio; null without.
    PIOModel* GetPIO() noexcept { return pio_.get(); }
    // The user sets of CameraModel::userSets; null without.
    UserSetModel* GetUserSets() noexcept { return userSets_.get(); }
    // The reduced camera's basic I/O and IIDC trigger of their CameraModel
    // fields; null without.
    BasicIOModel* GetBasicIO() noexcept { return basicIO_.get(); }
    LegacyTriggerModel* GetLegacyTrigger() noexcept { return legacyTrigger_.get(); }
    AcquisitionRegister& GetAcquisition() noexcept { return acquisition_; }
    size_t GetPortCount() const noexcept { return ports_.size(); }
    SimUsbPort& GetPort(size_t index) const;
    // The streaming side: its settings, faults and what it has sent.
    FrameStreamer& GetStreamer() noexcept { return *streamer_; }

    // Plugs every port into the bus, master first; raises
    // InvalidOperationException when a port is plugged in already.
    void PlugInto(const std::shared_ptr<SimBus>& bus);
    // Unplugs every port that is plugged in (master first).
    void Unplug();
    // One port alone, on the bus of the last PlugInto.
    void UnplugPort(size_t index);
    void PlugPort(size_t index);
    bool IsPlugged() const;

    // Requests dropped because they were malformed.
    uint64_t GetRejectedRequestCount() const noexcept { return rejected_.load(); }
    // Answers sent on all ports.
    uint64_t GetAnswerCount() const noexcept { return answers_.load(); }

private:
    friend class ControlResponder;

    // The peripheral area: the feature set's, or one of the camera's own.
    PeripheralAreaModel& PeripheralArea();
    // What the chunk fields of frame `frame` report, which started at
    // `start`; on the streaming thread, after the sequencer's step.
    ChunkFacts TakeChunkFacts(uint32_t frame, std::chrono::steady_clock::time_point start) const;

    const CameraModel model_;
    RegisterSpace registers_;
    DeviceRegisters deviceRegisters_;
    std::unique_ptr<ImageFeatures> imageFeatures_;
    // The peripheral area of a camera with video peripherals but no full
    // feature set.
    std::unique_ptr<PeripheralAreaModel> peripherals_;
    std::unique_ptr<VideoPeripheralModel> videoPeripherals_;
    AcquisitionRegister acquisition_;
    std::unique_ptr<VideoRegisterMap> video_; // after the features: its Shutter follows the modes
    // After everything whose registers they page.
    std::unique_ptr<RegisterPages> pages_;
    std::unique_ptr<SequencerModel> sequencer_;
    std::unique_ptr<TriggerModel> triggers_;
    std::unique_ptr<UARTModel> uart_;
    std::unique_ptr<ProfilometerModel> profilometer_;
    std::unique_ptr<UserLutModel> userLut_;
    std::unique_ptr<CalibrationModel> calibration_; // after the video registers: it shares 0xF0F00420 and 0xF0F00F80
    std::unique_ptr<PIOModel> pio_;
    // After every model whose registers a set holds.
    std::unique_ptr<UserSetModel> userSets_;
    std::unique_ptr<BasicIOModel> basicIO_;
    std::unique_ptr<LegacyTriggerModel> legacyTrigger_;
    TransactionLog log_;
    ControlFaults faults_;
    std::vector<std::shared_ptr<SimUsbPort>> ports_;
    mutable std::mutex mutex_;
    std::weak_ptr<SimBus> bus_;
    std::atomic<uint64_t> rejected_{0};
    std::atomic<uint64_t> answers_{0};
    // Last, so that they stop before anything they use goes away.
    std::unique_ptr<FrameStreamer> streamer_;
    std::vector<std::unique_ptr<ControlResponder>> responders_;
};

} // namespace CVynUSB3::Sim
