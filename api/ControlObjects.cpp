/*
 * Builds the host-facing user LUT, calibration and user config objects over the internal camera's
 * controls. Each object reaches its control through a LivePart that raises the disposal error once
 * the camera is gone. The member bodies come from the list files, expanded through the VYN_MEMBER,
 * VYN_CUSTOM and VYN_EVENT macros. Plain members forward to a target, while custom members go to a
 * small helper struct built over state_->Get() for each call; that helper turns vectors and
 * strings into the pointer-and-length or C-string forms the internal controls take. ControlsOf
 * hands the three shared objects out after checking that the camera is still alive.
 */
#include "api/ControlObjects.h"

#include "api/Forwarding.h"
#include "calibration/ICalibrationControl.h"
#include "calibration/IUserConfig.h"
#include "calibration/IUserLutControl.h"
#include "core/Exception.h"

#include <algorithm>
#include <string>
#include <vector>

namespace VynUSB3::Detail {
namespace {

// Each Target helper gives a forwarded member the internal part it calls, and Get checks liveness
// first. The two TargetFlash overloads let the Flash list resolve for both the calibration and the
// user config facade.
CVynUSB3::IUserLutControl& TargetUserLut(const LivePart<CVynUSB3::IUserLutControl>& state)
{
    return state.Get();
}
CVynUSB3::ICalibrationControl& TargetCalibration(const LivePart<CVynUSB3::ICalibrationControl>& state)
{
    return state.Get();
}
CVynUSB3::IUserConfig& TargetUserConfig(const LivePart<CVynUSB3::IUserConfig>& state)
{
    return state.Get();
}
CVynUSB3::IFlashCapable& TargetFlash(const LivePart<CVynUSB3::ICalibrationControl>& state)
{
    return state.Get();
}
CVynUSB3::IFlashCapable& TargetFlash(const LivePart<CVynUSB3::IUserConfig>& state)
{
    return state.Get();
}

// The table index as the camera takes it: 8 bits, larger ones as 255 (which
// the control then refuses as out of range).
uint8_t LutIndex(uint32_t index)
{
    // For example, index 7 stays 7, while 300 becomes 255.
    return static_cast<uint8_t>(std::min<uint32_t>(index, 255));
}

template <class T>
void RequireSameLength(const std::vector<T>& red, const std::vector<T>& green, const std::vector<T>& blue)
{
    // Only the sizes are compared, so three empty vectors pass.
    if (red.size() != green.size() || red.size() != blue.size())
        throw CVynUSB3::ArgumentException::FromSentence(L"Array length of the three LUT arrays must be the same.");
}

// The user LUT members with logic of their own.
struct UserLutCalls {
    CVynUSB3::IUserLutControl& lut;

    uint32_t GetLutLenght() const { return lut.GetLutLength(); }
    bool LutWritable(uint32_t index) const { return lut.LutWritable(LutIndex(index)); }

    template <class T>
    void Write(uint32_t index, const std::vector<T>& red, const std::vector<T>& green, const std::vector<T>& blue) const
    {
        RequireSameLength(red, green, blue);
        // The size of red stands for all three arrays, which RequireSameLength has just checked.
        lut.Write(LutIndex(index), red.data(), green.data(), blue.data(), red.size());
    }
    template <class T>
    void Write(uint32_t index, const std::vector<T>& data) const
    {
        // A single array carries every channel, and its size goes to the control as it is.
        lut.Write(LutIndex(index), data.data(), data.size());
    }
    void Write(uint32_t index, const std::string& fileName) const
    {
        // The temporary from In lives until the end of this full expression, so the C string stays
        // valid for the whole Write call.
        lut.Write(LutIndex(index), In(fileName).CStr());
    }
    template <class T>
    void VolatileWrite(const std::vector<T>& red, const std::vector<T>& green, const std::vector<T>& blue) const
    {
        RequireSameLength(red, green, blue);
        lut.VolatileWrite(red.data(), green.data(), blue.data(), red.size());
    }
    template <class T>
    void VolatileWrite(const std::vector<T>& data) const
    {
        lut.VolatileWrite(data.data(), data.size());
    }
};

struct CalibrationCalls {
    CVynUSB3::ICalibrationControl& calibration;

    void SetDSNU(const std::vector<uint16_t>& coeffs) const { calibration.SetDSNU(coeffs.data(), coeffs.size()); }
    void SetPRNU(const std::vector<double>& coeffs) const { calibration.SetPRNU(coeffs.data(), coeffs.size()); }
};

struct XmlFileCalls {
    CVynUSB3::IXmlCapable& target;

    // Both the calibration and the user config facades use these calls, reaching their control as
    // an IXmlCapable.
    void SaveXml(const std::string& fileName) const { target.SaveToFile(In(fileName).CStr()); }
    void LoadXml(const std::string& fileName) const { target.LoadFromFile(In(fileName).CStr()); }
};

} // namespace

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(UserLutFacade, target, ret, name, params, args)
// Each custom call builds a fresh helper over state_->Get(), so liveness is checked on every call
// rather than once.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(UserLutFacade, UserLutCalls{state_->Get()}, ret, name, params, args)
// VYN_EVENT expands to nothing, so any event entry in these lists produces no code here.
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserLut.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(CalibrationFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(CalibrationFacade, CalibrationCalls{state_->Get()}, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Calibration.inc"
#include "VynUSB3/lists/Flash.inc"
#undef VYN_CUSTOM
// VYN_CUSTOM is redefined after the calibration and flash lists, so the XmlFile list's custom
// members go to XmlFileCalls instead of CalibrationCalls.
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(CalibrationFacade, XmlFileCalls{state_->Get()}, ret, name, params, args)
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(UserConfigFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(UserConfigFacade, XmlFileCalls{state_->Get()}, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserConfig.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

// All three objects share the camera's alive flag, so disposing the camera makes each of them
// raise at once. Camera() raises for a camera without the full part, so only a full camera can
// build these objects.
ControlObjects::ControlObjects(CameraState& camera)
    : userLut(std::make_shared<UserLutFacade>(
          LivePart<CVynUSB3::IUserLutControl>{camera.alive, &camera.Camera().GetUserLut()})),
      calibration(std::make_shared<CalibrationFacade>(
          LivePart<CVynUSB3::ICalibrationControl>{camera.alive, &camera.Camera().GetCalibration()})),
      userConfig(std::make_shared<UserConfigFacade>(
          LivePart<CVynUSB3::IUserConfig>{camera.alive, &camera.Camera().GetUserConfigInterface()}))
{
}

const ControlObjects& ControlsOf::Objects() const
{
    // Liveness is checked before controls is dereferenced, so after disposal the getters raise
    // instead of handing objects out.
    RequireAlive(*camera_.alive);
    return *camera_.controls;
}

std::shared_ptr<Interfaces::IUserLutControl> ControlsOf::GetUserLut() const
{
    return Objects().userLut;
}

std::shared_ptr<Interfaces::ICalibrationControl> ControlsOf::GetCalibration() const
{
    return Objects().calibration;
}

std::shared_ptr<Interfaces::IUserConfig> ControlsOf::GetUserConfig() const
{
    return Objects().userConfig;
}

} // namespace VynUSB3::Detail
