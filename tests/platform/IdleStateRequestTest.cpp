#include "platform/os/IdleStateRequest.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using CVynUSB3::Platform::IdleStateRequest;

// Whether the request can be held depends on the machine; where the device
// can be written the request is held, and two may be held at once.
TEST(IdleStateRequest, HeldWhereTheLatencyDeviceCanBeWritten)
{
    const bool writable = ::access("/dev/cpu_dma_latency", W_OK) == 0;
    IdleStateRequest first;
    EXPECT_EQ(first.IsHeld(), writable);
    IdleStateRequest second;
    EXPECT_EQ(second.IsHeld(), writable);
}

} // namespace
