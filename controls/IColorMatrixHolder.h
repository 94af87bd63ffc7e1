#pragma once

namespace CVynUSB3 {

class MatrixCoefficients;

// Who owns the camera's colour-correction matrix (the feature controller);
// the feature inquiry answers its matrix questions through it.
class IColorMatrixHolder {
public:
    virtual ~IColorMatrixHolder() = default;
    virtual MatrixCoefficients& GetMatrixCoefficients() = 0;
};

} // namespace CVynUSB3
