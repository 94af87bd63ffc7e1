// The share of a requested flip between the camera and the conversion.

#include "acquisition/FlipSplit.h"

#include <gtest/gtest.h>

#include <optional>

using namespace CVynUSB3;

namespace {

using F = FlipMode;
using R = RotateMode;
// Short names for the two line orders used in the table.
constexpr LineOrder kTop = LineOrder::TopToBottom;
constexpr LineOrder kBottom = LineOrder::BottomToTop;

// None stands for a camera without any flip control (a null offer list); NoneOffered stands for a
// control whose list holds only F::None.
enum class Camera { None, All, OnlyH, OnlyV, NoneOffered };

// expectCamera is the flip the camera is asked for and expectSoftware the flip left to the
// conversion.
struct Case {
    const char* name;
    F requested;
    LineOrder order;
    R rotate;
    Camera camera;
    F expectCamera;
    F expectSoftware;
};

std::optional<Array<FlipMode>> Offers(Camera camera)
{
    switch (camera) {
    case Camera::None:
        return std::nullopt;
    case Camera::All:
        return Array<FlipMode>{F::None, F::Horizontal, F::Vertical, F::Diagonal};
    case Camera::OnlyH:
        return Array<FlipMode>{F::None, F::Horizontal};
    case Camera::OnlyV:
        return Array<FlipMode>{F::None, F::Vertical};
    case Camera::NoneOffered:
        return Array<FlipMode>{F::None};
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

} // namespace

TEST(FlipSplit, CameraTakesWhatItOffersAndSoftwareTheRest)
{
    // In the last "only V" row, the bottom-to-top order adds a vertical flip to the requested
    // Horizontal, making Diagonal: the camera takes Vertical and software the remaining
    // Horizontal. In "bottom-to-top half turn", the requested Vertical and the line order leave
    // nothing for either side, as the table expects.
    const Case cases[] = {
        {"no control: all in software", F::Diagonal, kTop, R::None, Camera::None, F::None, F::Diagonal},
        {"no control, bottom-to-top", F::None, kBottom, R::None, Camera::None, F::None, F::Vertical},
        {"no control, bottom-to-top turned", F::Vertical, kBottom, R::R270, Camera::None, F::None, F::Diagonal},
        {"camera offers all", F::Horizontal, kTop, R::R90, Camera::All, F::Horizontal, F::None},
        {"bottom-to-top upright", F::None, kBottom, R::None, Camera::All, F::Vertical, F::None},
        {"bottom-to-top half turn", F::Vertical, kBottom, R::R180, Camera::All, F::None, F::None},
        {"bottom-to-top quarter turn", F::None, kBottom, R::R90, Camera::All, F::Horizontal, F::None},
        {"only H: Diagonal split", F::Diagonal, kTop, R::None, Camera::OnlyH, F::Horizontal, F::Vertical},
        {"only H: Horizontal whole", F::Horizontal, kTop, R::None, Camera::OnlyH, F::Horizontal, F::None},
        {"only H: Vertical in software", F::Vertical, kTop, R::None, Camera::OnlyH, F::None, F::Vertical},
        {"only V: Diagonal split", F::Diagonal, kTop, R::None, Camera::OnlyV, F::Vertical, F::Horizontal},
        {"only V: Horizontal in software", F::Horizontal, kTop, R::None, Camera::OnlyV, F::None, F::Horizontal},
        {"only V, bottom-to-top: Horizontal becomes Diagonal",
         F::Horizontal, kBottom, R::None, Camera::OnlyV, F::Vertical, F::Horizontal},
        {"control offering nothing", F::Diagonal, kTop, R::None, Camera::NoneOffered, F::None, F::Diagonal},
    };
    for (const Case& c : cases) {
        // Labels any failure below with the case's name.
        SCOPED_TRACE(c.name);
        const std::optional<Array<FlipMode>> offers = Offers(c.camera);
        // The pointer refers into offers, which lives until the end of the iteration, past the
        // call.
        const FlipSplit split = SplitFlip(c.requested, c.order, c.rotate, offers ? &*offers : nullptr);
        EXPECT_EQ(split.camera, c.expectCamera);
        EXPECT_EQ(split.software, c.expectSoftware);
    }
}
