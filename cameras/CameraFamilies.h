#pragma once

#include "cameras/CameraFamilyCode.h"
#include "cameras/CameraKinds.h"
#include "cameras/GenericCamera.h"

#include <memory>

namespace CVynUSB3 {

// The camera family classes: each fixes the family code (which connected
// cameras it lists and opens) and adds its marker interface. A class that
// others derive from has a protected constructor for their code. None adds
// a member or reads a register when it is built.

class MatrixCamera : public GenericCamera, public virtual IMatrixCamera {
public:
    explicit MatrixCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : MatrixCamera(CameraFamilyCode::Matrix, std::move(backend))
    {
    }

protected:
    MatrixCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
        : GenericCamera(familyCode, std::move(backend))
    {
    }
};

class LinearCamera : public GenericCamera, public virtual ILinearCamera {
public:
    explicit LinearCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : LinearCamera(CameraFamilyCode::Linear, std::move(backend))
    {
    }

protected:
    LinearCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
        : GenericCamera(familyCode, std::move(backend))
    {
    }
};

class SulinCamera final : public LinearCamera, public virtual ISulinCamera {
public:
    explicit SulinCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : LinearCamera(CameraFamilyCode::Sulin, std::move(backend))
    {
    }
};

class VantorCamera : public MatrixCamera, public virtual IVantorCamera {
public:
    explicit VantorCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : VantorCamera(CameraFamilyCode::Vantor, std::move(backend))
    {
    }

protected:
    VantorCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
        : MatrixCamera(familyCode, std::move(backend))
    {
    }
};

// A profilometer camera: its profilometer is refreshed once more at open.
class VantorProfCamera final : public VantorCamera, public virtual IVantorProfCamera {
public:
    explicit VantorProfCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : VantorCamera(CameraFamilyCode::VantorProf, std::move(backend))
    {
    }
    ~VantorProfCamera() override { Shutdown(); }

protected:
    void InitFromCamera(bool initialize) override;
};

class ZeltCamera : public MatrixCamera, public virtual IZeltCamera {
public:
    explicit ZeltCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : ZeltCamera(CameraFamilyCode::Zelt, std::move(backend))
    {
    }

protected:
    ZeltCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
        : MatrixCamera(familyCode, std::move(backend))
    {
    }
};

// A profilometer camera: its profilometer is refreshed once more at open.
class ZeltProfCamera final : public ZeltCamera, public virtual IZeltProfCamera {
public:
    explicit ZeltProfCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : ZeltCamera(CameraFamilyCode::ZeltProf, std::move(backend))
    {
    }
    ~ZeltProfCamera() override { Shutdown(); }

protected:
    void InitFromCamera(bool initialize) override;
};

class PexoCamera final : public MatrixCamera, public virtual IPexoCamera {
public:
    explicit PexoCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend())
        : MatrixCamera(CameraFamilyCode::Pexo, std::move(backend))
    {
    }
};

} // namespace CVynUSB3

// The two-head camera builds on VantorCamera above.
#include "cameras/VantorMPCamera.h"
