#pragma once

#include "sim/FeatureCouplings.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/MatrixPeripheralModel.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterSpace.h"

#include <cstdint>

namespace CVynUSB3::Sim {

// The image features of a full colour camera in a register space: the
// feature set of a firmware revision (SimFeature::FullSet), its vendor
// areas (FullSetPeripherals: the unit map and the matrix block) and the
// couplings between the features, the matrix switch included. The matrix
// block is the camera's matrix peripheral, laid before the couplings so
// that they watch its control word.
class ImageFeatures {
public:
    ImageFeatures(RegisterSpace& space, uint16_t revision, SimMatrix matrix = {});
    ImageFeatures(const ImageFeatures&) = delete;
    ImageFeatures& operator=(const ImageFeatures&) = delete;

    uint16_t GetRevision() const noexcept { return revision_; }
    FeatureRegisterModel& GetFeatures() noexcept { return features_; }
    PeripheralAreaModel& GetPeripherals() noexcept { return peripherals_; }
    MatrixPeripheralModel& GetMatrix() noexcept { return matrix_; }
    // The control word of the colour-correction matrix (peripheral 13).
    uint32_t GetMatrixControlAddress() const noexcept;

private:
    const uint16_t revision_;
    FeatureRegisterModel features_;
    PeripheralAreaModel peripherals_;
    MatrixPeripheralModel matrix_;
    FeatureCouplings couplings_; // last: detaches before the model goes
};

} // namespace CVynUSB3::Sim
