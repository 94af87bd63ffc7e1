#include "CameraSession.h"

#include "device/DeviceRegistry.h"
#include "device/USBManager.h"

namespace VynDemo {

using namespace CVynUSB3;

namespace {

// The device class that lists every camera of the maker.
constexpr uint32_t kAnyCameraFamily = 1;
constexpr uint8_t kHead = 0;

} // namespace

CameraSession::CameraSession(std::shared_ptr<Platform::UsbBackend> backend)
    : device_(std::make_unique<Device>(
          kAnyCameraFamily,
          [this](Device& device) {
              auto transport = std::make_unique<ISOController>(device);
              transport_ = transport.get();
              return transport;
          },
          std::move(backend))),
      video_(device_.get(), transport_), format_(device_.get(), video_), source_(device_.get(), kHead, format_)
{
    video_.RegisterHead(&source_);
    transport_->RegisterConsumer(&source_.GetAssembler());
    // Cameras announced before the device existed are in its list already.
    device_->GetRegistry().GetHotplugManager().Flush();
}

CameraSession::~CameraSession()
{
    try {
        Close();
    } catch (...) {
        // A camera that fails its close (gone, say) is closed all the same
        // by the device's own destructor.
    }
}

std::vector<std::string> CameraSession::ListCameras()
{
    std::vector<std::string> cameras;
    for (const String& text : device_->GetCameraList())
        cameras.push_back(text.ToUtf8());
    return cameras;
}

void CameraSession::Open(int32_t index)
{
    device_->SetCamera(index);
}

// Closing runs the transport's closing hook: acquisition stops first.
void CameraSession::Close()
{
    device_->Close();
}

std::string CameraSession::GetName()
{
    return device_->GetName().ToUtf8();
}

std::string CameraSession::GetSerialNumber()
{
    return device_->GetSerialNumber().ToUtf8();
}

std::string CameraSession::GetFirmwareVersion()
{
    return device_->GetVersion().ToUtf8();
}

} // namespace VynDemo
