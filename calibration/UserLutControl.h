#pragma once

#include "calibration/IUserLutControl.h"
#include "controls/CustomPeripheral.h"
#include "controls/ListControl.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The camera's user LUTs: custom peripheral 3 "UserLutParameters" describes
// the tables (+0 info, read-only: 31..16 entries per channel, 15..12
// channels - 1, 11..8 bytes per entry, 7..0 width in bits; +4 control:
// 3..0 the table selected for stored writes, 11..8 number of tables - 1,
// 12 volatile writes available, 31 - i table i writable), and list 1
// "UserLut" carries the contents (bank 8: the selected table, channel c at
// c × length × bytes per entry; bank 2 at 4c: channel c's working-table
// write pointer; bank 4 at 4c: its data port).
//
// Every operation takes the device lock and refuses with
// "UserLutParameters control not available." unless both the list and the
// peripheral are present. Table indices run from 0 to GetNumberOfLuts()
// inclusive. A multi-channel write sends the channels one after the other:
// an error in a later channel leaves the earlier ones written.
class UserLutControl : public ListControl, public CustomPeripheral, public virtual IUserLutControl {
public:
    explicit UserLutControl(IMessenger* device);

    // Presence of both parts and, with them, the table geometry and the
    // control word; a camera without them leaves no geometry behind.
    void InquireAvailable() override;
    // InquireAvailable under the device lock (the camera's open step).
    void Refresh();
    bool GetAvailable() override;

    uint32_t GetNumberOfLuts() override;
    uint32_t GetNumberOfChannels() override;
    uint32_t GetLutLength() override;
    uint32_t GetLutWidth() override;
    bool GetVolatileAvailable() override;
    // Index above GetNumberOfLuts(): the argument-out-of-range error for
    // "index".
    bool LutWritable(uint8_t index) override;

    // Stored writes: the table is selected (index above the number of
    // tables or above 15: out of range for "LutIndex"; not writable: "Lut %d
    // not accessible."), then each channel is written, refused while the
    // camera acquires ("Cannot write LUTs during acquisition."). The RGB
    // forms need a camera of 3 channels ("RGB lut unavailable."); the others
    // write the one array to every channel.
    void Write(uint8_t index, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
               size_t count) override;
    void Write(uint8_t index, const uint32_t* values, size_t count) override;
    void Write(uint8_t index, const float* red, const float* green, const float* blue, size_t count) override;
    void Write(uint8_t index, const float* values, size_t count) override;
    // The curves of a LUT curve file, one per channel, sampled at every
    // entry. The file is read before the device lock is taken: "Unable to
    // parse input file." without curves.
    void Write(uint8_t index, const wchar_t* path) override;

    // Into the working table, also during acquisition; "Volatile write not
    // available on this device." unless the camera offers it.
    void VolatileWrite(const uint32_t* red, const uint32_t* green, const uint32_t* blue, size_t count) override;
    void VolatileWrite(const uint32_t* values, size_t count) override;
    void VolatileWrite(const float* red, const float* green, const float* blue, size_t count) override;
    void VolatileWrite(const float* values, size_t count) override;

protected:
    // With force false and the register cache on, the cached word stays.
    virtual void ReadControlWord(bool force);
    virtual void WriteControlWord(uint32_t value);
    virtual void WriteFloatChannel(uint32_t channel, const float* values, size_t count, bool stored);
    virtual void WriteChannel(uint32_t channel, const uint32_t* values, size_t count, bool stored);

private:
    IMessenger& Device() const noexcept { return *CustomPeripheral::device_; }
    uint32_t Register(uint32_t offset);
    void SelectTable(uint8_t index);
    void EnsureRgb();
    void EnsureVolatile();
    void ClearGeometry() noexcept;

    uint16_t lutLength_ = 0;
    uint8_t channels_ = 0;
    uint8_t bytesPerEntry_ = 0;
    uint32_t info_ = 0;
    uint32_t control_ = 0;
};

} // namespace CVynUSB3
