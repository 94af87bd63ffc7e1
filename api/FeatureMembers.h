#pragma once

// The camera facades' feature members that convert more than their
// arguments' types (list Features.inc).

#include "api/FacadeTargets.h"
#include "api/PublicConversions.h"
#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace VynUSB3::Detail {

// The members that convert more than their arguments' types. Arguments are
// checked before the camera is reached.
struct FeatureMembersOf {
    explicit FeatureMembersOf(CameraState& camera) : camera_(camera) {}

    void SetFeatureOff(Feature feature) const
    {
        const CVynUSB3::Feature id = In(feature);
        TargetFeatures(camera_).SetFeatureOn(id, false);
    }
    void SetColorCorrectionMatrix(const Matrix<float>& matrix) const
    {
        const CVynUSB3::Array<float> values = Matrix3x3In(matrix);
        TargetFeatures(camera_).SetColorCorrectionMatrix(values);
    }
    Matrix<float> GetColorCorrectionMatrix() const
    {
        return MatrixOut(TargetFeatures(camera_).GetColorCorrectionMatrix(), kMatrixColumns);
    }
    // Its length is the camera's to check.
    void SetColorCorrectionOffset(const std::vector<float>& offset) const
    {
        CVynUSB3::Array<float> values(offset.size());
        std::copy(offset.begin(), offset.end(), values.begin());
        TargetFeatures(camera_).SetColorCorrectionOffset(values);
    }

private:
    static constexpr uint32_t kMatrixColumns = 3;
    CameraState& camera_;
};

} // namespace VynUSB3::Detail
