/*
 * Checks the streaming controller's transfer settings and bandwidth limits on simulated cameras:
 * the ranges of the request and period counts, which of open, Refresh and Init restore the
 * defaults, how limit calls behave with and without the camera's limit registers, and how limits
 * travel through XML in text and binary form. Register writes are judged from the camera's
 * transaction log, by taking its count as a mark before a call and reading the entries after it.
 * In each test the device is declared after the cameras, so it is destroyed, and shut down, before
 * them.
 */
#include "StreamingSupport.h"

#include "core/XmlNode.h"
#include "sim/TransactionLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VynDeviceTest;
using Sim::Transaction;

// The first port's limit register; the second port's sits four bytes on, as AddLimitedCamera
// defines them.
constexpr uint32_t kLimitRegister = ISOController::kBandwidthLimitRegister;

// A camera with bandwidth-limit registers for two ports, holding 32 and 16.
CameraModel LimitedCamera()
{
    CameraModel model = CameraModel::ForFamily(5);
    // This capability bit is what makes the device report limits as available; a plain family-5
    // model lacks it, as the refusal test shows.
    model.capabilityInquiry |= ISOController::kBandwidthLimitAvailableBit;
    model.portCapacityField = 1; // two ports may be used
    return model;
}

// The model can be swapped for a variant, as the older-revision test does, while the same two
// limit registers are still defined.
Sim::Camera& AddLimitedCamera(SimCameras& cameras, const CameraModel& model = LimitedCamera())
{
    Sim::Camera& camera = cameras.Add(model);
    // These initial values are what the device reads at open: GetBandwidthLimits then gives 32 and
    // 16.
    camera.GetRegisters().Define(kLimitRegister, {32});
    camera.GetRegisters().Define(kLimitRegister + 4, {16});
    return camera;
}

// Keeps only the writes logged after a mark taken from GetCount, so an empty result means the
// calls in between wrote no register.
std::vector<Transaction> WritesSince(Sim::Camera& camera, uint64_t position)
{
    std::vector<Transaction> writes;
    for (const Transaction& t : camera.GetLog().GetEntriesSince(position))
        if (t.IsWrite())
            writes.push_back(t);
    return writes;
}

// Copies into a std::vector so results compare with, and print as, a braced list.
std::vector<uint32_t> Values(const Array<uint32_t>& array)
{
    return std::vector<uint32_t>(array.begin(), array.end());
}

// The transfer settings are host-side values that are set and read without a camera, while the
// idle-state switch and the limits throw.
TEST(StreamingSettings, TransferSettingsKeepTheirRangesOnAClosedCamera)
{
    SimCameras cameras;
    StreamingDevice device;
    ISOController& iso = device.Iso();
    EXPECT_EQ(iso.GetXferRequests(), 32u);
    EXPECT_EQ(iso.GetXferPeriods(), 8u);
    EXPECT_TRUE(iso.GetUseBulkEndPoint());

    // Member pointers let one loop run the same range check on both the request and the period
    // setting.
    struct Case {
        const char* name;
        void (ISOController::*set)(uint32_t);
        uint32_t (ISOController::*get)();
        const wchar_t* argument;
    };
    const Case cases[] = {
        {"requests", &ISOController::SetXferRequests, &ISOController::GetXferRequests, L"XferRequests"},
        {"periods", &ISOController::SetXferPeriods, &ISOController::GetXferPeriods, L"XferPeriods"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0, 1 and 128 are all accepted; 129 is the first refused value, and the exception names
        // the argument as its XML element does.
        for (uint32_t accepted : {0u, 1u, 128u}) {
            (iso.*c.set)(accepted);
            EXPECT_EQ((iso.*c.get)(), accepted);
        }
        try {
            (iso.*c.set)(129);
            ADD_FAILURE() << "129 accepted";
        } catch (const ArgumentOutOfRangeException& error) {
            EXPECT_STREQ(error.GetArgumentName(), c.argument);
        }
        // The refused 129 leaves the last accepted value, 128, in place.
        EXPECT_EQ((iso.*c.get)(), 128u);
    }
    iso.SetUseBulkEndPoint(false);
    EXPECT_FALSE(iso.GetUseBulkEndPoint());
    // The idle-state switch and the limits need an open camera.
    EXPECT_EQ(MessageOf([&] { iso.GetDisableIdleStates(); }), L"Camera not connected.");
    EXPECT_EQ(MessageOf([&] { iso.GetBandwidthLimitsAvailable(); }), L"Camera not connected.");
}

// Values set before the camera is chosen do not survive the open, which restores the defaults;
// Refresh keeps later changes, and Init restores the defaults again, idle-state switch included.
TEST(StreamingSettings, OpenAndInitRestoreTheDefaultsRefreshKeepsThem)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    StreamingDevice device;
    ISOController& iso = device.Iso();
    iso.SetXferRequests(3);
    iso.SetXferPeriods(4);
    iso.SetUseBulkEndPoint(false);
    device->SetCamera(0);
    auto expectDefaults = [&] {
        EXPECT_EQ(iso.GetXferRequests(), 32u);
        EXPECT_EQ(iso.GetXferPeriods(), 8u);
        EXPECT_TRUE(iso.GetUseBulkEndPoint()) << "the default follows SuperSpeed";
        EXPECT_FALSE(iso.GetDisableIdleStates());
    };
    expectDefaults();

    auto change = [&] {
        iso.SetXferRequests(3);
        iso.SetXferPeriods(4);
        iso.SetUseBulkEndPoint(false);
        iso.SetDisableIdleStates(true);
    };
    change();
    // A refresh keeps all four changed settings.
    device->Refresh();
    EXPECT_EQ(iso.GetXferRequests(), 3u);
    EXPECT_EQ(iso.GetXferPeriods(), 4u);
    EXPECT_FALSE(iso.GetUseBulkEndPoint());
    EXPECT_TRUE(iso.GetDisableIdleStates());
    device->Init();
    expectDefaults();
}

TEST(StreamingSettings, WithoutLimitRegistersEveryLimitCallIsRefused)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    StreamingDevice device;
    device->SetCamera(0);
    ISOController& iso = device.Iso();
    EXPECT_FALSE(iso.GetBandwidthLimitsAvailable());
    EXPECT_EQ(MessageOf([&] { iso.GetBandwidthLimits(); }), L"Bandwidth limit unavailable.");
    EXPECT_EQ(MessageOf([&] { iso.GetBandwidthLimitUnitInfo(); }), L"Bandwidth limit unavailable.");
    EXPECT_EQ(MessageOf([&] { iso.SetBandwidthLimits(Array<uint32_t>{16}); }), L"Bandwidth limit unavailable.");
    // The allowed values, 8 to 32 in steps of 8, are answered even though the limit calls throw.
    EXPECT_EQ(Values(iso.GetAllowedBandwidthLimits()), (std::vector<uint32_t>{8, 16, 24, 32}));
    Xml::XmlNode element(L"ISOController");
    iso.SaveXml(element);
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"BandwidthLimits"), nullptr);
}

// With both limit registers present, the device reports two ports, the limits 32 and 16, and a
// unit multiplier of 1024.
TEST(StreamingSettings, LimitsAreCheckedAndOnlyAChangeIsWritten)
{
    SimCameras cameras;
    Sim::Camera& camera = AddLimitedCamera(cameras);
    StreamingDevice device;
    device->SetCamera(0);
    ISOController& iso = device.Iso();
    ASSERT_TRUE(iso.GetBandwidthLimitsAvailable());
    EXPECT_EQ(iso.GetMaxPortCount(), 2u);
    EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{32, 16}));
    EXPECT_EQ(iso.GetBandwidthLimitUnitInfo().multiplier, 1024.0);

    struct Refusal {
        std::vector<uint32_t> values;
        const wchar_t* argument;
        const wchar_t* message;
    };
    // Three values exceed the two ports, none falls below the one active port, and 20 and
    // 4294967295 are not among the allowed values 8, 16, 24 and 32.
    const Refusal refusals[] = {
        {{16, 16, 16}, L"values",
         L"Invalid value for argument values: Array length cannot exceed the maximum number of USB ports (2)."},
        {{}, L"values",
         L"Invalid value for argument values: Array length cannot be lower than the number of active USB ports (1)."},
        {{16, 20}, L"BandwidthLimit", L"Invalid value for argument BandwidthLimit: Invalid value 20 for BandwidthLimit."},
        {{16, 0xFFFFFFFFu}, L"BandwidthLimit",
         L"Invalid value for argument BandwidthLimit: Invalid value 4294967295 for BandwidthLimit."},
    };
    for (const Refusal& r : refusals) {
        try {
            iso.SetBandwidthLimits(r.values.data(), r.values.size());
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.GetArgumentName(), r.argument);
            EXPECT_STREQ(error.GetMessage(), r.message);
        }
    }

    // A call whose result equals the present limits writes no register and reads no revision, so
    // it triggers no refresh.
    uint64_t mark = camera.GetLog().GetCount();
    iso.SetBandwidthLimits(Array<uint32_t>{32, 16});
    EXPECT_TRUE(WritesSince(camera, mark).empty()) << "equal limits write nothing";
    iso.SetBandwidthLimits(Array<uint32_t>{32}); // the second keeps its value
    EXPECT_TRUE(WritesSince(camera, mark).empty());
    for (const Transaction& t : camera.GetLog().GetEntriesSince(mark))
        EXPECT_NE(t.address, Device::kRevisionRegister) << "no refresh for equal limits";

    mark = camera.GetLog().GetCount();
    iso.SetBandwidthLimits(Array<uint32_t>{16, 32});
    const std::vector<Transaction> log = camera.GetLog().GetEntriesSince(mark);
    // Collects the first three writes; commandAt ends at the log index of the third, the
    // port-count command, and any later writes are ignored.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    size_t commandAt = log.size();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].IsWrite() && writes.size() < 3) {
            writes.emplace_back(log[i].address, log[i].value);
            commandAt = i;
        }
    // The order is fixed: both limit registers, first port first, then the port-count command to
    // the initialize register.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(kLimitRegister, 16u));
    EXPECT_EQ(writes[1], std::make_pair(kLimitRegister + 4, 32u));
    EXPECT_EQ(writes[2], std::make_pair(Device::kInitializeRegister, Device::kPortCountCommand));
    // A read of the revision register after the command shows the device read the camera again, as
    // a refresh does.
    EXPECT_TRUE(std::any_of(log.begin() + static_cast<ptrdiff_t>(commandAt), log.end(),
                            [](const Transaction& t) { return t.address == Device::kRevisionRegister; }))
        << "the camera is read again after the change";
    EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{16, 32}));

    Xml::XmlNode element(L"ISOController");
    iso.SaveXml(element);
    std::vector<std::wstring> names;
    for (const Xml::XmlNode& child : element.children)
        names.push_back(child.name);
    // SaveXml writes the limits first, then the transfer settings in this order; the limits are
    // space-separated decimal text.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"BandwidthLimits", L"XferPeriods", L"XferRequests",
                                                 L"UseBulkEndPoint", L"DisableIdleStates"}));
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"BandwidthLimits")->text, L"16 32");
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"UseBulkEndPoint")->text, L"true");

    // Loading accepts leading, trailing and newline whitespace between values, giving 24 and 8,
    // and applies the other elements in the same call.
    Xml::XmlNode::FindChild(element.children, L"BandwidthLimits")->text = L" 24\n8 ";
    Xml::XmlNode::FindChild(element.children, L"XferRequests")->text = L"5";
    iso.LoadXml(&element);
    EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{24, 8}));
    EXPECT_EQ(iso.GetXferRequests(), 5u);

    // In the binary form Binary marks the text as bytes and Size counts them, so 8 bytes hold the
    // two 32-bit limits checked below.
    Xml::XmlNode binary(L"BandwidthLimits");
    binary.text = L"10 00 00 00 18 00 00 00";
    Xml::XmlNode::AddAttribute(binary, L"Binary").value = L"true";
    Xml::XmlNode::AddAttribute(binary, L"Size").value = L"8";
    Xml::XmlNode holder(L"ISOController");
    Xml::XmlNode::AddChildNode(holder.children, binary);
    iso.LoadXml(&holder);
    EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{16, 24}));

    // With its Size attribute renamed, the binary element cannot be parsed as an array.
    Xml::XmlNode::FindAttribute(*Xml::XmlNode::FindChild(holder.children, L"BandwidthLimits"), L"Size")->name = L"Other";
    EXPECT_EQ(MessageOf([&] { iso.LoadXml(&holder); }), L"Error parsing XML array.");
    Xml::XmlNode broken(L"ISOController");
    // A token that is not a number fails the whole element.
    Xml::XmlNode::AddChild(broken.children, L"BandwidthLimits").text = L"16 x";
    EXPECT_EQ(MessageOf([&] { iso.LoadXml(&broken); }), L"Error parsing XML element.");
    // A limit is unsigned: no sign.
    Xml::XmlNode::FindChild(broken.children, L"BandwidthLimits")->text = L"16 +8";
    EXPECT_EQ(MessageOf([&] { iso.LoadXml(&broken); }), L"Error parsing XML element.");
    // Neither failed load changed the limits taken from the binary form.
    EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{16, 24}));
}

// The binary form's Size comes from the file: an array longer than the
// camera can have ports is refused before it is built or its text read,
// whatever the Size (no 4 GiB array for a Size near 2^32); a Size that is
// not a 32-bit number is refused as a bad array.
TEST(StreamingSettings, TheSizeOfBinaryLimitsIsCheckedBeforeTheArrayIsBuilt)
{
    SimCameras cameras;
    AddLimitedCamera(cameras);
    StreamingDevice device;
    device->SetCamera(0);
    ISOController& iso = device.Iso();
    ASSERT_EQ(iso.GetMaxPortCount(), 2u);
    const std::wstring tooLong =
        L"Invalid value for argument values: Array length cannot exceed the maximum number of USB ports (2).";
    const std::wstring badArray = L"Error parsing XML array.";
    // 12 bytes would be three limits; 4294967292 and 4294967295 still fit in 32 bits and are
    // refused only for length; 4294967296 overflows 32 bits, and a sign, an empty value or
    // trailing text is no plain number.
    const struct {
        const wchar_t* size;
        std::wstring message;
    } cases[] = {
        {L"12", tooLong},         {L"4294967292", tooLong}, {L"4294967295", tooLong},
        {L"4294967296", badArray}, {L"-8", badArray},        {L"", badArray},
        {L"8 bytes", badArray},  {L"+8", badArray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Size \"" << c.size << "\"");
        Xml::XmlNode limits(L"BandwidthLimits");
        // An array read before the check would stop at the last token.
        limits.text = L"10 00 00 00 18 00 00 00 zz";
        Xml::XmlNode::AddAttribute(limits, L"Binary").value = L"true";
        Xml::XmlNode::AddAttribute(limits, L"Size").value = c.size;
        Xml::XmlNode holder(L"ISOController");
        Xml::XmlNode::AddChildNode(holder.children, limits);
        EXPECT_EQ(MessageOf([&] { iso.LoadXml(&holder); }), c.message);
        // Every refused load leaves the limits read at open, 32 and 16.
        EXPECT_EQ(Values(iso.GetBandwidthLimits()), (std::vector<uint32_t>{32, 16}));
    }
}

// The older revision caps the port count at one despite the model's two-port field; a second
// device then meets a unit it does not support.
TEST(StreamingSettings, AnOlderCameraOffersOnePortAndAnotherUnitRefusesTheOpen)
{
    SimCameras cameras;
    CameraModel older = LimitedCamera();
    older.revision = 0x04090000;
    AddLimitedCamera(cameras, older);
    {
        StreamingDevice device;
        device->SetCamera(0);
        EXPECT_EQ(device.Iso().GetMaxPortCount(), 1u);
        EXPECT_EQ(MessageOf([&] { device.Iso().SetBandwidthLimits(Array<uint32_t>{16, 16}); }),
                  L"Invalid value for argument values: Array length cannot exceed the maximum number of USB ports (1).");
    }
    StreamingDevice device;
    // The lookup replaces the unit the device would otherwise get; a multiplier of 2048 instead of
    // the 1024 seen above makes the open itself throw, naming the unit's text.
    device.Iso().SetUnitLookup([] { return BandwidthLimitUnit{2048.0, String(L"2 KiB")}; });
    EXPECT_EQ(MessageOf([&] { device->SetCamera(0); }), L"Unsupported bandwidth limit unit: 2 KiB.");
}

} // namespace
