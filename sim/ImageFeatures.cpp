/*
 * Sets up a revision's feature registers, its peripheral blocks, a matrix placed at the matrix
 * peripheral's block, and couplings that watch that block's address.
 */
#include "sim/ImageFeatures.h"

#include "sim/SimFeatureSet.h"

namespace CVynUSB3::Sim {

ImageFeatures::ImageFeatures(RegisterSpace& space, uint16_t revision, SimMatrix matrix)
    : revision_(revision), features_(space, SimFeature::FullSet(revision)), peripherals_(space, FullSetPeripherals()),
      matrix_(space, peripherals_.GetBlockAddress(MatrixPeripheralIndex), matrix), couplings_(space, features_)
{
    couplings_.WatchMatrixSwitch(GetMatrixControlAddress());
}

// The same address the constructor gives the matrix and the couplings.
uint32_t ImageFeatures::GetMatrixControlAddress() const noexcept
{
    return peripherals_.GetBlockAddress(MatrixPeripheralIndex);
}

} // namespace CVynUSB3::Sim
