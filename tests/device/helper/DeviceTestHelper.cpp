// A second process for the tests of locks that processes share: it plugs
// its own simulated camera (the strings of the suite's default camera) and
// drives a device on commands read line by line from stdin, answering one
// line each on stdout.

#include "device/SimCameraSupport.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

using namespace VynDeviceTest;

namespace {

std::string Hex(uint32_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

} // namespace

int main()
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    auto device = std::make_unique<TestDevice>();
    std::optional<CVynUSB3::Lock> held;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string reply;
        try {
            if (command == "attach") {
                (*device)->SetCamera(0);
                reply = "ok";
            } else if (command == "lock") {
                held.emplace((*device)->LockTransactions(true));
                reply = "locked";
            } else if (command == "unlock") {
                held.reset();
                reply = "unlocked";
            } else if (command == "read") {
                reply = "read " + Hex((*device)->ReadQuadlet(Device::kFirmwareVersionRegister));
            } else if (command == "tryopen" || command == "isbusy") {
                int32_t index = 0;
                words >> index;
                const bool result = command == "tryopen" ? (*device)->TryOpen(index) : (*device)->IsBusy(index);
                reply = result ? "true" : "false";
            } else if (command == "close") {
                (*device)->Close();
                reply = "closed";
            } else if (command == "quit") {
                break;
            } else {
                reply = "unknown " + command;
            }
        } catch (const CVynUSB3::Exception& error) {
            reply = std::string("error ") + error.what();
        }
        std::cout << reply << std::endl;
    }
    held.reset();
    device.reset();
    return 0;
}
