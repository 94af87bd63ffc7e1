#pragma once

#include "VideoCamera.h"

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "core/GlobalOptions.h"
#include "core/Runnable.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/ImageFeatures.h"
#include "sim/SimBus.h"
#include "sim/TransactionLog.h"
#include "sim/VideoModeModel.h"
#include "video/PartialScanDescriptor.h"
#include "video/VideoController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

namespace VynVideoTest {

// One quadlet written into a mode block: its offset and value.
struct BlockWrite {
    uint32_t offset = 0;
    uint32_t value = 0;
    friend bool operator==(const BlockWrite&, const BlockWrite&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const BlockWrite& write)
{
    return out << std::hex << "{0x" << write.offset << " := 0x" << write.value << "}" << std::dec;
}

// The full colour camera with video modes (and, when given, video
// peripherals), opened the way a camera opens it: the feature parts
// refreshed and registered with the video controller, then the controller
// initialised. FormatChanged is counted. The firmware revision is also the
// feature-table version. The register cache is on unless a test switches it
// off; it is switched on again at the end.
class ModeCamera {
public:
    explicit ModeCamera(SimVideo video = SimVideo{}, SimVideoPeripherals peripherals = {}, bool initialize = true,
                        SimAcquisition acquisition = {}, uint16_t revision = 2)
        : camera(ModelWith(std::move(video), std::move(peripherals), acquisition, revision))
    {
        GlobalOptions::SetRegisterCacheEnabled(true);
        camera.PlugInto(bus);
        bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
        device.SetCamera(0);
        inquiry.SetFeatureTableVersion(revision);
        inquiry.RefreshFeatures();
        features.UpdateForFirmware();
        controller.RegisterFeatureParts(&inquiry, &features);
        controller.SetFormatChangedHook(std::make_unique<FunctionRunnable>([this] { ++formatChanges; }));
        if (initialize)
            controller.Initialize();
        camera.GetLog().Clear();
    }
    ~ModeCamera()
    {
        device.Close();
        camera.Unplug();
        GlobalOptions::SetRegisterCacheEnabled(true);
    }
    ModeCamera(const ModeCamera&) = delete;
    ModeCamera& operator=(const ModeCamera&) = delete;

    PartialScanDescriptor& Current() { return *controller.GetCurrentPartialScanDescriptor(); }
    ModeBlockModel& Block(uint8_t mode) { return *camera.GetVideo()->GetModeBlock(mode); }
    uint32_t BlockRegister(uint8_t mode, uint32_t offset) { return Block(mode).AddressOf(offset); }
    void Poke(uint8_t mode, uint32_t offset, uint32_t value)
    {
        camera.GetRegisters().Poke(BlockRegister(mode, offset), value);
    }
    uint32_t Peek(uint8_t mode, uint32_t offset) { return camera.GetRegisters().Peek(BlockRegister(mode, offset)); }
    // A value the camera holds but has not applied yet.
    bool Unapplied() { return camera.GetVideo()->HasUnappliedValues(); }

    size_t Mark() { return camera.GetLog().GetCount(); }
    std::vector<Transaction> Since(size_t mark) { return camera.GetLog().GetEntriesSince(mark); }
    // The quadlet writes into a mode's block since a mark.
    std::vector<BlockWrite> WritesTo(uint8_t mode, size_t mark)
    {
        const uint32_t base = Block(mode).GetBlockAddress();
        std::vector<BlockWrite> writes;
        for (const Transaction& entry : Since(mark))
            if (entry.kind == TransactionKind::WriteQuadlet && entry.address - base < 0x100)
                writes.push_back({entry.address - base, entry.value});
        return writes;
    }
    size_t WriteCount(size_t mark)
    {
        size_t count = 0;
        for (const Transaction& entry : Since(mark))
            count += entry.IsWrite() ? 1 : 0;
        return count;
    }

    std::shared_ptr<SimBus> bus = std::make_shared<SimBus>();
    Camera camera;
    Device device{1, {}, bus};
    FeatureInquireable inquiry{&device, 0};
    FeatureController features{&device, &inquiry, 0};
    VideoController controller{&device};
    int formatChanges = 0;

private:
    static CameraModel ModelWith(SimVideo video, SimVideoPeripherals peripherals, SimAcquisition acquisition,
                                 uint16_t revision)
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.fullFeatureSet = revision;
        model.video = std::move(video);
        model.videoPeripherals = std::move(peripherals);
        model.acquisition = acquisition;
        return model;
    }
};

// A mode numbered `number` with the simulator's default figures.
inline VideoModeModel ModeNumbered(uint8_t number)
{
    VideoModeModel mode;
    mode.mode = number;
    return mode;
}

// A camera of one mode 0.
inline SimVideo OneMode(VideoModeModel mode)
{
    SimVideo video;
    mode.mode = 0;
    video.modes = {std::move(mode)};
    video.currentMode = 0;
    return video;
}

// A mode offering every setting: 2048 x 1088, units 16 x 2, positions 8 x 2,
// Mono 8, Mono 16 and Raw 8, polarised outputs 0 to 7, chunk data on.
inline VideoModeModel RichMode()
{
    namespace B = CVynUSB3::Sim::ModeBlock;
    VideoModeModel mode;
    mode.features |= B::HasChunkData | B::HasFrameCombiner | B::HasExposureMode | B::HasPolarizedOutput |
                     B::HasDualVideoOutput;
    mode.sensorWidth = 2048;
    mode.sensorHeight = 1088;
    mode.unitSizeX = 16;
    mode.unitStartX = 8;
    mode.offeredCodings = {0, 5, 9};
    mode.offeredPolarizedOutputs = 0x00FF;
    mode.flags = B::EnableChunkData;
    mode.shutterFloorMinimum = 10;
    mode.shutterFloor = 20;
    return mode;
}

// The peripherals a rich mode needs: chunk data offering the frame number,
// time stamp, both frame encoder positions and the line number; the frame
// combiner (sizes up to 16); Global shutter and Rolling shutter.
inline SimVideoPeripherals RichPeripherals()
{
    SimVideoPeripherals peripherals;
    SimChunkData chunk;
    chunk.offeredFields = ChunkDataFieldMask(ChunkDataField::FrameNumber) |
                          ChunkDataFieldMask(ChunkDataField::FrameTimeStamp) |
                          ChunkDataFieldMask(ChunkDataField::FrameEncoderPosition16) |
                          ChunkDataFieldMask(ChunkDataField::FrameEncoderPosition32) |
                          ChunkDataFieldMask(ChunkDataField::LineNumber);
    peripherals.chunkData = chunk;
    peripherals.frameCombiner = SimFrameCombiner{};
    peripherals.exposureMode = SimExposureMode{0xA0000000};
    return peripherals;
}

// Checks the kind, the argument name and the whole message of an argument error.
template <class Error, class Body>
void ExpectArgumentError(Body&& body, const wchar_t* name, const wchar_t* message)
{
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        if constexpr (std::is_same_v<Error, ArgumentException>) {
            EXPECT_EQ(dynamic_cast<const ArgumentOutOfRangeException*>(&error), nullptr) << "an out-of-range error";
        }
        EXPECT_STREQ(error.GetArgumentName(), name);
        EXPECT_STREQ(error.GetMessage(), message);
    }
}

} // namespace VynVideoTest
