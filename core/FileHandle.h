#pragma once

#include <cstdio>
#include <memory>

namespace CVynUSB3 {

// An open C stream closed when the handle goes; a caller that must see the
// close's own result releases the handle and closes it itself.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace CVynUSB3
