#include "sim/ProfilometerModel.h"

#include "sim/PeripheralAreaModel.h"

namespace CVynUSB3::Sim {

namespace PfR = ProfilometerRegister;

ProfilometerModel::ProfilometerModel(RegisterSpace& space, PeripheralAreaModel& area, SimProfilometer config)
    : block_(area.GetBlockAddress(PfR::PeripheralIndex))
{
    area.AddPeripheral(PfR::PeripheralIndex);
    // Registers of their own: the rest of the block answers the address error.
    space.Remove(block_);
    space.Define(block_ + PfR::Info, {config.info, RegisterAccess::ReadOnly});
    space.Define(block_ + PfR::Capabilities, {config.capabilities, RegisterAccess::ReadOnly});
    space.Define(block_ + PfR::Thresholds, {config.thresholds});
    space.Define(block_ + PfR::Split, {config.split});
    space.Define(block_ + PfR::Precision, {config.precision});
}

} // namespace CVynUSB3::Sim
