#pragma once

// The camera facades' device members whose public form differs from the
// internal call (lists Registers.inc and Streaming.inc).

#include "api/FacadeTargets.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/ControlPacket.h"
#include "device/Device.h"
#include "device/ISOController.h"

#include <cstdint>
#include <vector>

namespace VynUSB3::Detail {

// The members whose public form differs from the internal call.
class DeviceMembers {
public:
    explicit DeviceMembers(CameraState& state)
        : device_(TargetDevice(state)), streaming_(TargetStreaming(state))
    {
    }

    uint32_t ReadRegister(uint32_t offset) { return device_.ReadQuadlet(offset); }
    void WriteRegister(uint32_t offset, uint32_t value) { device_.WriteQuadlet(offset, value); }

    std::vector<uint8_t> ReadBlockBytes(uint32_t offset, uint32_t count) { return ReadBlock<uint8_t>(offset, count); }
    std::vector<uint16_t> ReadBlockWords(uint32_t offset, uint32_t count)
    {
        return ReadBlock<uint16_t>(offset, count);
    }
    std::vector<uint32_t> ReadBlockQuadlets(uint32_t offset, uint32_t count)
    {
        return ReadBlock<uint32_t>(offset, count);
    }

    template <class T>
    void WriteBlock(uint32_t offset, const std::vector<T>& values)
    {
        if (values.empty())
            return;
        device_.WriteBlock(offset, reinterpret_cast<const uint8_t*>(values.data()), values.size() * sizeof(T));
    }

    void SetBandwidthLimits(const std::vector<uint32_t>& limits)
    {
        streaming_.SetBandwidthLimits(limits.empty() ? nullptr : limits.data(), limits.size());
    }

private:
    // A block too large for one answer is refused as the transaction would
    // refuse it, before a buffer of the host's count is allocated.
    template <class T>
    std::vector<T> ReadBlock(uint32_t offset, uint32_t count)
    {
        if (count == 0)
            return {};
        const size_t bytes = static_cast<size_t>(count) * sizeof(T);
        CVynUSB3::Lock lock = device_.Lock(true);
        const size_t packet = static_cast<size_t>(device_.GetMaxReadBlockBytes()) + CVynUSB3::ControlPacket::kHeaderBytes;
        if (CVynUSB3::ControlPacket::ReadBlockResponseBytes(bytes) > packet) {
            const CVynUSB3::String refusal = CVynUSB3::StringUtils::Format(
                L"Error receiving response from the camera, endpoint packet length of %u bytes exceeded.",
                static_cast<uint32_t>(packet));
            throw CVynUSB3::XFerException(
                CVynUSB3::StringUtils::Format(L"Error reading at offset 0x%08X. %s", offset, refusal),
                CVynUSB3::ControlPacket::kTransportErrorCode);
        }
        std::vector<T> values(count);
        device_.ReadBlock(reinterpret_cast<uint8_t*>(values.data()), offset, bytes);
        return values;
    }

    CVynUSB3::Device& device_;
    CVynUSB3::ISOController& streaming_;
};

} // namespace VynUSB3::Detail
