#pragma once

#include "VynUSB3/GenericCamera.h"

namespace VynUSB3 {

namespace Detail {
// The camera families a facade class may list and open.
enum class Family { Generic, Matrix, Linear, Sulin, Vantor, VantorProf, VantorMP, Zelt, ZeltProf, Pexo };
// The internal camera of a family, for the constructors below.
VYNUSB3_API std::unique_ptr<InternalCamera> MakeCamera(Family family);
} // namespace Detail

// The model classes: each lists and opens the cameras of its family only.

class VYNUSB3_API MatrixCamera : public GenericCamera {
public:
    MatrixCamera();

protected:
    using GenericCamera::GenericCamera;
};

class VYNUSB3_API LinearCamera : public GenericCamera {
public:
    LinearCamera();

protected:
    using GenericCamera::GenericCamera;
};

class VYNUSB3_API SulinCamera final : public LinearCamera {
public:
    SulinCamera();
};

class VYNUSB3_API VantorCamera : public MatrixCamera {
public:
    VantorCamera();

protected:
    using MatrixCamera::MatrixCamera;
};

class VYNUSB3_API VantorProfCamera final : public VantorCamera {
public:
    VantorProfCamera();
};

class VYNUSB3_API VantorMPCamera final : public VantorCamera {
public:
    VantorMPCamera();
};

class VYNUSB3_API ZeltCamera : public MatrixCamera {
public:
    ZeltCamera();

protected:
    using MatrixCamera::MatrixCamera;
};

class VYNUSB3_API ZeltProfCamera final : public ZeltCamera {
public:
    ZeltProfCamera();
};

class VYNUSB3_API PexoCamera final : public MatrixCamera {
public:
    PexoCamera();
};

} // namespace VynUSB3
