#pragma once

#include "VynUSB3/Export.h"

#include <exception>
#include <string>

namespace VynUSB3 {

// The root of every error the library raises to its host, catchable as
// std::exception; what() is the message in UTF-8.
class VYNUSB3_API Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// The library's own kinds.
class VYNUSB3_API VynException : public Exception {
public:
    using Exception::Exception;
};

class VYNUSB3_API AcqThreadException : public VynException {
public:
    using VynException::VynException;
};

class VYNUSB3_API VideoModeException : public VynException {
public:
    VideoModeException() : VynException("Invalid video mode parameters") {}
    using VynException::VynException;
};

class VYNUSB3_API LowSpeedException : public VynException {
public:
    LowSpeedException() : VynException("SuperSpeed unavailable.") {}
    using VynException::VynException;
};

// The usual kinds of a host program.
class VYNUSB3_API ArgumentException : public Exception {
public:
    ArgumentException(std::string message, std::string paramName)
        : Exception(std::move(message)), paramName_(std::move(paramName))
    {
    }
    // The argument at fault; empty when the message is a whole sentence.
    const std::string& ParamName() const noexcept { return paramName_; }

private:
    std::string paramName_;
};

class VYNUSB3_API ArgumentOutOfRangeException : public ArgumentException {
public:
    // Parameter name first, as the host's own kind takes them.
    ArgumentOutOfRangeException(std::string paramName, std::string message)
        : ArgumentException(std::move(message), std::move(paramName))
    {
    }
};

class VYNUSB3_API InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

class VYNUSB3_API OutOfMemoryException : public Exception {
public:
    // An allocation that failed without a message of the library's own.
    OutOfMemoryException() : Exception("Insufficient memory to continue the execution of the program.") {}
    using Exception::Exception;
};

class VYNUSB3_API TimeoutException : public Exception {
public:
    using Exception::Exception;
};

class VYNUSB3_API NotImplementedException : public Exception {
public:
    using Exception::Exception;
};

} // namespace VynUSB3
