#pragma once

#include "acquisition/VideoControllerFormat.h"
#include "acquisition/VideoSource.h"
#include "device/Device.h"
#include "device/ISOController.h"
#include "video/VideoController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VynDemo {

// One camera with a single head, composed of the library's parts the way
// the camera classes will compose them: the device with the streaming
// transport as its hooks, the video controller, and the head's video
// source, whose frame assembly takes the transport's packets. The camera
// classes replace this file.
class CameraSession {
public:
    explicit CameraSession(std::shared_ptr<CVynUSB3::Platform::UsbBackend> backend);
    // Stops acquisition and closes the camera before its parts go.
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // "name s/n serial" of each camera the backend lists.
    std::vector<std::string> ListCameras();
    void Open(int32_t index);
    void Close();

    std::string GetName();
    std::string GetSerialNumber();
    std::string GetFirmwareVersion();

    // Acquisition on and off: heads, transport and the camera's streaming bit.
    void SetAcquire(bool on) { video_.SetAcquire(on); }
    // Frames given up in assembly since the session began.
    uint32_t GetLostFrames() noexcept { return source_.GetAssembler().GetNumOfLostFrames(); }

    CVynUSB3::Device& GetDevice() noexcept { return *device_; }
    CVynUSB3::ISOController& GetTransport() noexcept { return *transport_; }
    CVynUSB3::VideoController& GetVideo() noexcept { return video_; }
    CVynUSB3::VideoSource& GetSource() noexcept { return source_; }

private:
    // Set while the device builds its hooks, so before the device pointer.
    CVynUSB3::ISOController* transport_ = nullptr;
    std::unique_ptr<CVynUSB3::Device> device_;
    CVynUSB3::VideoController video_;
    CVynUSB3::VideoControllerFormat format_;
    CVynUSB3::VideoSource source_;
};

} // namespace VynDemo
