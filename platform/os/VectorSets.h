#pragma once

namespace CVynUSB3::Platform {

// Set to "portable", this environment variable confines a process to the
// plain C++ pixel kernels, as on a processor without the vector sets: how CI
// tests those kernels without a build of their own.
inline constexpr const char* kPortableKernelsVariable = "VYNUSB3_CONVERSION_KERNELS";

// The vector instruction sets that pixel kernels may use in this process:
// those the processor runs, none where the variable above asks for the
// portable kernels. Found once per process.
struct VectorSets {
    bool sse2 = false; // the x86-64 baseline
    bool avx2 = false;
};
const VectorSets& UsableVectorSets() noexcept;

} // namespace CVynUSB3::Platform
