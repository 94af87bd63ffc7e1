#pragma once

#include "VynUSB3/BufferFifo.h"
#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/ChunkData.h"
#include "VynUSB3/Events.h"
#include "VynUSB3/LiveControl.h"
#include "VynUSB3/Types.h"
#include "VynUSB3/VideoTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VynUSB3::Interfaces {

// One camera head's frames: conversion settings, the frame fetches, bursts,
// FIFOs, the live window and the frame events.
class IVideoSource {
public:
    virtual ~IVideoSource() = default;

#include "VynUSB3/lists/PureMembers.h"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/SourceEvents.inc"
#include "VynUSB3/lists/EndMembers.h"
};

} // namespace VynUSB3::Interfaces
