#pragma once

#include <cstdint>
#include <span>
#include <stop_token>
#include <thread>

namespace CVynUSB3::Sim {

class Camera;

// The camera's side of the control channel on one USB port: a thread
// ("VynSimCtrl<port>") that takes each request from the OUT endpoint 0x01,
// carries it out on the register space, logs it and answers on the IN
// endpoint 0x81, applying the camera's injected faults. Malformed requests
// are dropped unanswered and counted. Answers leave on this thread, never
// inside the host's call.
class ControlResponder {
public:
    ControlResponder(Camera& camera, uint32_t portIndex);
    ~ControlResponder(); // stops and joins the thread
    ControlResponder(const ControlResponder&) = delete;
    ControlResponder& operator=(const ControlResponder&) = delete;

private:
    void Run(std::stop_token stop);
    void Handle(std::span<const uint8_t> packet, std::stop_token stop);

    Camera& camera_;
    const uint32_t portIndex_;
    std::jthread thread_;
};

} // namespace CVynUSB3::Sim
