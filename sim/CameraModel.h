#pragma once

#include "platform/usb/UsbTypes.h"
#include "sim/CalibrationModel.h"
#include "sim/BasicIOConfig.h"
#include "sim/LegacyTriggerConfig.h"
#include "sim/ProfilometerModel.h"
#include "sim/SequencerModel.h"
#include "sim/SimPIO.h"
#include "sim/SimTriggers.h"
#include "sim/SimVideoPeripherals.h"
#include "sim/StreamSettings.h"
#include "sim/UARTModel.h"
#include "sim/UserLutModel.h"
#include "sim/UserSetConfig.h"
#include "sim/VideoModeModel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CVynUSB3::Sim {

// What a simulated camera is: its USB identity and endpoints, and the
// values its device registers start from. Plain data; change any field
// before the camera is built.
struct CameraModel {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // One product ID per further USB port (slave ports). Slave ports carry
    // the same strings and serial number as the master port.
    std::vector<uint16_t> slaveProductIds;
    std::wstring manufacturer = L"Vyn Simulation";
    std::wstring product = L"SIM-CAMERA";
    std::wstring serialNumber = L"SIM00001";
    // The master port's device description; empty: the product followed by
    // " SuperSpeed Camera" (and " Master" on a camera with slave ports).
    std::wstring description;
    uint16_t bcdUsb = 0x0300;
    // The alternate settings of every port; empty: StandardAltSettings.
    std::vector<Platform::UsbAltSetting> altSettings;

    // Device registers.
    uint32_t capabilityInquiry = 0x00000010;             // 0xF0F00408; bit 4: 0xF0F0041C exists
    uint32_t capabilityWord = (1u << 17) | (1u << 21);   // 0xF0F0041C
    uint32_t firmwareVersion = 0x03020001;               // 0xF0F00F40: major 1, minor 2, build 3
    uint32_t revision = 0x040A0000;                      // 0xF0F00F48: revision in bits 31..16
    uint32_t bootStatusLow = 0;                          // 0xF0F00F24
    // Bits 7..4 of 0xF0F00000, one per slave port the camera reports;
    // empty: one bit per slave port it has.
    std::optional<uint8_t> reportedSlavePortBits;
    // Bits 3..0 of 0xF0F00000 (the port count it can use, minus one);
    // empty: its own port count minus one.
    std::optional<uint8_t> portCapacityField;
    // Bits 19..16 of 0xF0F00000: the highest user-set index of the flash.
    uint8_t maxFlashIndex = 0;
    // Reads of 0xF0F00000 that show bit 31 (initialising) after the
    // initialise command and after being plugged in; NeverReady never ends.
    uint32_t busyReadsAfterInitialise = 2;
    uint32_t busyReadsAfterPlug = 0;
    // And for at least this long: the bit clears once both have passed.
    std::chrono::milliseconds busyTimeAfterInitialise{0};
    std::chrono::milliseconds busyTimeAfterPlug{0};
    // When set, the camera offers the full image feature set of this
    // firmware revision (0 to 2; see ImageFeatures), and its revision
    // register shows it in bits 31..16 in place of those of `revision`,
    // unless revisionFromFeatureSet is off.
    std::optional<uint16_t> fullFeatureSet;
    // Off: a current firmware, whose revision register shows `revision`
    // whatever its feature set. Its host reads every revision from 2 on as
    // the latest feature table, so such a camera offers set 2.
    bool revisionFromFeatureSet = true;
    // When set, the camera has these video peripherals and flip registers
    // (see VideoPeripheralModel), in the peripheral area of its full feature
    // set, or in one of its own without.
    std::optional<SimVideoPeripherals> videoPeripherals;
    // When set, the camera has these triggers and trigger peripherals (see
    // TriggerModel), in the peripheral area of its feature set or its own.
    std::optional<SimTriggers> triggers;
    // When set, the camera has these digital I/O ports (see PIOModel).
    std::optional<SimPIO> pio;
    // When set, the camera has the basic I/O block of a reduced camera
    // (see BasicIOModel).
    std::optional<SimBasicIO> basicIO;
    // When set, the camera has the IIDC trigger features and software
    // trigger (see LegacyTriggerModel); not together with `triggers`.
    std::optional<SimLegacyTrigger> legacyTrigger;
    // When set, the camera answers the video format and mode registers with
    // these modes (see VideoRegisterMap); SimVideo{} offers modes 0 and 1.
    std::optional<SimVideo> video;
    // When set, the camera has the sequencer peripheral (8) and register
    // pages for every register it manages (see SequencerModel).
    std::optional<SimSequencer> sequencer;
    // When set, the camera has the serial port: peripheral 11 and list 2.
    std::optional<SimUART> uart;
    // When set, the camera has the profilometer peripheral (15).
    std::optional<SimProfilometer> profilometer;
    // When set, the camera has the user LUTs: peripheral 3 and list 1.
    std::optional<SimUserLut> userLut;
    // When set, the camera keeps 16 user sets in its flash (bits 5 and 9
    // of 0xF0F00408, commands on 0xF0F00000; see UserSetModel), with the
    // FlashFeature peripheral (16) whose record travels with a set.
    std::optional<SimUserSets> userSets;
    // When set, the camera has the calibration: peripheral 4, list 0 and
    // the sensor's size and name (see CalibrationModel).
    std::optional<SimCalibration> calibration;
    // When set, the camera has a second head (the two-head camera): while
    // its current mode enables the second output, it streams on stream 1
    // beside head 0, with head 0's frame ids, as the timing says.
    std::optional<SecondHeadTiming> secondHead;
    // When set, the maximum packet size of the control endpoints 0x01 and
    // 0x81 in every alternate setting, in place of the standard one.
    std::optional<uint32_t> controlPacketBytes;
    // The colour filter over the sensor, which the Raw codings show.
    ColorFilter colorFilter = ColorFilter::RGGB;
    // How the acquisition register 0xF0F00614 follows the host's writes.
    SimAcquisition acquisition;
    static constexpr uint32_t NeverReady = 0xFFFFFFFFu;

    size_t GetPortCount() const noexcept { return 1 + slaveProductIds.size(); }
    // The device family the master's product ID makes it (the first family
    // list holding it, in the order families are looked up; 0 for none).
    uint32_t GetDeviceFamily() const;
    // The USB device that port `index` (0 = master) presents.
    Platform::UsbDeviceDescription DescribePort(size_t index) const;

    // A camera of a family that has a product list: the simulator's vendor
    // and product ID of that family (SimProductIds), and as many ports as
    // asked for (slave product IDs that stand in no list).
    static CameraModel ForFamily(uint32_t familyCode, const std::wstring& serialNumber = L"SIM00001",
                                 size_t ports = 1);
    // A camera of that family with every register block that opening a
    // full camera object reads: the status word (port count, highest flash
    // index), revision and firmware version, the full image feature set,
    // the partial-scan formats and modes, and the peripheral directory with
    // the video peripherals and the flip, the triggers, the sequencer, the
    // serial port, the profilometer and the user LUTs.
    static CameraModel ForFullOpen(uint32_t familyCode, const std::wstring& serialNumber = L"SIM00001",
                                   size_t ports = 1);
    // A reduced camera of family 5 with what opening its camera object
    // reads: the full image feature set, the partial-scan formats and
    // modes, the IIDC trigger features and the basic I/O block; no vendor
    // peripheral.
    static CameraModel ForReducedCamera(const std::wstring& serialNumber = L"SIM00001");
    // The other members of the built-in identities: a camera whose product
    // ID stands in the lists of families 8 and 10, one of the maker whose
    // product ID stands in no list, and a device of another vendor that uses
    // the same driver.
    static CameraModel OfSharedProduct(const std::wstring& serialNumber = L"SIM00001");
    static CameraModel OfUnknownProduct(const std::wstring& serialNumber = L"SIM00001");
    static CameraModel OfAnotherVendor(const std::wstring& serialNumber = L"SIM00001");
    // Settings 0 (control only), isochronous 0x83 settings and a bulk 0x83
    // setting: on SuperSpeed control packets of 1024 bytes, isochronous
    // 8, 16, 24 and 32 KiB per interval (settings 1 to 4), bulk setting 5;
    // below SuperSpeed control packets of 512 bytes, isochronous 1, 2 and 3
    // KiB (settings 1 to 3), bulk setting 4.
    static std::vector<Platform::UsbAltSetting> StandardAltSettings(uint16_t bcdUsb);
};

} // namespace CVynUSB3::Sim
