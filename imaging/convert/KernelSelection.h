#pragma once

#include "imaging/PixelConversion.h"
#include "imaging/convert/ConversionKernels.h"
#include "platform/os/VectorSets.h"

#include <cstddef>

namespace CVynUSB3::ConversionKernels {

// Set to "portable", this environment variable confines a process to the
// portable set, as on a processor without the vector sets (the painting
// layer's row kernels follow it too).
inline constexpr const char* KernelSetVariable = Platform::kPortableKernelsVariable;

// The kernel set that conversions use: the widest this processor runs.
const KernelSet& SelectedKernels();

// Every kernel set this processor runs, narrowest first: the portable set,
// then the vector sets the build has and the processor supports (for tests
// and benchmarks, which compare them).
size_t AvailableKernelSetCount();
const KernelSet& AvailableKernelSet(size_t index);

// ConvertImage with a chosen kernel set.
void ConvertImageWith(const KernelSet& kernels, const ConstImageView& source, const ImageView& destination,
                      uint64_t firstLine, uint64_t lineCount, FlipMode flip, RotateMode rotate);

} // namespace CVynUSB3::ConversionKernels
