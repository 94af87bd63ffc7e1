#include "sim/ProfilometerModel.h"

#include "sim/PeripheralAreaModel.h"

namespace CVynUSB3::Sim {

namespace R = ProfilometerRegister;

ProfilometerModel::ProfilometerModel(RegisterSpace& space, PeripheralAreaModel& area, SimProfilometer config)
    : block_(area.GetBlockAddress(R::PeripheralIndex))
{
    area.AddPeripheral(R::PeripheralIndex);
    // Registers of their own: the rest of the block answers the address error.
    space.Remove(block_);
    space.Define(block_ + R::Info, {config.info, RegisterAccess::ReadOnly});
    space.Define(block_ + R::Capabilities, {config.capabilities, RegisterAccess::ReadOnly});
    space.Define(block_ + R::Thresholds, {config.thresholds});
    space.Define(block_ + R::Split, {config.split});
    space.Define(block_ + R::Precision, {config.precision});
}

} // namespace CVynUSB3::Sim
