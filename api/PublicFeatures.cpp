// The camera facade's feature members (lists Features.inc and
// FeatureInquiry.inc).

#include "VynUSB3/GenericCamera.h"

#include "api/FacadeState.h"
#include "api/Forwarding.h"
#include "controls/IFeatureController.h"
#include "controls/IFeatureInquireable.h"

#include <algorithm>

namespace VynUSB3 {
namespace {

CVynUSB3::IFeatureController& TargetFeatures(Detail::CameraState& state)
{
    return state.Camera().GetFeatureControllerInterface();
}

CVynUSB3::IFeatureInquireable& TargetFeatureInquiry(Detail::CameraState& state)
{
    return state.Camera().GetFeatureInquiryInterface();
}

// The members that convert more than their arguments' types. Arguments are
// checked before the camera is reached.
struct FeatureMembersOf {
    explicit FeatureMembersOf(Detail::CameraState& camera) : camera_(camera) {}

    void SetFeatureOff(Feature feature) const
    {
        const CVynUSB3::Feature id = Detail::In(feature);
        TargetFeatures(camera_).SetFeatureOn(id, false);
    }
    void SetColorCorrectionMatrix(const Matrix<float>& matrix) const
    {
        const CVynUSB3::Array<float> values = Detail::Matrix3x3In(matrix);
        TargetFeatures(camera_).SetColorCorrectionMatrix(values);
    }
    Matrix<float> GetColorCorrectionMatrix() const
    {
        return Detail::MatrixOut(TargetFeatures(camera_).GetColorCorrectionMatrix(), kMatrixColumns);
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
    Detail::CameraState& camera_;
};

} // namespace

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(GenericCamera, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, FeatureMembersOf(*state_), ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
