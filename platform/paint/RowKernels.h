#pragma once

// The row converters of unscaled painting: a run of source pixels to 32-bit
// BGRX pixels (the fourth byte 0). The interface is plain (no inline code, no
// templates): each set is compiled for its own instruction set, and nothing
// it shares with the rest of the library may be built with wider
// instructions than the callers'.

#include <cstddef>
#include <cstdint>

// The vector sets exist only where the compiler targets x86-64, and not in a
// build that asks for the portable kernels alone.
#if defined(__x86_64__) && !defined(VYN_PORTABLE_KERNELS_ONLY)
#define VYN_X86_ROW_KERNELS 1
#else
#define VYN_X86_ROW_KERNELS 0
#endif

namespace CVynUSB3::Platform::RowKernels {

struct RowKernelSet {
    const char* name;
    // B, G, R bytes to B, G, R, 0.
    void (*bgr24)(uint32_t* out, const uint8_t* in, size_t count);
    // Grey levels (8-bit with the grey palette) to B = G = R = level, 0.
    void (*grey8)(uint32_t* out, const uint8_t* in, size_t count);
};

// Plain C++, built and usable everywhere.
const RowKernelSet& PortableRowKernels();
#if VYN_X86_ROW_KERNELS
// Only to be used when the processor reports AVX2.
const RowKernelSet& Avx2RowKernels();
#endif

// The set that painting uses: the widest the process may run (see
// platform/os/VectorSets.h).
const RowKernelSet& SelectedRowKernels();

// Every set this process may run, narrowest first, for tests and benchmarks.
size_t AvailableRowKernelSetCount();
const RowKernelSet& AvailableRowKernelSet(size_t index);

} // namespace CVynUSB3::Platform::RowKernels
