#pragma once

#include "sim/FeatureCouplings.h"
#include "sim/FeatureRegisterModel.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterSpace.h"

#include <cstdint>

namespace CVynUSB3::Sim {

// The image features of a full colour camera in a register space: the
// feature set of a firmware revision (SimFeature::FullSet), its vendor
// areas (FullSetPeripherals: the unit map and the matrix block) and the
// couplings between the features, the matrix switch included.
class ImageFeatures {
public:
    ImageFeatures(RegisterSpace& space, uint16_t revision);
    ImageFeatures(const ImageFeatures&) = delete;
    ImageFeatures& operator=(const ImageFeatures&) = delete;

    uint16_t GetRevision() const noexcept { return revision_; }
    FeatureRegisterModel& GetFeatures() noexcept { return features_; }
    PeripheralAreaModel& GetPeripherals() noexcept { return peripherals_; }
    // The control word of the colour-correction matrix (peripheral 13).
    uint32_t GetMatrixControlAddress() const noexcept;

private:
    const uint16_t revision_;
    FeatureRegisterModel features_;
    PeripheralAreaModel peripherals_;
    FeatureCouplings couplings_; // last: detaches before the model goes
};

} // namespace CVynUSB3::Sim
