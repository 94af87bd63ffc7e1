#pragma once

// The camera's control objects as the host sees them: each made once with
// the facade, over the internal camera's own control, and valid while the
// camera is (afterwards every member raises the disposal error).

#include "VynUSB3/Interfaces/ICalibrationControl.h"
#include "VynUSB3/Interfaces/IUserConfig.h"
#include "VynUSB3/Interfaces/IUserLutControl.h"
#include "api/FacadeState.h"

#include <memory>

namespace CVynUSB3 {
class IUserLutControl;
class ICalibrationControl;
class IUserConfig;
} // namespace CVynUSB3

namespace VynUSB3::Detail {

class UserLutFacade final : public Interfaces::IUserLutControl {
public:
    explicit UserLutFacade(LivePart<CVynUSB3::IUserLutControl> target)
        : state_(std::make_unique<LivePart<CVynUSB3::IUserLutControl>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/UserLut.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IUserLutControl>> state_;
};

class CalibrationFacade final : public Interfaces::ICalibrationControl {
public:
    explicit CalibrationFacade(LivePart<CVynUSB3::ICalibrationControl> target)
        : state_(std::make_unique<LivePart<CVynUSB3::ICalibrationControl>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/Calibration.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::ICalibrationControl>> state_;
};

class UserConfigFacade final : public Interfaces::IUserConfig {
public:
    explicit UserConfigFacade(LivePart<CVynUSB3::IUserConfig> target)
        : state_(std::make_unique<LivePart<CVynUSB3::IUserConfig>>(std::move(target)))
    {
    }

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/UserConfig.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    std::unique_ptr<LivePart<CVynUSB3::IUserConfig>> state_;
};

struct ControlObjects {
    // Over `camera`'s internal controls; reads no register.
    explicit ControlObjects(CameraState& camera);

    const std::shared_ptr<UserLutFacade> userLut;
    const std::shared_ptr<CalibrationFacade> calibration;
    const std::shared_ptr<UserConfigFacade> userConfig;
};

// The camera facade's members that hand the objects out.
struct ControlsOf {
    explicit ControlsOf(CameraState& camera) : camera_(camera) {}
    std::shared_ptr<Interfaces::IUserLutControl> GetUserLut() const;
    std::shared_ptr<Interfaces::ICalibrationControl> GetCalibration() const;
    std::shared_ptr<Interfaces::IUserConfig> GetUserConfig() const;

private:
    const ControlObjects& Objects() const;
    CameraState& camera_;
};

} // namespace VynUSB3::Detail
