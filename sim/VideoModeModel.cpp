#include "sim/VideoModeModel.h"

namespace CVynUSB3::Sim {

std::vector<VideoModeModel> SimVideo::DefaultModes()
{
    // Mode 0: the whole sensor; mode 1: a faster half-size readout with
    // the frame-rate scale 100 and neither ADC choice nor binning.
    VideoModeModel full;
    VideoModeModel half;
    half.mode = 1;
    half.features = ModeBlock::HasFrameRate | ModeBlock::HasPacketSize | ModeBlock::HasLightMeter;
    half.sensorWidth = 512;
    half.sensorHeight = 384;
    half.baseLinePeriod = 500;
    return {full, half};
}

SimVideo SimVideo::Colour()
{
    SimVideo video;
    for (VideoModeModel& mode : video.modes)
        mode.offeredCodings = {0, 4, 9, 10}; // Mono 8, RGB 24, Raw 8, Raw 16
    video.extendedInquiry = VideoRegister::HasSensorType;
    video.sensorType = 1;
    return video;
}

} // namespace CVynUSB3::Sim
