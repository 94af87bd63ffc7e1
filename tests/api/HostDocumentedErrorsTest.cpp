// Every error kind and text that a comment of the public headers names,
// provoked as a host would: one row per claim, with the kind a host catches
// and what it reads (the message, and an argument error's parameter in
// brackets). A comment that names a kind or a text the member does not raise
// fails here; so does one that says a call is accepted ("nothing raised").
#include "VynUSB3/VynUSB3.h"

#include "api/HostDirectory.h"
#include "api/HostSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace VynUSB3;
using VynTestSupport::WaitUntil;

// What a host catching `Kind` reads from `call`; otherwise what came instead.
template <class Kind>
std::string CaughtAs(const std::function<void()>& call)
{
    // The handlers are tried in order, so Kind must come first: a handler for a base type placed
    // before it would also take the derived kinds. A wrong library kind falls to the Exception
    // handler, and a plain std::exception, such as the runtime_error a row throws when it cannot
    // set itself up, falls to the last.
    try {
        call();
    } catch (const Kind& error) {
        // Argument errors, including the out-of-range ones the rows expect with a bracketed name,
        // get their parameter name appended; an empty name still adds " []", which is why the id
        // rows end that way.
        if (const auto* argument = dynamic_cast<const ArgumentException*>(&error))
            return std::string(error.what()) + " [" + argument->ParamName() + "]";
        return error.what();
    } catch (const Exception& error) {
        // typeid(...).name() is implementation-defined text, but it is enough to show in the
        // failure which kind came instead of the one the row names.
        return std::string("another kind (") + typeid(error).name() + "): " + error.what();
    } catch (const std::exception& error) {
        return std::string("the row found no case: ") + error.what();
    }
    // Reached only when the call returned normally, so a row that claims an error which was not
    // raised fails with this text.
    return "nothing raised";
}

using Catcher = std::string (*)(const std::function<void()>&);
// Each row picks one of these to say which kind a host must catch; they are plain function
// pointers, so every Claim can be built inside one braced list.
constexpr Catcher kInvalidOperation = &CaughtAs<InvalidOperationException>;
constexpr Catcher kArgument = &CaughtAs<ArgumentException>;
constexpr Catcher kOutOfRange = &CaughtAs<ArgumentOutOfRangeException>;
constexpr Catcher kVyn = &CaughtAs<VynException>;

// For a claim that a call is accepted: "nothing raised", or what it raised.
std::string Accepted(const std::function<void()>& call)
{
    // Any std::exception counts as a refusal here and is prefixed with "raised: " so the failure
    // shows its message; a row expecting "nothing raised" passes only when the call returns.
    try {
        call();
    } catch (const std::exception& error) {
        return std::string("raised: ") + error.what();
    }
    return "nothing raised";
}
constexpr Catcher kAccepted = &Accepted;

// One row: where is the label printed when the row fails, caught turns the outcome of the call
// into text, provoke makes the call, and text is the exact string the row expects.
struct Claim {
    const char* where; // the header or list and the member the comment is on
    Catcher caught;
    std::function<void()> provoke;
    std::string text;
};

// Runs the rows in list order with EXPECT_EQ, so one failing row does not stop the rest; rows of
// one list share the camera, and a row that changes it (a video mode, a register, a port's
// direction) changes it for every row after it.
void ExpectClaims(const std::vector<Claim>& claims)
{
    for (const Claim& claim : claims)
        EXPECT_EQ(claim.caught(claim.provoke), claim.text) << claim.where;
}

// Texts shared by the rows for a disposed camera and for one that is not open.
const std::string kDisposed = "The camera object has been disposed.";
const std::string kNotConnected = "Camera not connected.";

// The first user LUT that may (may not) be written.
uint32_t LutWhere(Interfaces::IUserLutControl& lut, bool writable)
{
    // Scans from index 0 through GetNumberOfLuts inclusive and returns the first table whose
    // LutWritable equals writable; when none matches, the runtime_error makes CaughtAs report "the
    // row found no case" instead of a wrong kind.
    for (uint32_t index = 0; index <= lut.GetNumberOfLuts(); ++index) {
        if (lut.LutWritable(index) == writable)
            return index;
    }
    throw std::runtime_error("no such table");
}
// The rows call these inside their lambdas, so a camera without such a table makes only that row
// fail.
uint32_t WritableLut(Interfaces::IUserLutControl& lut)
{
    return LutWhere(lut, true);
}
// The read-only Write row expects "Lut 0 not accessible.", so on this camera table 0 is the first
// one that may not be written.
uint32_t ReadOnlyLut(Interfaces::IUserLutControl& lut)
{
    return LutWhere(lut, false);
}

// Casts a raw number to an enumeration so rows can pass ids that match none of its named values.
template <class Enumeration>
Enumeration Id(uint32_t value)
{
    return static_cast<Enumeration>(value);
}

// The ids of the enumerations are checked before the camera: on a camera
// that is closed, a refused id raises its own sentence, not the closed
// camera's.
TEST(HostDocumentedErrors, EnumerationIdsAndValuesAreRefusedBeforeTheCamera)
{
    // Opened only to read the port list; the other controls are fetched after Close, so every row
    // runs against a closed camera.
    GenericCamera camera;
    camera.SetCamera(0);
    const auto ports = camera.GetPIOPorts();
    // ASSERT ends the test when the camera offers no port, since ports[0] is used below.
    ASSERT_FALSE(ports.empty());
    // Close rather than Dispose, so the expected texts tell an id refusal apart from the closed
    // camera's kNotConnected.
    camera.Close();
    const auto port = ports[0];
    const auto sequencer = camera.GetSequencer();
    const auto trigger = camera.GetFrameStartTrigger();
    const auto pll = camera.GetPLL();
    const auto encoder = camera.GetEncoder();
    const auto lineDelay = camera.GetLineDelay();
    const auto subsampling = camera.GetSubsamplingControl();
    // A default-built ChunkData, tied to no camera.
    ChunkData chunk;
    // Every expected text is an id refusal, not kNotConnected, which shows the id is checked
    // before the camera is touched. 0x10C has low byte 0x0C, that is 12, and gets the same refusal
    // as 12; 0x100 has low byte 0 and is still refused, so that check takes the whole value.
    // ColorCoding{18} is refused because ids must be lower than 18, the bound the coding loop
    // further down keeps to.
    ExpectClaims({
        {"Types.h ColorCoding(18)", kOutOfRange, [] { ColorCoding{18}; }, "Value must be lower than 18. [value]"},
        {"ChunkData.h GetField(12)", kArgument, [&] { chunk.GetField(Id<ChunkDataField>(12)); },
         "Invalid ChunkDataField id. []"},
        {"ChunkData.h GetField(0x10C): the low 8 bits", kArgument, [&] { chunk.GetField(Id<ChunkDataField>(0x10C)); },
         "Invalid ChunkDataField id. []"},
        {"ChunkData.h GetField(FrameRawStream)", kInvalidOperation,
         [&] { chunk.GetField(ChunkDataField::FrameRawStream); }, "Unsupported field."},
        {"ChunkData.h GetField(LineEncoderPosition32)", kInvalidOperation,
         [&] { chunk.GetField(ChunkDataField::LineEncoderPosition32); }, "Unsupported field."},
        {"Feature.h / FeatureInquiry.inc GetFeatureMax(27)", kArgument, [&] { camera.GetFeatureMax(Id<Feature>(27)); },
         "Invalid Feature id. []"},
        {"Features.inc SetFeatureValue(0x11B)", kArgument, [&] { camera.SetFeatureValue(Id<Feature>(0x11B), 1); },
         "Invalid Feature id. []"},
        {"IOTypes.h IODirection 2", kArgument, [&] { port->SetDirection(Id<IODirection>(2)); },
         "Invalid IODirection id. []"},
        {"IOTypes.h OutputSource 0x10E", kArgument, [&] { port->SetSource(Id<OutputSource>(0x10E)); },
         "Invalid OutputSource id. []"},
        {"IOTypes.h SequencerSource 3", kArgument, [&] { sequencer->SetResetSource(Id<SequencerSource>(3)); },
         "Invalid SequencerSource id. []"},
        {"TriggerTypes.h TriggerSource 5", kArgument, [&] { trigger->SetSource(Id<TriggerSource>(5)); },
         "Invalid TriggerSource id. []"},
        {"TriggerTypes.h PLLSource 2", kArgument, [&] { pll->SetSource(Id<PLLSource>(2)); },
         "Invalid PLLSource id. []"},
        {"TriggerTypes.h EncoderResetSource 2", kArgument, [&] { encoder->SetResetSource(Id<EncoderResetSource>(2)); },
         "Invalid EncoderResetSource id. []"},
        {"VideoTypes.h BinningMode 2", kArgument, [&] { camera.SetBinningMode(Id<BinningMode>(2)); },
         "Invalid BinningMode id. []"},
        {"VideoTypes.h BinningProperty 1", kArgument,
         [&] { camera.SetEnabledBinningProperties({Id<BinningProperty>(1)}); }, "Invalid BinningMode id. []"},
        {"VideoTypes.h ChunkDataField 12", kArgument, [&] { camera.EnableChunkDataField(Id<ChunkDataField>(12)); },
         "Invalid ChunkDataField id. []"},
        {"VideoTypes.h ExposureMode 3", kArgument, [&] { camera.SetExposureMode(Id<ExposureMode>(3)); },
         "Invalid ExposureMode id. []"},
        {"VideoTypes.h PolarizedOutput 14", kArgument, [&] { camera.SetPolarizedOutput(Id<PolarizedOutput>(14)); },
         "Invalid PolarizedOutput id. []"},
        {"VideoTypes.h FlipMode 4", kArgument, [&] { camera.SetFlip(Id<FlipMode>(4)); }, "Invalid FlipMode id. []"},
        {"VideoTypes.h RotateMode 4", kArgument, [&] { camera.SetRotate(Id<RotateMode>(4)); },
         "Invalid RotateMode id. []"},
        {"VideoTypes.h LineOrder 2", kArgument, [&] { camera.SetBitmapLineOrder(Id<LineOrder>(2)); },
         "Invalid LineOrder id. []"},
        {"VideoTypes.h LineDelayDirection 0x100: the whole value", kArgument,
         [&] { lineDelay->SetDirection(Id<LineDelayDirection>(0x100)); }, "Invalid LineDelayDirection id. []"},
        {"LineDelay.inc SetDirection(2)", kArgument, [&] { lineDelay->SetDirection(Id<LineDelayDirection>(2)); },
         "Invalid LineDelayDirection id. []"},
        {"VideoTypes.h / SubsamplingControl.inc SubsamplingMode 2", kArgument,
         [&] { subsampling->SetMode(Id<SubsamplingMode>(2)); }, "Invalid BinningMode id. []"},
    });
}

// A camera object that was never opened: reads of camera state raise kNotConnected, while setting
// the transfer request count is accepted without a camera.
TEST(HostDocumentedErrors, OnACameraNotOpen)
{
    GenericCamera camera;
    ExpectClaims({
        {"IDevice.h GetName", kInvalidOperation, [&] { camera.GetName(); }, kNotConnected},
        {"IDevice.h transfer settings work closed", kAccepted, [&] { camera.SetXferRequests(16); }, "nothing raised"},
        {"FeatureInquiry.inc GetFeatureUnitInfo", kInvalidOperation,
         [&] { camera.GetFeatureUnitInfo(Feature::Shutter); }, kNotConnected},
        {"VideoFormat.inc GetShutterFloorUnitInfo", kInvalidOperation, [&] { camera.GetShutterFloorUnitInfo(); },
         kNotConnected},
    });
}

// Opened on the simulated camera, stopped.
class HostDocumentedErrorsOpen : public ::testing::Test {
protected:
    // Opens camera 0 and sets the image timeout the frame-waiting rows depend on.
    void SetUp() override
    {
        camera.SetCamera(0);
        camera.SetImageTimeout(5000);
    }
    // Leaves acquisition off and video mode 0 behind; SetAcquire(false) comes first because, as
    // the WhileAcquiring rows show, the video mode cannot be set during acquisition.
    void TearDown() override
    {
        camera.SetAcquire(false);
        camera.SetVideoMode(0);
    }
    GenericCamera camera;
};

TEST_F(HostDocumentedErrorsOpen, WhileStopped)
{
    // All controls are fetched before the rows, so each lambda makes only the call under test.
    const auto lut = camera.GetUserLut();
    const auto calibration = camera.GetCalibration();
    const auto ports = camera.GetPIOPorts();
    const auto encoder = camera.GetEncoder();
    const auto pll = camera.GetPLL();
    const auto strobe = camera.GetStrobe();
    const auto trigger = camera.GetFrameStartTrigger();
    const auto profilometer = camera.GetProfilometer();
    const auto sequencer = camera.GetSequencer();
    const auto uart = camera.GetUART();
    const auto subsampling = camera.GetSubsamplingControl();
    // The Array row passes lutLength + 1 and expects "must be 1024", so on this camera lutLength
    // is 1024; the other LUT rows size their arrays from it.
    const uint32_t lutLength = lut->GetLutLength();
    // Holds the XML files of the LoadXml rows and is removed with them when the test ends.
    VynHostTest::Directory directory;
    // Written through the ofstream temporary on the next line, which is destroyed, closing the
    // file, at the end of that statement.
    const std::string malformed = directory.File("malformed.xml");
    // Device and Info are opened and never closed, so parsing the file fails.
    std::ofstream(malformed) << "<?xml version=\"1.0\"?>\n<Device><Info>";
    // Several texts carry this camera's numbers: the width row adds the unit step 8 to the maximum
    // 1024 and is refused at 1032, the size row passes 1023, not a multiple of 8, and the
    // packet-size and shutter-floor rows go one past maxima of 64 and 7782.
    ExpectClaims({
        {"BufferFifo.h Front of an empty FIFO", kInvalidOperation, [&] { camera.GetImageBufferFifo().Front(); },
         "Empty buffer received."},
        {"BufferPtr.h constructor of an empty frame", kInvalidOperation, [&] { camera.GetRawBufferFifo().Back(); },
         "Empty buffer received."},
        {"Registers.inc ReadRegister refused", kVyn, [&] { camera.ReadRegister(0); },
         "Error reading at offset 0x00000000 (RCode = 7)."},
        {"Registers.inc a block past GetMaxReadBlockBytes", kVyn,
         [&] { camera.ReadBlockBytes(0xF0F00000, camera.GetMaxReadBlockBytes() + 4); },
         "Error reading at offset 0xF0F00000. Error receiving response from the camera, endpoint packet length of 1024 "
         "bytes exceeded."},
        {"Streaming.inc SetXferRequests(129)", kOutOfRange, [&] { camera.SetXferRequests(129); },
         "Invalid value for argument XferRequests: Argument XferRequests out of range. [XferRequests]"},
        {"Streaming.inc SetXferPeriods(129)", kOutOfRange, [&] { camera.SetXferPeriods(129); },
         "Invalid value for argument XferPeriods: Argument XferPeriods out of range. [XferPeriods]"},
        {"Streaming.inc without the limits", kInvalidOperation, [&] { camera.SetBandwidthLimits({}); },
         "Bandwidth limit unavailable."},
        {"VideoFormat.inc SetVideoMode(7)", kArgument, [&] { camera.SetVideoMode(7); },
         "Invalid value for argument VideoMode: Unsupported video mode: 7. [VideoMode]"},
        {"VideoFormat.inc SetFrameRate above the maximum", kOutOfRange,
         [&] { camera.SetFrameRate(camera.GetMaxFrameRate() * 2); },
         "Invalid value for argument FrameRate: Argument FrameRate out of range. [FrameRate]"},
        {"Frames.inc AllocFrames with the image thread off", kInvalidOperation,
         [&] {
             // Turns the image thread off only for this call and back on on both paths, so later
             // rows see it enabled; rethrowing hands the exception to CaughtAs unchanged.
             camera.SetEnableImageThread(false);
             try {
                 camera.AllocFrames(1);
             } catch (...) {
                 camera.SetEnableImageThread(true);
                 throw;
             }
             // Reached when AllocFrames returned, the outcome the row counts as a failure.
             camera.SetEnableImageThread(true);
         },
         "Cannot call this method if image thread is disabled."},
        {"Frames.inc PrepareBurst while stopped", kInvalidOperation, [&] { camera.PrepareBurst(2); },
         "Cannot preapare burst if live has not been started."},
        {"Flash.inc Save(16)", kOutOfRange, [&] { camera.Save(16); },
         "Invalid value for argument index: Argument index out of range. [index]"},
        {"Features.inc SetGain above its range", kArgument, [&] { camera.SetGain(4096); },
         "Invalid value for argument Gain: Invalid value 4096: Gain must not exceed 4095. [Gain]"},
        {"Features.inc SetFeatureValue on a float feature", kInvalidOperation,
         [&] { camera.SetFeatureValue(Feature::HighResShutter, 1); },
         "Float control: please use float accessor methods."},
        {"Features.inc SetFeatureValueFloat on an integer feature", kInvalidOperation,
         [&] { camera.SetFeatureValueFloat(Feature::Gain, camera.GetGain() + 1.0f); },
         "Integer control: please use int accessor methods."},
        {"FeatureInquiry.inc GetFeatureMax of a float feature", kInvalidOperation,
         [&] { camera.GetFeatureMax(Feature::HighResShutter); }, "Float control: please use float accessor methods."},
        {"FeatureInquiry.inc GetFeatureMaxFloat of an integer feature", kInvalidOperation,
         [&] { camera.GetFeatureMaxFloat(Feature::Gain); }, "Integer control: please use int accessor methods."},
        {"Features.inc matrix shape", kArgument,
         [&] {
             // A 2 x 2 shape is refused before any coefficient is looked at.
             camera.SetColorCorrectionMatrix({2, 2, {1, 0, 0, 1}});
         },
         "Matrix must be a 3 x 3 array. [matrix]"},
        {"Features.inc matrix coefficient", kOutOfRange,
         [&] {
             // The shape is right, but the first coefficient, 9, is outside the accepted range.
             camera.SetColorCorrectionMatrix({3, 3, {9, 0, 0, 0, 1, 0, 0, 0, 1}});
         },
         "Invalid value for argument matrix: Argument matrix out of range: One or more coefficients are out of range. "
         "[matrix]"},
        {"Features.inc offset length", kArgument,
         [&] {
             // Two elements where three are required.
             camera.SetColorCorrectionOffset({0, 0});
         },
         "Invalid value for argument offset: offset must be a 3-element array. [offset]"},
        {"Features.inc offset value", kOutOfRange,
         [&] {
             // Three elements, the last of them, 9, out of range.
             camera.SetColorCorrectionOffset({0, 0, 9});
         },
         "Invalid value for argument offset: Argument offset out of range: One or more coefficients are out of range. "
         "[offset]"},
        {"Calibration.inc DSNU length", kArgument,
         [&] {
             // Two coefficients where the message demands 1024.
             calibration->SetDSNU({1, 2});
         },
         "Invalid value for argument DSNUCoeffs: Array length must be 1024. [DSNUCoeffs]"},
        {"Calibration.inc PRNU gain", kArgument,
         [&] { calibration->SetPRNU(std::vector<double>(camera.GetImageSizeX(), calibration->GetMaxPRNU() * 2)); },
         "Invalid value for argument PRNUCoeffs: All values must be between 0.000000 and 3.999939. [PRNUCoeffs]"},
        {"UserLut.inc RGB lengths", kArgument,
         [&] {
             // Red and green have the table length and blue one less, so only the lengths
             // disagree.
             lut->Write(0, std::vector<uint32_t>(lutLength), std::vector<uint32_t>(lutLength),
                        std::vector<uint32_t>(lutLength - 1));
         },
         "Array length of the three LUT arrays must be the same. []"},
        {"UserLut.inc Write to a read-only table", kInvalidOperation,
         [&] { lut->Write(ReadOnlyLut(*lut), std::vector<uint32_t>(lutLength)); }, "Lut 0 not accessible."},
        {"UserLut.inc LutWritable past the last", kOutOfRange, [&] { lut->LutWritable(lut->GetNumberOfLuts() + 1); },
         "Invalid value for argument index: Argument index out of range. [index]"},
        {"UserLut.inc Write past table 15", kOutOfRange, [&] { lut->Write(16, std::vector<uint32_t>(lutLength)); },
         "Invalid value for argument LutIndex: Argument LutIndex out of range: Invalid value 16: LutIndex must not "
         "exceed 4. [LutIndex]"},
        {"EncoderControl.inc SetInputA(16)", kArgument, [&] { encoder->SetInputA(16); },
         "Invalid value for argument InputA: Invalid value 16 for InputA. [InputA]"},
        {"PLLControl.inc SetExternalInput(256)", kArgument, [&] { pll->SetExternalInput(256); },
         "Invalid value for argument ExternalInput: Invalid value 256 for ExternalInput. [ExternalInput]"},
        {"PLLControl.inc SetDivisor(65536)", kArgument, [&] { pll->SetDivisor(65536); },
         "Invalid value for argument Divisor: Invalid value 65536: Divisor must not exceed 1024. [Divisor]"},
        {"StrobeControl.inc SetStartDelay(65536)", kOutOfRange, [&] { strobe->SetStartDelay(65536); },
         "Invalid value for argument StartDelay: Argument StartDelay out of range: Invalid value 65536: StartDelay "
         "must not exceed 1000. [StartDelay]"},
        {"TriggerControl.inc SetExternalInput(256)", kArgument, [&] { trigger->SetExternalInput(256); },
         "Invalid value for argument ExternalInput: Invalid value 256 for ExternalInput. [ExternalInput]"},
        {"TriggerControl.inc SetDelay above the maximum", kArgument,
         [&] { trigger->SetDelay(trigger->GetMaxDelay() + 1); },
         "Invalid value for argument Delay: Argument Delay out of range: Invalid value 1001: Delay must not exceed "
         "1000. [Delay]"},
        {"ProfilometerControl.inc threshold", kOutOfRange, [&] { profilometer->SetUpperThreshold(65535); },
         "Invalid value for argument UpperThreshold: Argument UpperThreshold out of range. [UpperThreshold]"},
        {"ProfilometerControl.inc SetPrecision(3)", kArgument, [&] { profilometer->SetPrecision(3); },
         "Invalid value for argument Precision. [Precision]"},
        {"SequencerControl.inc SetPage past the last", kArgument,
         [&] { sequencer->SetPage(sequencer->GetMaxPage() + 1); },
         "Invalid value for argument Page: Invalid value 4: Page must not exceed 3. [Page]"},
        {"SequencerControl.inc SetResetExternalInput(256)", kArgument, [&] { sequencer->SetResetExternalInput(256); },
         "Invalid value for argument ResetExternalInput: Invalid value 256 for ResetExternalInput. "
         "[ResetExternalInput]"},
        {"UARTControl.inc SetBaudRate above", kArgument, [&] { uart->SetBaudRate(uart->GetMaxBaudRate() + 1); },
         "Invalid value for argument BaudRate. [BaudRate]"},
        {"UARTControl.inc SetInputPort(255)", kArgument, [&] { uart->SetInputPort(255); },
         "Invalid value for argument InputPort: Selected port is not available. [InputPort]"},
        {"PIOPort.inc SetDebounceTime above the maximum", kOutOfRange,
         [&] { ports[0]->SetDebounceTime(ports[0]->GetMaxDebounceTime() + 1u); },
         "Invalid value for argument DebounceTime: Argument DebounceTime out of range: Invalid value 1001: "
         "DebounceTime must not exceed 1000. [DebounceTime]"},
        {"PIOPort.inc SetCustomOutputSource(16)", kOutOfRange, [&] { ports[0]->SetCustomOutputSource(16); },
         "Invalid value for argument CustomOutputSource: Argument CustomOutputSource out of range. "
         "[CustomOutputSource]"},
        {"PIOPort.inc GetRisingEvent of an output", kInvalidOperation,
         [&] {
             // Port 2 is made an output first, because reading a rising event is refused outside
             // input direction.
             ports[2]->SetDirection(IODirection::Output);
             ports[2]->GetRisingEvent();
         },
         "In order to read output value, Input direction must be selected."},
        {"PatternGen.inc without the generator", kInvalidOperation, [&] { camera.GetPatternGen()->GetEnabled(); },
         "PatternGenerator control not available."},
        {"ILineDelayControl.h without the line delay", kInvalidOperation, [&] { camera.GetLineDelay()->GetEnabled(); },
         "LineDelayIntegration control not available."},
        {"ISubsamplingModeControl.h without the subsampling", kInvalidOperation, [&] { subsampling->GetMode(); },
         "SubsamplingMode control not available."},
        {"ISubsamplingModeControl.h GetAvailableModes reads the camera without the check", kVyn,
         [&] { subsampling->GetAvailableModes(); }, "Error reading at offset 0xF0F10880 (RCode = 7)."},
        {"VideoFormat.inc a setting the mode lacks", kInvalidOperation,
         [&] {
             // Mode 1 offers no binning. The camera stays in mode 1 for the next row, until the
             // SetAcquire row sets mode 0 again.
             camera.SetVideoMode(1);
             camera.GetHorizontalBinning();
         },
         "Binning unavailable in video mode 1."},
        {"VideoFormat.inc outside the partial-scan format", kInvalidOperation,
         [&] {
             // The row expects this write of 0, once Refresh has made the library read the camera
             // again, to appear as video format 0, which the size getters refuse outside partial
             // scan.
             camera.WriteRegister(0xF0F00608, 0);
             camera.Refresh();
             camera.GetImageSizeX();
         },
         "Unexpected video format 0: please select a PARTIAL_SCAN mode."},
        {"VideoFormat.inc SetAcquire while another process streams", kInvalidOperation,
         [&] {
             // Back to mode 0 first, which also undoes the two rows above. The register write
             // makes the camera report that another application streams; it is cleared again only
             // on the path where SetAcquire throws, as the row expects.
             camera.SetVideoMode(0);
             camera.WriteRegister(0xF0F00614, 0x80000000);
             try {
                 camera.SetAcquire(true);
             } catch (...) {
                 camera.WriteRegister(0xF0F00614, 0);
                 throw;
             }
         },
         "Live was already been started by another application."},
        {"VideoFormat.inc SetADCResolution not offered", kArgument, [&] { camera.SetADCResolution(3); },
         "Invalid value for argument ADCResolution: ADCResolution of 3 bits not supported in video mode 0. "
         "[ADCResolution]"},
        {"VideoFormat.inc SetColorCoding not offered", kArgument,
         [&] {
             // Tries ids 0 through 17 and sets each one the mode does not offer; the first such
             // call must throw, and the expected text names YUV 4:1:1 as that first id.
             const auto offered = camera.GetAvailableColorCoding();
             for (uint8_t id = 0; id < 18; ++id) {
                 if (std::find(offered.begin(), offered.end(), ColorCoding(id)) == offered.end())
                     camera.SetColorCoding(ColorCoding(id));
             }
             // Reached only when no coding was refused, which the row reports as finding no case.
             throw std::runtime_error("every coding offered");
         },
         "Invalid value for argument ColorCoding: ColorCoding YUV 4:1:1 not supported in video mode 0. [ColorCoding]"},
        {"VideoFormat.inc a chunk field the camera does not offer", kInvalidOperation,
         [&] { camera.EnableChunkDataField(ChunkDataField::FrameRawStream); }, "FrameRawStream unavailable."},
        {"VideoFormat.inc SetPacketSize above the maximum", kOutOfRange,
         [&] { camera.SetPacketSize(camera.GetMaxPacketSize() + 1u); },
         "Invalid value for argument PacketSize: Argument PacketSize out of range: Invalid value 65: PacketSize must "
         "not exceed 64. [PacketSize]"},
        {"VideoFormat.inc SetImageSizeX past the sensor", kOutOfRange,
         [&] { camera.SetImageSizeX(static_cast<uint16_t>(camera.GetMaxImageSizeX() + camera.GetUnitImageSizeX())); },
         "Invalid value for argument ImageStartX + ImageSizeX: Argument ImageStartX + ImageSizeX out of range: Invalid "
         "value 0 + 1032: ImageStartX + ImageSizeX cannot exceed 1024. [ImageStartX + ImageSizeX]"},
        {"VideoFormat.inc SetImageSize off the unit step", kArgument,
         [&] { camera.SetImageSize(ImageSize(camera.GetMaxImageSizeX() - 1, camera.GetMaxImageSizeY())); },
         "Invalid value for argument ImageSizeX: Invalid value 1023: ImageSizeX must be a multiple of 8. [ImageSizeX]"},
        {"VideoFormat.inc SetShutterFloor above the maximum", kOutOfRange,
         [&] { camera.SetShutterFloor(camera.GetMaxShutterFloor() + 1); },
         "Invalid value for argument ShutterFloor: Argument ShutterFloor out of range: Invalid value 7783: "
         "ShutterFloor must not exceed 7782. [ShutterFloor]"},
        {"VideoFormat.inc SetTimeStampExponent not offered", kArgument, [&] { camera.SetTimeStampExponent(7); },
         "Invalid value for argument TimeStampExponent. [TimeStampExponent]"},
        {"VideoFormat.inc SetFrameCombinerSize(0)", kOutOfRange, [&] { camera.SetFrameCombinerSize(0); },
         "Invalid value for argument FrameCombinerSize: Argument FrameCombinerSize out of range: Invalid value 0: "
         "FrameCombinerSize must not be lower than 1. [FrameCombinerSize]"},
        {"Frames.inc SetImageTimeout above 0x7FFFFFFF", kOutOfRange, [&] { camera.SetImageTimeout(0x80000000u); },
         "Invalid value for argument ImageTimeout: Argument ImageTimeout out of range: Invalid value 2147483648: "
         "ImageTimeout must not exceed 2147483647. [ImageTimeout]"},
        {"Frames.inc SetNumOfImageConversionThreads(0)", kOutOfRange, [&] { camera.SetNumOfImageConversionThreads(0); },
         "Invalid value for argument NumOfImageConversionThreads: Argument NumOfImageConversionThreads out of range. "
         "[NumOfImageConversionThreads]"},
        {"Frames.inc SetBitmapColorCoding not offered", kArgument,
         [&] { camera.SetBitmapColorCoding(ColorCoding::Mono16); },
         "Invalid value for argument BitmapColorCoding: BitmapColorCoding Mono 16 bit not supported. "
         "[BitmapColorCoding]"},
        {"Calibration.inc without the black-level offset", kInvalidOperation,
         [&] { calibration->GetBlackLevelOffset(); }, "BlackLevelOffset NOT available."},
        {"Calibration.inc defect-pixel correction", kInvalidOperation,
         [&] { calibration->GetDefectPixelCorrectionEnabled(); }, "DefectPixelCorrection unavailable."},
        {"UserLut.inc an array of another length", kArgument,
         [&] { lut->Write(WritableLut(*lut), std::vector<uint32_t>(lutLength + 1)); },
         "Invalid value for argument Array: Array length must be 1024. [Array]"},
        {"ProfilometerControl.inc split column at the image width", kOutOfRange,
         [&] { profilometer->SetLowerThresholdSplitColumn(camera.GetImageSizeX()); },
         "Invalid value for argument LowerThresholdSplitColumn: Argument LowerThresholdSplitColumn out of range. "
         "[LowerThresholdSplitColumn]"},
        {"ProfilometerControl.inc SetThresholds above the maximum", kOutOfRange,
         [&] { profilometer->SetThresholds(0, 0, static_cast<uint16_t>(profilometer->GetMaxThreshold() + 1)); },
         "Invalid value for argument upper: Argument upper out of range: must be in [GetMaxThreshold(), "
         "GetMinThreshold()] range [upper]"},
        {"GenericCamera.h LoadXml of a setting the camera refuses", kArgument,
         [&] {
             // Saves the current settings, replaces the text of the first <Value> after <Gain>
             // with 99999 (the + 7 skips the seven characters of "<Value>") and loads the file
             // back; Gain must not exceed 4095, and the error names the element and page it came
             // from.
             const std::string file = directory.File("refused.xml");
             camera.SaveXml(file);
             std::string text = VynHostTest::Contents(file);
             const size_t value = text.find("<Value>", text.find("<Gain>")) + 7;
             text.replace(value, text.find("</Value>", value) - value, "99999");
             std::ofstream(file) << text;
             camera.LoadXml(file);
         },
         "Invalid value for argument Gain: Invalid value 99999: Gain must not exceed 4095. (element "
         "\"FeatureController\") (page 0) [Gain]"},
        {"GenericCamera.h LoadXml of a malformed file", kVyn, [&] { camera.LoadXml(malformed); },
         "Error parsing XML file."},
    });
}

TEST_F(HostDocumentedErrorsOpen, WhileAcquiring)
{
    const auto lut = camera.GetUserLut();
    const auto sequencer = camera.GetSequencer();
    const uint32_t lutLength = lut->GetLutLength();
    BufferFifo fifo = camera.GetImageBufferFifo();
    // A capacity of 1 is enough for the one frame the rows need; the SetCapacity row then tries to
    // change it during acquisition.
    fifo.SetCapacity(1);
    fifo.SetEnabled(true);
    camera.SetAcquire(true);
    // WaitUntil gives the FIFO up to 20 s to hold a frame; ASSERT ends the test if none arrives,
    // since the BufferPtr and VideoEncoder rows need it.
    ASSERT_TRUE(WaitUntil([&] { return fifo.GetSize() > 0; }, 20s));
    const BufferPtr frame = fifo.Front();
    // The FIFO is disabled once the frame is held, while acquisition goes on for the rows.
    fifo.SetEnabled(false);
    VynHostTest::Directory directory;
    // The AVI of the encoder row goes in the test directory, removed when the test ends.
    const std::string avi = directory.File("frames.avi");
    // Most setters here are given the value already held and still refused, so the check is on
    // acquisition, not on a change; frame rate, binning mode, gain, flip, the volatile LUT write
    // and the sequencer's software increment are accepted.
    ExpectClaims({
        {"BufferFifo.h SetCapacity", kVyn, [&] { fifo.SetCapacity(2); }, "Unable to change capacity."},
        {"VideoFormat.inc SetImageSize to the size held", kInvalidOperation,
         [&] { camera.SetImageSize(camera.GetImageSize()); }, "Cannot change ImageSize during acquisition."},
        {"VideoFormat.inc SetImageSizeX to the width held", kInvalidOperation,
         [&] { camera.SetImageSizeX(camera.GetImageSizeX()); }, "Cannot change ImageSize during acquisition."},
        {"VideoFormat.inc SetImageStartX to the start held", kInvalidOperation,
         [&] { camera.SetImageStartX(camera.GetImageStartX()); }, "Cannot change ImageStart during acquisition."},
        {"VideoFormat.inc SetVideoMode to the mode held", kInvalidOperation,
         [&] { camera.SetVideoMode(camera.GetVideoMode()); }, "Cannot change VideoMode during acquisition."},
        {"VideoFormat.inc SetColorCoding to the coding held", kInvalidOperation,
         [&] { camera.SetColorCoding(camera.GetColorCoding()); }, "Cannot change ColorCoding during acquisition."},
        {"VideoFormat.inc SetEnableChunkData to the switch held", kInvalidOperation,
         [&] { camera.SetEnableChunkData(camera.GetEnableChunkData()); },
         "Cannot change ChunkdData during acquisition."},
        {"VideoFormat.inc SetFrameRate during acquisition", kAccepted,
         [&] { camera.SetFrameRate(camera.GetMinFrameRate()); }, "nothing raised"},
        {"VideoFormat.inc SetBinningMode during acquisition", kAccepted,
         [&] { camera.SetBinningMode(BinningMode::Average); }, "nothing raised"},
        {"VideoFormat.inc SetADCResolution to the resolution held", kInvalidOperation,
         [&] { camera.SetADCResolution(camera.GetADCResolution()); },
         "Cannot change ADCResolution during acquisition."},
        {"VideoFormat.inc SetHorizontalBinning to the factor held", kInvalidOperation,
         [&] { camera.SetHorizontalBinning(camera.GetHorizontalBinning()); },
         "Cannot change HorizontalBinning during acquisition."},
        {"VideoFormat.inc SetPacketSize to the size held", kInvalidOperation,
         [&] { camera.SetPacketSize(camera.GetPacketSize()); }, "Cannot change PacketSize during acquisition."},
        {"VideoFormat.inc SetShutterFloor to the floor held", kInvalidOperation,
         [&] { camera.SetShutterFloor(camera.GetShutterFloor()); }, "Cannot change ShutterFloor during acquisition."},
        {"VideoFormat.inc SetTimeStampExponent to the exponent held", kInvalidOperation,
         [&] { camera.SetTimeStampExponent(camera.GetTimeStampExponent()); },
         "Cannot change TimeStampExponent during acquisition."},
        {"Features.inc the value held while acquiring", kAccepted, [&] { camera.SetGain(camera.GetGain()); },
         "nothing raised"},
        {"LiveWindow.inc SetLiveControl", kInvalidOperation,
         [&] { camera.SetLiveControl(LiveControl::CreateInMemory(64, 48)); },
         "Cannot change LiveHandle during acquisition."},
        {"Frames.inc SetRotate", kInvalidOperation, [&] { camera.SetRotate(RotateMode::R90); },
         "Cannot set Rotate during acquisition."},
        {"Frames.inc SetFlip during acquisition", kAccepted, [&] { camera.SetFlip(FlipMode::Vertical); },
         "nothing raised"},
        {"Frames.inc SetBitmapLineOrder", kInvalidOperation, [&] { camera.SetBitmapLineOrder(LineOrder::BottomToTop); },
         "Cannot change this property while acquisition thread is running."},
        {"Frames.inc SetEnableImageThread", kInvalidOperation, [&] { camera.SetEnableImageThread(false); },
         "Cannot change this property while acquisition thread is running."},
        {"Frames.inc SetAutoBitmapColorCoding", kInvalidOperation, [&] { camera.SetAutoBitmapColorCoding(false); },
         "Cannot change this property while acquisition thread is running."},
        {"Frames.inc SetBitmapColorCoding", kInvalidOperation, [&] { camera.SetBitmapColorCoding(ColorCoding::RGB24); },
         "Cannot change this property while acquisition thread is running."},
        {"Frames.inc SetNumOfImageConversionThreads", kInvalidOperation,
         [&] { camera.SetNumOfImageConversionThreads(2); },
         "Cannot change this property while acquisition thread is running."},
        {"Streaming.inc SetDisableIdleStates while streaming", kInvalidOperation,
         [&] { camera.SetDisableIdleStates(!camera.GetDisableIdleStates()); },
         "Cannot change this property while acquisition is active."},
        {"Streaming.inc SetXferRequests while streaming", kInvalidOperation, [&] { camera.SetXferRequests(16); },
         "Cannot change this value while acquisition thread is active."},
        {"Flash.inc Save during acquisition", kInvalidOperation, [&] { camera.Save(1); },
         "Cannot access user configuration during acquisition."},
        {"UserLut.inc Write during acquisition", kInvalidOperation,
         [&] { lut->Write(WritableLut(*lut), std::vector<uint32_t>(lutLength)); },
         "Cannot write LUTs during acquisition."},
        {"UserLut.inc VolatileWrite during acquisition", kAccepted,
         [&] { lut->VolatileWrite(std::vector<uint32_t>(lutLength)); }, "nothing raised"},
        {"SequencerControl.inc a setter during acquisition", kInvalidOperation,
         [&] { sequencer->SetLoop(!sequencer->GetLoop()); },
         "Cannot change this property while acquisition is active."},
        {"SequencerControl.inc SoftwareIncrement during acquisition", kAccepted,
         [&] { sequencer->SoftwareIncrement(); }, "nothing raised"},
        {"BufferPtr.h operator[] at GetSize()", kOutOfRange, [&] { frame[frame.GetSize()]; },
         "Index was out of range. [index]"},
        {"BufferPtr.h SaveBitmap where no file can be written", kVyn,
         [&] { frame.SaveBitmap("/nonexistent-vynusb3/frame.bmp"); },
         "Cannot write /nonexistent-vynusb3/frame.bmp: No such file or directory."},
        {"VideoEncoder.h AddFrame of another size", kArgument,
         [&] {
             // An encoder 4 pixels wider than the frame, so AddFrame sees a frame of another size.
             VideoEncoder encoder(frame.GetWidth() + 4, frame.GetHeight(), VideoEncoder::ColorCode::Color, 10);
             encoder.Open(avi);
             // The row passes only when Open succeeds and AddFrame raises the mismatch.
             encoder.AddFrame(frame);
         },
         "Buffer dimensions mismatch []"},
    });
    // Stops acquisition and sets back the flip and binning mode that the accepted rows changed.
    camera.SetAcquire(false);
    camera.SetFlip(FlipMode::None);
    camera.SetBinningMode(BinningMode::Sum);
}

// What two getters answer, as their comments say: the bitmap coding
// stored, not the one a grey frame comes out in, and the bytes of an empty
// receive FIFO.
TEST_F(HostDocumentedErrorsOpen, WhatTheGettersAnswer)
{
    const auto uart = camera.GetUART();
    const ColorCoding held = camera.GetColorCoding();
    ExpectClaims({
        {"Frames.inc GetBitmapColorCoding of grey frames converted automatically", kAccepted,
         [&] {
             // Picks the first monochromatic coding offered and acquires one frame in it; the held
             // coding is restored before the checks, so a failed check does not leave the grey
             // coding set.
             const auto offered = camera.GetAvailableColorCoding();
             const auto grey = std::find_if(offered.begin(), offered.end(),
                                            [](ColorCoding coding) { return coding.GetMonochromatic(); });
             if (grey == offered.end())
                 throw std::runtime_error("no grey coding");
             camera.SetColorCoding(*grey);
             camera.SetImageTimeout(20000); // a loaded machine's first frame
             camera.SetAcquire(true);
             const std::optional<BufferPtr> frame = camera.GetImagePtr(true);
             camera.SetAcquire(false);
             camera.SetColorCoding(held);
             // The claim itself: with automatic conversion on, a grey frame comes out as Mono8
             // while GetBitmapColorCoding still returns the stored BGR24.
             if (!frame || !camera.GetAutoBitmapColorCoding() || frame->GetColorCoding() != ColorCoding::Mono8 ||
                 camera.GetBitmapColorCoding() != ColorCoding::BGR24)
                 throw std::runtime_error("not a Mono8 frame beside the stored BGR24");
         },
         "nothing raised"},
        {"UARTControl.inc Read of an empty receive FIFO", kAccepted,
         [&] {
             // After Reset the receive FIFO is empty, and reading 3 bytes from it returns three
             // zero bytes rather than an error.
             uart->Reset();
             if (uart->GetRxFIFOLevel() != 0 || uart->Read(3) != std::vector<uint8_t>{0, 0, 0})
                 throw std::runtime_error("not three filler bytes");
         },
         "nothing raised"},
    });
}

// With the sequencer running, a setting it keeps per page is refused.
TEST_F(HostDocumentedErrorsOpen, WithTheSequencerRunning)
{
    // Enabled before acquisition starts, since sequencer setters are refused while acquisition is
    // active.
    const auto sequencer = camera.GetSequencer();
    sequencer->SetEnabled(true);
    camera.SetAcquire(true);
    // The first row sets 200 when the gain is 100 and 100 otherwise, so the value really changes;
    // the second sets the held value and is refused the same way.
    ExpectClaims({
        {"Features.inc a sequencer-kept value while the sequencer runs", kInvalidOperation,
         [&] { camera.SetGain(camera.GetGain() == 100 ? 200 : 100); },
         "Cannot change Gain during acquisition when sequencer is enabled."},
        {"Features.inc even the value held while the sequencer runs", kInvalidOperation,
         [&] { camera.SetGain(camera.GetGain()); }, "Cannot change Gain during acquisition when sequencer is enabled."},
        {"PIOPort.inc a port the sequencer keeps", kInvalidOperation,
         [&] {
             // at(3) throws std::out_of_range on a camera with fewer than four ports, which
             // CaughtAs reports as a row that found no case; otherwise the port's direction is
             // flipped.
             const auto port = camera.GetPIOPorts().at(3);
             port->SetDirection(port->GetDirection() == IODirection::Input ? IODirection::Output : IODirection::Input);
         },
         "Cannot change Direction during acquisition when sequencer is enabled."},
    });
    // Acquisition stops before the sequencer is disabled, because sequencer setters are refused
    // while acquisition is active.
    camera.SetAcquire(false);
    sequencer->SetEnabled(false);
}

// The simulated two-head camera has no user LUTs, user sets, calibration,
// triggers, digital I/O, serial port, sequencer, profilometer or video
// peripherals.
class HostDocumentedErrorsWithout : public VynHostTest::WithSimulatedCamera<UsbBackend::SimulatedTwoHead> {
protected:
    // Opens camera 0 of the two-head simulation; unlike the other fixture, no image timeout is
    // set.
    void SetUp() override { camera.SetCamera(0); }
    VantorMPCamera camera;
};

TEST_F(HostDocumentedErrorsWithout, WhatTheCameraLacks)
{
    // The LUT and calibration objects are handed out on this camera too; it is their calls that
    // raise.
    const auto lut = camera.GetUserLut();
    const auto calibration = camera.GetCalibration();
    // Each row reaches a control this camera lacks, and the message names that control.
    ExpectClaims({
        {"ICalibrationControl.h / Calibration.inc", kInvalidOperation, [&] { calibration->GetDSNU(); },
         "Non uniformity coefficient list control unavailable."},
        {"IUserLutControl.h", kInvalidOperation, [&] { lut->GetNumberOfLuts(); },
         "UserLutParameters control not available."},
        {"EncoderControl.inc", kInvalidOperation, [&] { camera.GetEncoder()->GetCurrentPosition(); },
         "Encoder unavailable."},
        {"PLLControl.inc", kInvalidOperation, [&] { camera.GetPLL()->GetDivisor(); }, "PLLControl unavailable."},
        {"StrobeControl.inc", kInvalidOperation, [&] { camera.GetStrobe()->GetStartDelay(); },
         "StrobeControl control not available."},
        {"TriggerControl.inc", kInvalidOperation, [&] { camera.GetLineStartTrigger()->GetEnabled(); },
         "LineStart Trigger unavailable."},
        {"Triggers.inc SoftwareTrigger", kInvalidOperation, [&] { camera.SoftwareTrigger(); },
         "Software trigger unavailable."},
        {"Triggers.inc SetAcquisitionBurstLength", kInvalidOperation, [&] { camera.SetAcquisitionBurstLength(2); },
         "AcquisitionBurstLength unavailable."},
        {"Triggers.inc GetAcquisitionBurstLength answers 1", kAccepted,
         [&] {
             // The getters are accepted and both answer 1, though the setter is refused.
             if (camera.GetAcquisitionBurstLength() != 1 || camera.GetMaxAcquisitionBurstLength() != 1)
                 throw std::runtime_error("not 1");
         },
         "nothing raised"},
        {"ProfilometerControl.inc", kInvalidOperation, [&] { camera.GetProfilometer()->GetUpperThreshold(); },
         "Profilometer control not available."},
        {"SequencerControl.inc", kInvalidOperation, [&] { camera.GetSequencer()->GetEnabled(); },
         "Sequencer control not available."},
        {"UARTControl.inc", kInvalidOperation, [&] { camera.GetUART()->GetBaudRate(); },
         "UARTControl control not available."},
        {"PIOController.inc a switch the camera lacks", kInvalidOperation, [&] { camera.GetPIOHighThreshold(); },
         "PIOHighThreshold unavailable."},
        {"TwoHead.inc SetSecondaryVideoSourcePolarizedOutput not offered", kArgument,
         [&] {
             // Tries ids 0 through 13 and sets each output the mode does not offer; the first such
             // call must throw, and the expected text names AOLPRGB as that first one.
             const auto offered = camera.GetAvailablePolarizedOutputs();
             for (uint32_t id = 0; id < 14; ++id) {
                 if (std::find(offered.begin(), offered.end(), Id<PolarizedOutput>(id)) == offered.end())
                     camera.SetSecondaryVideoSourcePolarizedOutput(Id<PolarizedOutput>(id));
             }
             // Reached only when every id up to 13 is offered.
             throw std::runtime_error("every output offered");
         },
         "PolarizedOut AOLPRGB unavailable in video mode 0. []"},
    });
}

TEST_F(HostDocumentedErrorsWithout, AfterDispose)
{
    // The second head's object is taken before Dispose and used after it, and it raises the same
    // disposed text as the camera.
    const auto head1 = camera.GetSecondaryVideoSource();
    camera.Dispose();
    ExpectClaims({
        {"TwoHead.inc the second head after Dispose", kInvalidOperation, [&] { head1->GetImageTimeout(); }, kDisposed},
    });
}

TEST_F(HostDocumentedErrorsWithout, WhileTheTwoHeadsAcquire)
{
    // Both heads acquire; setting either value to the one already held is still refused.
    camera.SetAcquire(true);
    ExpectClaims({
        {"TwoHead.inc SetSecondaryVideoSourceEnabled", kInvalidOperation,
         [&] { camera.SetSecondaryVideoSourceEnabled(camera.GetSecondaryVideoSourceEnabled()); },
         "Cannot change SecondaryVideoSourceEnabled during acquisition."},
        {"TwoHead.inc SetSecondaryVideoSourcePolarizedOutput", kInvalidOperation,
         [&] { camera.SetSecondaryVideoSourcePolarizedOutput(camera.GetSecondaryVideoSourcePolarizedOutput()); },
         "Cannot change SecondaryVideoSourcePolarizedOutput during acquisition."},
    });
    camera.SetAcquire(false);
}

class HostDocumentedErrorsReduced : public VynHostTest::WithSimulatedCamera<UsbBackend::SimulatedReduced> {
protected:
    // No SetUp opens this camera, so the first rows run on a closed one.
    TamoCamera camera;
};

TEST_F(HostDocumentedErrorsReduced, OnTheReducedCamera)
{
    // The trigger object is fetched before the camera is opened and used after.
    const auto trigger = camera.GetTrigger();
    // Before SetCamera, even GetStrobeAvailable raises kNotConnected.
    ExpectClaims({
        {"IBasicPIOController.h while no camera is open", kInvalidOperation, [&] { camera.PIOStatusRead(0); },
         kNotConnected},
        {"IBasicPIOController.h GetStrobeAvailable while no camera is open", kInvalidOperation,
         [&] { camera.GetStrobeAvailable(); }, kNotConnected},
    });
    // Opened only now, for the rows that check arguments; 0x10000 is 65536, above the TriggerDelay
    // limit of 4095.
    camera.SetCamera(0);
    ExpectClaims({
        {"BasicPIO.inc a line past the last", kOutOfRange, [&] { camera.PIOStatusRead(6); },
         "Invalid value for argument pinNumber: Argument pinNumber out of range. [pinNumber]"},
        {"BasicTrigger.inc SetDelay(65536)", kArgument, [&] { trigger->SetDelay(0x10000); },
         "Invalid value for argument TriggerDelay: Invalid value 65536: TriggerDelay must not exceed 4095. "
         "[TriggerDelay]"},
        {"BasicTrigger.inc SetMode(256)", kInvalidOperation, [&] { trigger->SetMode(256); }, "Mode 256 unavailable."},
        {"BasicTrigger.inc SetSource(PLL)", kArgument, [&] { trigger->SetSource(TriggerSource::PLL); },
         "Invalid value for argument Source: Trigger source PLL unavailable. [Source]"},
        {"BasicTrigger.inc SetExternalInput(256)", kInvalidOperation, [&] { trigger->SetExternalInput(256); },
         "Source 256 unavailable."},
        {"TamoControls.inc UserConfig SaveXml", kVyn, [&] { camera.GetUserConfig()->SaveXml("unused.xml"); },
         "Not implemented..."},
    });
}

TEST_F(HostDocumentedErrorsReduced, AfterDispose)
{
    // The trigger object outlives Dispose and then reports the disposed text, like the camera
    // itself.
    const auto trigger = camera.GetTrigger();
    camera.Dispose();
    ExpectClaims({
        {"Cameras.h TamoCamera after Dispose", kInvalidOperation, [&] { camera.GetName(); }, kDisposed},
        {"IBasicTriggerManager.h after Dispose", kInvalidOperation, [&] { trigger->GetEnabled(); }, kDisposed},
    });
}

TEST(HostDocumentedErrors, ChoosingTheBackend)
{
    // These rows need no open camera; each lambda sets up its own situation.
    ExpectClaims({
        {"UsbBackend.h SelectUsbBackend while a camera object exists", kInvalidOperation,
         [] {
             // The camera object still exists in the lambda's scope when the backend is selected,
             // so the change is refused.
             GenericCamera camera;
             SelectUsbBackend(UsbBackend::Simulated);
         },
         "The USB backend cannot be changed while devices exist."},
        {"UsbBackend.h SelectUsbBackendFromEnvironment of another value", kArgument,
         [] {
             // Saves the variable, sets it to "usb", which is not one of sim, libusb or auto, and
             // puts the old value back, or removes the variable when it was unset, only on the
             // path where the selection throws, as the row expects.
             const char* before = std::getenv("VYNUSB3_BACKEND");
             const std::string kept = before != nullptr ? before : "";
             setenv("VYNUSB3_BACKEND", "usb", 1);
             try {
                 SelectUsbBackendFromEnvironment();
             } catch (...) {
                 before != nullptr ? setenv("VYNUSB3_BACKEND", kept.c_str(), 1) : unsetenv("VYNUSB3_BACKEND");
                 throw;
             }
         },
         "Invalid value for argument VYNUSB3_BACKEND: VYNUSB3_BACKEND must be sim, libusb or auto. [VYNUSB3_BACKEND]"},
    });
}

// What a build without libusb, or without X11, raises; skipped in a build
// that has it.
TEST(HostDocumentedErrors, ABuildWithoutLibusbRefusesIt)
{
    // In a build without libusb the selection throws and its message is checked; otherwise it
    // succeeded, and the simulated backend is selected again before skipping so later tests still
    // use the simulation.
    try {
        SelectUsbBackend(UsbBackend::Libusb);
    } catch (const NotImplementedException& error) {
        // The message names the configure option that adds the backend.
        EXPECT_STREQ(error.what(), "VYNUSB3_BACKEND=libusb: this build has no libusb backend (configure with "
                                   "-DVYN_WITH_LIBUSB=ON).")
            << "UsbBackend.h SelectUsbBackend(Libusb)";
        return;
    }
    SelectUsbBackend(UsbBackend::Simulated);
    GTEST_SKIP() << "this build has libusb";
}

// The test assumes display :987 cannot be opened; a build without X11 and a build with it each
// have their own expected message, and getting a window counts as a failure.
TEST(HostDocumentedErrors, AnX11WindowOnADisplayThatCannotBeOpened)
{
    try {
        // 64 by 48 is only the window size; the display name is what the call is expected to fail
        // on.
        LiveControl::CreateX11(":987", 64, 48);
        ADD_FAILURE() << "LiveControl.h CreateX11 on display :987 gave a window";
    } catch (const NotImplementedException& error) {
        EXPECT_STREQ(error.what(), "This build has no X11 live window (libX11 was not found when it was configured).")
            << "LiveControl.h CreateX11 without X11";
    } catch (const VynException& error) {
        EXPECT_STREQ(error.what(), "X11 window: cannot open display \":987\"")
            << "LiveControl.h CreateX11 on a display that cannot be opened";
    }
}

// Every control object is fetched while the camera is open, then Dispose is called, so each row
// checks that a control outliving the camera reports it disposed.
TEST(HostDocumentedErrors, AfterDispose)
{
    GenericCamera camera;
    camera.SetCamera(0);
    const auto port = camera.GetPIOPorts().at(0);
    const auto encoder = camera.GetEncoder();
    const auto pll = camera.GetPLL();
    const auto strobe = camera.GetStrobe();
    const auto trigger = camera.GetFrameStartTrigger();
    const auto profilometer = camera.GetProfilometer();
    const auto sequencer = camera.GetSequencer();
    const auto uart = camera.GetUART();
    const auto lut = camera.GetUserLut();
    camera.Dispose();
    ExpectClaims({
        {"GenericCamera.h after Dispose", kInvalidOperation, [&] { camera.GetName(); }, kDisposed},
        {"IPIOPort.h", kInvalidOperation, [&] { port->GetValue(); }, kDisposed},
        {"IEncoderControl.h", kInvalidOperation, [&] { encoder->GetAvailable(); }, kDisposed},
        {"IPLLControl.h", kInvalidOperation, [&] { pll->GetAvailable(); }, kDisposed},
        {"IStrobeControl.h", kInvalidOperation, [&] { strobe->GetAvailable(); }, kDisposed},
        {"ITriggerControl.h", kInvalidOperation, [&] { trigger->GetAvailable(); }, kDisposed},
        {"IProfilometerControl.h", kInvalidOperation, [&] { profilometer->GetPrecision(); }, kDisposed},
        {"ISequencerControl.h", kInvalidOperation, [&] { sequencer->GetAvailable(); }, kDisposed},
        {"IUARTControl.h", kInvalidOperation, [&] { uart->GetAvailable(); }, kDisposed},
        {"Controls.inc", kInvalidOperation, [&] { lut->GetAvailable(); }, kDisposed},
    });
}

} // namespace
