// The camera facade's settings file.

#include "VynUSB3/GenericCamera.h"

#include "api/FacadeState.h"
#include "api/Forwarding.h"
#include "api/PublicConversions.h"

namespace VynUSB3 {
namespace {

using Detail::In;

// These custom members of the XmlFile list each convert the UTF-8 name with In and pass its C
// string to the library camera.
struct SettingsFileCalls {
    Detail::CameraState& state;

    void SaveXml(const std::string& fileName) const { state.Camera().SaveToFile(In(fileName).CStr()); }
    void LoadXml(const std::string& fileName) const { state.Camera().LoadFromFile(In(fileName).CStr()); }
};

} // namespace

// Only custom entries produce members here; plain entries and events expand to nothing.
#define VYN_MEMBER(target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args) VYN_FORWARD_CUSTOM(GenericCamera, SettingsFileCalls{*state_}, ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"

} // namespace VynUSB3
