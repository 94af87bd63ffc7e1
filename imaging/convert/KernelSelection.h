#pragma once

#include "imaging/PixelConversion.h"
#include "imaging/convert/ConversionKernels.h"

#include <cstddef>

namespace CVynUSB3::ConversionKernels {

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
