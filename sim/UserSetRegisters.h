#pragma once

namespace CVynUSB3::Sim {

class FeatureRegisterModel;
class PeripheralAreaModel;
class PIOModel;
class RegisterSpace;
class TriggerModel;
class UserSetModel;
class VideoRegisterMap;

// Gives the user sets every register that holds a setting on this camera:
// each present feature's control word and absolute value (through the
// feature model), the current video mode and format and every mode block
// (not its command word), the blocks of the present custom peripherals
// (the FlashFeature record among them; not the sequencer's nor the serial
// port's, which carry commands and data), each trigger's control and
// timing words, and each I/O port's configuration and debounce with the
// output levels and the global control. Status and list data are left
// out. Any model may be null. Then takes the power-on settings.
void AddUserSetRegisters(UserSetModel& sets, RegisterSpace& space, FeatureRegisterModel* features,
                         VideoRegisterMap* video, PeripheralAreaModel* peripherals, TriggerModel* triggers,
                         PIOModel* pio);

} // namespace CVynUSB3::Sim
