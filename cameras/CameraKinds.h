#pragma once

#include "cameras/IGenericCamera.h"

namespace CVynUSB3 {

// Which family a camera object is: marker interfaces with no operation of
// their own, asked with dynamic_cast. IVantorMPCamera gains the two-head
// operations with the two-head camera.
class IMatrixCamera : public virtual IGenericCamera {};
class ILinearCamera : public virtual IGenericCamera {};
class ISulinCamera : public virtual ILinearCamera {};
class IVantorCamera : public virtual IMatrixCamera {};
class IVantorProfCamera : public virtual IVantorCamera {};
class IVantorMPCamera : public virtual IVantorCamera {};
class IZeltCamera : public virtual IMatrixCamera {};
class IZeltProfCamera : public virtual IZeltCamera {};
class IPexoCamera : public virtual IMatrixCamera {};

} // namespace CVynUSB3
