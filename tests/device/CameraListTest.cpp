#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "device/CameraFamily.h"
#include "device/CameraList.h"
#include "device/CameraListMutex.h"
#include "device/DeviceRegistry.h"
#include "device/ProductTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace VynDeviceTest;
using CVynUSB3::SyntheticIds::ProductIdOfFamily;

namespace {

std::vector<std::wstring> Texts(const Array<String>& texts)
{
    std::vector<std::wstring> result;
    for (const String& text : texts)
        result.push_back(text.ToStd());
    return result;
}

CameraModel Member(uint32_t family, const std::wstring& serial)
{
    return CameraModel::ForFamily(family, serial);
}

} // namespace

// Which cameras each family lists, in list order, over one bus holding
// members of single and composite families, a product ID of two lists, a
// product of the maker that no list holds and a device of another vendor.
TEST(CameraList, EachFamilyListsItsMembersInListOrder)
{
    SimCameras cameras;
    cameras.Add(Member(11, L"A"));                       // matrix (2) through its own list
    cameras.Add(Member(7, L"B"));                        // linear (3)
    cameras.Add(CameraModel::OfUnknownProduct(L"C"));    // known to no list
    cameras.Add(Member(22, L"D"));                       // 5 through 22
    cameras.Add(CameraModel::OfAnotherVendor(L"E"));     // never listed
    cameras.Add(Member(27, L"F"));                       // 8 through 27
    cameras.Add(Member(25, L"G"));                       // 11 through 25
    cameras.Add(Member(23, L"H"));                       // 13 through 23
    cameras.Add(CameraModel::OfSharedProduct(L"I"));     // lists 8 and 10
    cameras.Add(Member(6, L"J"));                        // none of the composites
    const std::wstring a = L"SIM-F11 s/n A", b = L"SIM-F7 s/n B", d = L"SIM-F22 s/n D", f = L"SIM-F27 s/n F",
                       g = L"SIM-F25 s/n G", h = L"SIM-F23 s/n H", i = L"SIM-SHARED s/n I", j = L"SIM-F6 s/n J";
    struct Case {
        uint32_t familyCode;
        std::vector<std::wstring> listed;
    };
    const Case cases[] = {
        {1, {a, b, d, f, g, h, i}},
        {2, {a, d, f, g, h, i}},
        {3, {b}},
        {5, {d}},
        {8, {f, i}},
        {11, {a, g}},
        {13, {h}},
        {14, {a, b, d, f, g, h, i, j}},
        {0, {}},
        {29, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.familyCode);
        TestDevice device(c.familyCode);
        EXPECT_EQ(Texts(device->GetCameraList()), c.listed);
        EXPECT_FALSE(device->IsOpen()) << "the list needs no open camera";
    }
}

// The device family of a product is the first list in the fixed order that
// holds it; a product of no list has none.
TEST(CameraList, DeviceFamilyOfAProduct)
{
    EXPECT_EQ(FamilyOfProduct(SyntheticIds::SharedProductId), 8u);
    EXPECT_EQ(FamilyOfProduct(SyntheticIds::UnknownProductId), 0u);
    for (uint32_t family : ProductTables::ListedFamilies)
        EXPECT_EQ(FamilyOfProduct(ProductIdOfFamily(family)), family);

    SimCameras cameras;
    cameras.Add(CameraModel::OfSharedProduct(L"S"));
    TestDevice device(14);
    EXPECT_EQ(device->GetDeviceFamily(), 0u);
    device->SetCamera(0);
    EXPECT_EQ(device->GetDeviceFamily(), 8u);
    device->Close();
    EXPECT_EQ(device->GetDeviceFamily(), 8u) << "a close keeps it";
    device->SetCamera(-1);
    EXPECT_EQ(device->GetDeviceFamily(), 0u);
}

// Names come from the device description, cut at " SuperSpeed Camera" and
// then at " Master", upper-cased; serial numbers are upper-cased.
TEST(CameraList, NamesAndSerialNumbersFromTheDescription)
{
    struct Case {
        const wchar_t* description;
        const wchar_t* serial;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"Vyn Alpha SuperSpeed Camera Master", L"ab-12", L"VYN ALPHA s/n AB-12"},
        {L"Vyn Alpha Master SuperSpeed Camera", L"ab-13", L"VYN ALPHA s/n AB-13"},
        {L"Vyn Alpha SuperSpeed Camera", L"AB-14", L"VYN ALPHA s/n AB-14"},
        {L"Vyn Beta master", L"x", L"VYN BETA MASTER s/n X"},
        {L"vyn gamma", L"", L"VYN GAMMA s/n "},
    };
    SimCameras cameras;
    std::vector<std::wstring> expected;
    for (const Case& c : cases) {
        CameraModel model = Member(5, c.serial);
        model.description = c.description;
        cameras.Add(model);
        expected.push_back(c.text);
    }
    TestDevice device(14);
    EXPECT_EQ(Texts(device->GetCameraList()), expected);
    EXPECT_TRUE(SameSerialNumber(L"ab-12", L"AB-12"));
    EXPECT_FALSE(SameSerialNumber(L"ab-12", L"AB-123"));
}

// Indices are family-relative: with the first matrix camera at list
// position 3, index 0 opens position 3 and index 1 position 4; the open
// error names the list position.
TEST(CameraList, IndicesCountFamilyMembersOnly)
{
    SimCameras cameras;
    cameras.Add(Member(7, L"L0"));
    cameras.Add(Member(7, L"L1"));
    cameras.Add(CameraModel::OfAnotherVendor(L"X")); // not in the list at all
    cameras.Add(Member(7, L"L2"));
    Sim::Camera& first = cameras.Add(Member(5, L"M0"));
    cameras.Add(Member(9, L"M1"));

    TestDevice matrix(2);
    matrix->SetCamera(0);
    EXPECT_EQ(matrix->GetCamera(), 0);
    EXPECT_STREQ(matrix->GetSerialNumber().CStr(), L"M0");
    matrix->SetCamera(1);
    EXPECT_EQ(matrix->GetCamera(), 1);
    EXPECT_STREQ(matrix->GetSerialNumber().CStr(), L"M1");

    TestDevice generic(1);
    generic->SetCamera(4);
    EXPECT_EQ(generic->GetCamera(), 4);
    EXPECT_STREQ(generic->GetSerialNumber().CStr(), L"M1");

    try {
        matrix->SetCamera(2);
        FAIL() << "a third matrix camera was opened";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"Camera");
        EXPECT_STREQ(error.GetMessage(),
                     L"Invalid value for argument Camera: Argument Camera out of range: Device index out of range.");
    }
    EXPECT_EQ(matrix->GetCamera(), 1) << "a missing index leaves the open camera open";
    try {
        matrix->SetCamera(-2);
        FAIL() << "index -2 was taken";
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"Camera");
    }

    first.GetPort(0).RefuseOpens(Device::kOpenAttempts);
    matrix.pauses.clear();
    try {
        matrix->SetCamera(0);
        FAIL() << "a port that refuses every attempt was opened";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error opening device 3.");
    }
    EXPECT_EQ(matrix->GetCamera(), -1);
    EXPECT_EQ(matrix.pauses, std::vector<std::chrono::milliseconds>(Device::kOpenAttempts, Device::kOpenRetryInterval))
        << "ten attempts, 100 ms after each";

    first.GetPort(0).RefuseOpens(Device::kOpenAttempts - 1);
    matrix->SetCamera(0);
    EXPECT_EQ(matrix->GetCamera(), 0) << "the tenth attempt may still succeed";
}

// The first device object enumerates once; without hot-plug notifications
// the list then stays as it was until the last device object has gone, and
// the next one enumerates anew.
TEST(CameraList, TheFirstDeviceEnumeratesAndTheLastLetsTheListGo)
{
    SimCameras cameras;
    cameras.HideHotplug();
    cameras.Add(Member(5, L"ONE"));
    auto first = std::make_unique<TestDevice>(14);
    cameras.Add(Member(5, L"TWO"));
    {
        TestDevice second(14);
        EXPECT_EQ(Texts(second->GetCameraList()), std::vector<std::wstring>{L"SIM-F5 s/n ONE"});
    }
    first.reset();
    TestDevice fresh(14);
    EXPECT_EQ(Texts(fresh->GetCameraList()), (std::vector<std::wstring>{L"SIM-F5 s/n ONE", L"SIM-F5 s/n TWO"}));
}

// The list is swapped whole: readers on other threads, which take no lock,
// only ever see one of the lists that were published.
TEST(CameraList, ReadersSeeWholeListsWhileItIsRebuilt)
{
    SimCameras cameras;
    Sim::Camera& a = cameras.Add(Member(5, L"A"));
    cameras.Add(Member(5, L"B"));
    TestDevice device(14);
    // A camera plugged in again comes last.
    const std::vector<std::wstring> first{L"SIM-F5 s/n A", L"SIM-F5 s/n B"};
    const std::vector<std::wstring> onlyB{L"SIM-F5 s/n B"};
    const std::vector<std::wstring> again{L"SIM-F5 s/n B", L"SIM-F5 s/n A"};

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::vector<std::wstring> seen = Texts(device->GetCameraList());
                if (seen != first && seen != onlyB && seen != again)
                    ++torn;
            }
        });
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0)
            a.Unplug();
        else
            a.PlugInto(cameras.bus);
        CVynUSB3::Lock list(CameraListMutex());
        device->GetRegistry().RebuildCameraList();
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}
