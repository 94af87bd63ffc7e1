#pragma once

// The interface between the conversion dispatcher and the kernel sets. It is
// deliberately plain (no inline functions, no templates): the kernel sets are
// compiled once per instruction set, and nothing they share with the rest of
// the library may be instantiated with wider instructions than the caller's.

#include <cstddef>
#include <cstdint>

// The vector kernel sets exist only where the compiler targets x86-64, and
// not in a build that asks for the portable set alone.
#if defined(__x86_64__) && !defined(VYN_PORTABLE_KERNELS_ONLY)
#define VYN_X86_KERNELS 1
#else
#define VYN_X86_KERNELS 0
#endif

namespace CVynUSB3::ConversionKernels {

// How source pixels are read. Raw codings read as their mono counterparts;
// Clear writes zeros (a source coding that has no conversion).
enum class SourceKind : uint32_t { Mono8, Mono16, RGB24, YUV422, Clear, Count };

// What destination pixels look like.
enum class DestinationKind : uint32_t { Mono8, RGB24, Mono16, BGR24, BGRA32, ARGB32, RGB24Planar, Count };

// One slice of one frame, with the geometry already resolved: the flip is
// applied first, then the counter-clockwise quarter turns, which leaves
// whether source rows become destination columns (Transpose) and whether the
// source's x and y axes run backwards in the destination.
struct Job {
    SourceKind source;
    DestinationKind destination;
    const uint8_t* sourceBody;
    size_t sourceStride;
    size_t width;  // of the source frame
    size_t height; // of the source frame
    uint8_t* destinationBody;
    size_t destinationStride;
    size_t destinationPlaneSize; // bytes from one plane to the next (planar only)
    size_t firstLine;
    size_t lineCount;
    bool transpose;
    bool mirrorX;
    bool mirrorY;
    // The slice that zeroes the bytes beyond the pixels of every destination
    // row when rows of the destination span all slices (quarter turns).
    bool ownsRowPadding;
};

struct KernelSet {
    const char* name;
    void (*convert)(const Job& job);
};

// Plain C++, built and usable everywhere.
const KernelSet& PortableKernels();

#if VYN_X86_KERNELS
// Always usable on x86-64 (its baseline, SSE2).
const KernelSet& BaselineKernels();
// Only to be used when the processor reports AVX2.
const KernelSet& Avx2Kernels();
#endif

} // namespace CVynUSB3::ConversionKernels
