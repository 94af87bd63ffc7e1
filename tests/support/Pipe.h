#pragma once

#include <unistd.h>

namespace VynTestSupport {

// A pipe between a test and a child it forks, one byte per step. Each side
// closes the end it does not use, so a side that ends (or fails an assertion
// and returns) makes the other's Receive see the end instead of blocking.
class Pipe {
public:
    Pipe() { ok_ = pipe(fds_) == 0; }
    ~Pipe()
    {
        CloseReadEnd();
        CloseWriteEnd();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool IsOpen() const noexcept { return ok_; }
    void CloseReadEnd() noexcept { Close(fds_[0]); }
    void CloseWriteEnd() noexcept { Close(fds_[1]); }
    // Sends one byte; false when the reader has gone.
    bool Send(char byte = 1) noexcept { return fds_[1] >= 0 && write(fds_[1], &byte, 1) == 1; }
    // Waits for one byte; false at the end of the pipe.
    bool Receive(char& byte) noexcept { return fds_[0] >= 0 && read(fds_[0], &byte, 1) == 1; }
    bool Receive() noexcept
    {
        char ignored;
        return Receive(ignored);
    }

private:
    static void Close(int& fd) noexcept
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

} // namespace VynTestSupport
