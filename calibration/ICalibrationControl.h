#pragma once

#include "calibration/IFlashCapable.h"
#include "controls/ICustomPeripheral.h"
#include "core/Array.h"
#include "core/IXmlCapable.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The camera's fixed-pattern-noise calibration as a host drives it: the
// per-pixel offsets (DSNU) and gains (PRNU) of the current image columns,
// the black-level offset, the defect-pixel correction, the calibration
// commands and the copies between working memory and the flash channels.
class ICalibrationControl : public virtual ICustomPeripheral,
                            public virtual IXmlCapable,
                            public virtual IFlashCapable {
public:
    virtual bool GetDSNUAvailable() = 0;
    virtual void SetDSNU(const uint16_t* values, size_t count) = 0;
    virtual Array<uint16_t> GetDSNU() = 0;
    virtual bool GetPRNUAvailable() = 0;
    virtual void SetPRNU(const double* values, size_t count) = 0;
    virtual Array<double> GetPRNU() = 0;
    virtual double GetMaxPRNU() = 0;
    virtual double GetMinPRNU() = 0;

    virtual bool GetBlackLevelOffsetAvailable() = 0;
    virtual void SetBlackLevelOffset(uint32_t value) = 0;
    virtual uint32_t GetBlackLevelOffset() = 0;
    virtual uint32_t GetMaxBlackLevelOffset() = 0;
    virtual uint32_t GetMinBlackLevelOffset() = 0;
    virtual bool GetAutoBlackLevelOffsetAvailable() = 0;
    virtual void SetAutoBlackLevelOffset(bool on) = 0;
    virtual bool GetAutoBlackLevelOffset() = 0;

    virtual bool GetInitAvailable() = 0;
    virtual void Init() = 0;
    virtual bool GetResetAvailable() = 0;
    virtual void Reset() = 0;
    virtual bool GetLoadSaveAvailable() = 0;

    virtual bool GetDefectPixelCorrectionAvailable() = 0;
    virtual void SetDefectPixelCorrectionEnabled(bool on) = 0;
    virtual bool GetDefectPixelCorrectionEnabled() = 0;

    // The flash channels (IFlashCapable): the coefficients of working memory
    // saved to and loaded from channel `index` (0 to GetMaxFlashIndex), and
    // erased.
};

} // namespace CVynUSB3
