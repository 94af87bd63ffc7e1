/*
 * Builds a simulated camera from a CameraModel and wires its parts together. The constructor
 * creates each optional register model the model asks for, in an order that lets later models see
 * what earlier ones registered. It then creates one USB port per port description, the frame
 * streamer with callbacks back into the camera, and a control responder for each port that has
 * both control endpoints. Every model built with a peripheral area gets the same one from
 * PeripheralArea(), which is the image features' area when there is one. Plugging goes through a
 * bus held weakly, and mutex_ serialises PlugInto, Unplug, UnplugPort and PlugPort.
 */
#include "sim/Camera.h"

#include "core/Exception.h"
#include "sim/CalibrationModel.h"
#include "sim/BasicIOModel.h"
#include "sim/LegacyTriggerModel.h"
#include "sim/ControlResponder.h"
#include "sim/StreamRegisters.h"
#include "sim/ImageFeatures.h"
#include "sim/PIOModel.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/ProfilometerModel.h"
#include "sim/RegisterPages.h"
#include "sim/SecondHead.h"
#include "sim/SequencedRegisters.h"
#include "sim/SequencerModel.h"
#include "sim/TriggerModel.h"
#include "sim/UARTModel.h"
#include "sim/UserLutModel.h"
#include "sim/UserSetModel.h"
#include "sim/UserSetRegisters.h"
#include "sim/VideoPeripheralModel.h"

namespace CVynUSB3::Sim {

namespace {

// The FlashFeature peripheral, added to the peripheral area only when the user sets keep their
// flash feature record.
constexpr uint32_t kFlashFeaturePeripheral = 16;

// True when endpoint 0x01 and endpoint 0x81 both appear somewhere in the port's alternate
// settings, not necessarily in the same one; a port without both gets no ControlResponder.
bool HasControlPair(const Platform::UsbDeviceDescription& description)
{
    bool out = false, in = false;
    for (const auto& alt : description.altSettings)
        for (const auto& endpoint : alt.endpoints) {
            out = out || endpoint.address == 0x01;
            in = in || endpoint.address == 0x81;
        }
    return out && in;
}

// Puts the feature set into bits 31..16 of the revision and keeps its low 16 bits; for example,
// feature set 2 with revision 0x040A0000 gives 0x00020000. With revisionFromFeatureSet off, or no
// feature set, the revision stays as given.
CameraModel WithFeatureRevision(CameraModel model)
{
    if (model.fullFeatureSet && model.revisionFromFeatureSet)
        model.revision = static_cast<uint32_t>(*model.fullFeatureSet) << 16 | (model.revision & 0xFFFFu);
    return model;
}

} // namespace

// Members initialise in declaration order, so deviceRegisters_ already sees the revision adjusted
// by WithFeatureRevision, and imageFeatures_ exists before any call to PeripheralArea() below.
Camera::Camera(CameraModel model)
    : model_(WithFeatureRevision(std::move(model))), deviceRegisters_(registers_, model_),
      imageFeatures_(model_.fullFeatureSet ? std::make_unique<ImageFeatures>(registers_, *model_.fullFeatureSet)
                                           : nullptr),
      acquisition_(registers_, model_.acquisition)
{
    // Without image features, this first call to PeripheralArea() creates the camera's own area,
    // which every later peripheral model then shares.
    if (model_.videoPeripherals)
        videoPeripherals_ = std::make_unique<VideoPeripheralModel>(registers_, PeripheralArea(), *model_.videoPeripherals);
    if (model_.video)
        video_ = std::make_unique<VideoRegisterMap>(
            registers_, *model_.video, imageFeatures_ ? &imageFeatures_->GetFeatures() : nullptr);
    // The pages come first because AddSequencedRegisters pages the feature and video registers
    // through them, and the sequencer switches between them.
    if (model_.sequencer) {
        pages_ = std::make_unique<RegisterPages>(registers_, model_.sequencer->GetPageCount());
        AddSequencedRegisters(*pages_, registers_, imageFeatures_ ? &imageFeatures_->GetFeatures() : nullptr,
                              video_.get());
        sequencer_ = std::make_unique<SequencerModel>(registers_, PeripheralArea(), *pages_, *model_.sequencer);
    }
    if (model_.triggers)
        triggers_ = std::make_unique<TriggerModel>(registers_, PeripheralArea(), *model_.triggers);
    if (model_.uart)
        uart_ = std::make_unique<UARTModel>(registers_, PeripheralArea(), *model_.uart);
    if (model_.profilometer)
        profilometer_ = std::make_unique<ProfilometerModel>(registers_, PeripheralArea(), *model_.profilometer);
    if (model_.userLut)
        userLut_ = std::make_unique<UserLutModel>(registers_, PeripheralArea(), *model_.userLut);
    if (model_.calibration)
        calibration_ = std::make_unique<CalibrationModel>(registers_, PeripheralArea(), *model_.calibration);
    // Without a sequencer, pages_ is null here and the PIO gets no pages.
    if (model_.pio)
        pio_ = std::make_unique<PIOModel>(registers_, *model_.pio, pages_.get());
    if (model_.userSets) {
        // Peripheral 16 is added before the user set model and its registers are built, so a set
        // can hold its record.
        if (model_.userSets->flashFeature)
            PeripheralArea().AddPeripheral(kFlashFeaturePeripheral);
        userSets_ = std::make_unique<UserSetModel>(registers_, deviceRegisters_, *model_.userSets);
        // An area exists only if the feature set has one or an earlier step created the camera's
        // own. Adding peripheral 16 above creates it, so with the flash feature it is never null.
        PeripheralAreaModel* area = imageFeatures_ || peripherals_ ? &PeripheralArea() : nullptr;
        AddUserSetRegisters(*userSets_, registers_, imageFeatures_ ? &imageFeatures_->GetFeatures() : nullptr,
                            video_.get(), area, triggers_.get(), pio_.get());
    }
    if (model_.basicIO)
        basicIO_ = std::make_unique<BasicIOModel>(registers_, *model_.basicIO);
    if (model_.legacyTrigger)
        legacyTrigger_ = std::make_unique<LegacyTriggerModel>(registers_, *model_.legacyTrigger);
    for (size_t i = 0; i < model_.GetPortCount(); ++i)
        ports_.push_back(std::make_shared<SimUsbPort>(model_.DescribePort(i)));
    StreamSettings stream;
    // The frame header version follows the device family of the master's product ID.
    stream.headerVersion = HeaderVersionOfFamily(model_.GetDeviceFamily());
    stream.colorFilter = model_.colorFilter;
    // The streamer may unplug the camera through this callback, which is why the destructor
    // destroys it before anything else.
    streamer_ = std::make_unique<FrameStreamer>(registers_, ports_, [this] { Unplug(); }, stream);
    streamer_->SetRegisterOverlay([this](StreamSettings& settings) {
        ApplyStreamRegisters(registers_, video_.get(), videoPeripherals_.get(), model_.videoPeripherals, settings);
        if (model_.secondHead)
            ApplySecondHead(registers_, video_.get(), *model_.secondHead, settings);
    });
    streamer_->SetFrameRateSource([this] { return CurrentFrameRate(registers_, video_.get()); });
    // The frame start hook exists only with a sequencer.
    if (sequencer_)
        streamer_->SetFrameStartHook([this] { sequencer_->OnFrameStart(); });
    streamer_->SetChunkFactsSource(
        [this](uint32_t frame, std::chrono::steady_clock::time_point start) { return TakeChunkFacts(frame, start); });
    // The triggers take precedence over the legacy trigger when a model sets both; with neither,
    // no gate is set.
    if (triggers_)
        streamer_->SetFrameStartGate(triggers_->GetFrameStartGate());
    else if (legacyTrigger_)
        streamer_->SetFrameStartGate(legacyTrigger_->GetFrameStartGate());
    // Each responder gets its port's index.
    for (size_t i = 0; i < ports_.size(); ++i)
        if (HasControlPair(ports_[i]->GetDescription()))
            responders_.push_back(std::make_unique<ControlResponder>(*this, static_cast<uint32_t>(i)));
}

PeripheralAreaModel& Camera::PeripheralArea()
{
    // Once image features exist, peripherals_ is never created.
    if (imageFeatures_)
        return imageFeatures_->GetPeripherals();
    if (peripherals_ == nullptr)
        peripherals_ = std::make_unique<PeripheralAreaModel>(registers_);
    return *peripherals_;
}

// Each field is filled only when its model exists, and otherwise keeps its ChunkFacts default. The
// time stamp is narrowed to 16 bits.
ChunkFacts Camera::TakeChunkFacts(uint32_t frame, std::chrono::steady_clock::time_point start) const
{
    ChunkFacts facts;
    if (videoPeripherals_)
        facts.timeStamp = static_cast<uint16_t>(videoPeripherals_->GetTimeStampAt(start));
    if (triggers_)
        facts.encoderPosition = triggers_->GetPeripherals().GetEncoderCount();
    if (pio_)
        facts.inputStatus = pio_->GetInputStatus();
    // The camera has no burst length of its own (no frame-counter feature):
    // an acquisition is one burst, and the burst number counts its frames
    // as the frame number does.
    facts.burstNumber = static_cast<uint16_t>(frame);
    // The page goes through int16_t to uint16_t, so a page of -1 would read 0xFFFF.
    if (pages_)
        facts.sequencerPage = static_cast<uint16_t>(static_cast<int16_t>(pages_->GetPage()));
    return facts;
}

Camera::~Camera()
{
    // Unplug locks mutex_; resetting the streamer first keeps its unplug callback from racing the
    // camera's own Unplug and from outliving the camera.
    streamer_.reset(); // it may unplug the camera: it goes first
    Unplug();
    responders_.clear();
}

SimUsbPort& Camera::GetPort(size_t index) const
{
    if (index >= ports_.size())
        throw ArgumentOutOfRangeException(L"index");
    return *ports_[index];
}

// Refuses the whole operation before changing anything when any port is plugged in already. Ports
// are plugged in index order, master first.
void Camera::PlugInto(const std::shared_ptr<SimBus>& bus)
{
    std::lock_guard lock(mutex_);
    for (const auto& port : ports_)
        if (port->IsPlugged())
            throw InvalidOperationException(L"The simulated camera is plugged in already.");
    bus_ = bus;
    // The initialising phase starts only when the model asks for busy reads or a busy time after
    // plugging in.
    if (model_.busyReadsAfterPlug != 0 || model_.busyTimeAfterPlug.count() > 0)
        deviceRegisters_.StartInitialising(model_.busyReadsAfterPlug, model_.busyTimeAfterPlug);
    for (const auto& port : ports_)
        bus->Plug(port);
}

// Unplugs every port on the bus of the last PlugInto; without a live bus it does nothing.
void Camera::Unplug()
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<SimBus> bus = bus_.lock();
    if (bus == nullptr)
        return; // the bus went away and unplugged everything
    for (const auto& port : ports_)
        bus->Unplug(*port);
}

void Camera::UnplugPort(size_t index)
{
    // Validates the index outside the lock; without a live bus the call does nothing.
    SimUsbPort& port = GetPort(index);
    std::lock_guard lock(mutex_);
    if (std::shared_ptr<SimBus> bus = bus_.lock())
        bus->Unplug(port);
}

void Camera::PlugPort(size_t index)
{
    // Called only for its index check, which throws ArgumentOutOfRangeException before ports_ is
    // indexed below.
    GetPort(index);
    std::lock_guard lock(mutex_);
    std::shared_ptr<SimBus> bus = bus_.lock();
    if (bus == nullptr)
        throw InvalidOperationException(L"The simulated camera has no bus to plug into.");
    bus->Plug(ports_[index]);
}

// Reads the ports without taking mutex_; true when any port is plugged in.
bool Camera::IsPlugged() const
{
    for (const auto& port : ports_)
        if (port->IsPlugged())
            return true;
    return false;
}

} // namespace CVynUSB3::Sim
