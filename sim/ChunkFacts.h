#pragma once

#include <cstdint>

namespace CVynUSB3::Sim {

// What the camera's chunk fields report for one frame, taken as the frame
// starts. The line records carry the encoder position and input levels of
// the frame's start too (the camera samples them once a frame), each with
// its own line number.
struct ChunkFacts {
    // The camera clock at the frame's start, in the unit of the time-stamp
    // exponent then in effect (low 16 bits).
    uint16_t timeStamp = 0;
    // The encoder's count (16 bits unless the encoder counts 32); 0 without
    // an encoder.
    uint32_t encoderPosition = 0;
    // Bit i: the input level of I/O port i.
    uint16_t inputStatus = 0;
    // The frame's place in its acquisition burst, from 0.
    uint16_t burstNumber = 0;
    // The sequencer page the frame was taken with (-1 as 0xFFFF).
    uint16_t sequencerPage = 0;

    bool operator==(const ChunkFacts&) const = default;
};

} // namespace CVynUSB3::Sim
