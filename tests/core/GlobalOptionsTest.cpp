/*
 * Checks the system facts GlobalOptions gathers. These are physical core counts from a sysfs-like
 * tree, their fallbacks to /proc/cpuinfo and then to 1, and the manufacturer from the firmware
 * table. The WMI-style queries answer from the same files. The tests also cover values cached once
 * across threads, the register cache switch and the Info element of a settings file. Each reader
 * takes a root path, so WriteCpus builds under a temporary root only the files a case needs.
 */
#include "TempDirectory.h"
#include "XmlDescribe.h"

#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/Wmi.h"
#include "core/XmlInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace CVynUSB3;

namespace {

// A CPU of a fixture: its directory name and the files inside it.
struct Cpu {
    int number;
    std::vector<std::pair<std::string, std::string>> files;
};

// Writes the optional online summary, then each CPU's directory and files, every text ended by a
// newline as the kernel writes them.
void WriteCpus(const TempDirectory& root, const char* online, const std::vector<Cpu>& cpus)
{
    const std::string base = "sys/devices/system/cpu/";
    if (online != nullptr)
        root.Write(base + "online", std::string(online) + "\n");
    for (const Cpu& cpu : cpus) {
        const std::string directory = base + "cpu" + std::to_string(cpu.number) + "/";
        std::filesystem::create_directories(root.Path(directory));
        for (const auto& [name, text] : cpu.files)
            root.Write(directory + name, text + "\n");
    }
}

// A CPU whose only topology file lists its sibling threads; the file name defaults to
// core_cpus_list.
Cpu Threads(int number, const std::string& siblings, const char* file = "topology/core_cpus_list")
{
    return {number, {{file, siblings}}};
}

} // namespace

TEST(GlobalOptions, CountsPhysicalCoresOfOnlineCpus)
{
    struct Case {
        const char* what;
        const char* online;
        std::vector<Cpu> cpus;
        unsigned cores;
    };
    // In the second case CPU 4 is offline, leaving sibling sets {0,4}, {1,5}, {3,7} and {6}: four
    // cores. In the third, package and core pairs 0/0 and 1/0 give two. In the fourth, CPUs 0, 1
    // and 10 count, and CPU 2, switched off, does not.
    const Case cases[] = {
        {"two cores of two threads", "0-3",
         {Threads(0, "0-1"), Threads(1, "0-1"), Threads(2, "2-3"), Threads(3, "2-3")}, 2},
        {"older kernels name the siblings only; offline CPUs do not count", "0-1,3,6",
         {Threads(0, "0,4", "topology/thread_siblings_list"), Threads(1, "1,5", "topology/thread_siblings_list"),
          Threads(3, "3,7", "topology/thread_siblings_list"), Threads(4, "0,4", "topology/thread_siblings_list"),
          Threads(6, "6", "topology/thread_siblings_list")},
         4},
        {"the same core number in two packages is two cores", "0-2",
         {{0, {{"topology/physical_package_id", "0"}, {"topology/core_id", "0"}}},
          {1, {{"topology/physical_package_id", "1"}, {"topology/core_id", "0"}}},
          {2, {{"topology/physical_package_id", "1"}, {"topology/core_id", "0"}}}},
         2},
        {"without the summary each CPU's own switch decides", nullptr,
         {{0, {}}, {1, {{"online", "1"}}}, {2, {{"online", "0"}}}, {10, {}}}, 3},
    };
    for (const Case& c : cases) {
        TempDirectory root;
        WriteCpus(root, c.online, c.cpus);
        // Both entry points must agree whenever the topology can be read.
        EXPECT_EQ(GlobalOptions::CountPhysicalCores(root.Root()), c.cores) << c.what;
        EXPECT_EQ(GlobalOptions::FindNumberOfCores(root.Root()), c.cores) << c.what;
    }
}

TEST(GlobalOptions, NumberOfCoresFallsBack)
{
    TempDirectory empty;
    try {
        GlobalOptions::CountPhysicalCores(empty.Root());
        ADD_FAILURE() << "an empty system reported cores";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"Unable to read the processor topology.");
    }
    // Here the topology error is swallowed and one core assumed.
    EXPECT_EQ(GlobalOptions::FindNumberOfCores(empty.Root()), 1);

    TempDirectory cpuInfo;
    cpuInfo.Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU\ncpu cores\t: 6\n\nprocessor\t: 1\n"
                                  "cpu cores\t: 99\n");
    // Only the first processor's cpu cores line counts, so 6 and not 99.
    EXPECT_EQ(GlobalOptions::FindNumberOfCores(cpuInfo.Root()), 6);

    // A range that ends at the largest number ends; a list of more CPUs
    // than there can be, or longer than the kernel writes, is no list, and
    // each CPU's directory is read instead.
    std::string longList;
    while (longList.size() <= 64 * 1024)
        longList += "0,";
    longList += "0";
    const std::pair<std::string, unsigned> lists[] = {
        {"4294967295", 1}, {"4294967290-4294967295", 6}, {"0-65535,0", 2}, {longList, 2}};
    for (const auto& [online, cores] : lists) {
        TempDirectory odd;
        WriteCpus(odd, online.c_str(), {{0, {}}, {1, {}}});
        EXPECT_EQ(GlobalOptions::CountPhysicalCores(odd.Root()), cores) << online.substr(0, 40);
    }

    // More than 255 cores saturate rather than wrap.
    TempDirectory large;
    WriteCpus(large, "0-299", {});
    EXPECT_EQ(GlobalOptions::CountPhysicalCores(large.Root()), 300u);
    // CountPhysicalCores returns the full 300, while the byte-sized result caps at 255.
    EXPECT_EQ(GlobalOptions::FindNumberOfCores(large.Root()), 255);
    TempDirectory largeInfo;
    largeInfo.Write("proc/cpuinfo", "cpu cores\t: 256\n");
    // The cpuinfo path caps too: 256 becomes 255.
    EXPECT_EQ(WMI::GetNumberOfCores(largeInfo.Root()), 255);
}

TEST(GlobalOptions, ManufacturerComesFromTheFirmwareTable)
{
    TempDirectory vendor;
    vendor.Write("sys/class/dmi/id/sys_vendor", "ACME Industrial\n");
    vendor.Write("sys/class/dmi/id/product_name", "Box 9");
    // The trailing newline of sys_vendor is dropped; the Model property of Win32_ComputerSystem
    // reads the product_name file.
    EXPECT_STREQ(GlobalOptions::FindManufacturer(vendor.Root()).CStr(), L"ACME Industrial");
    EXPECT_STREQ(WMI::Query(L"SELECT * FROM Win32_ComputerSystem", L"Model", vendor.Root()).CStr(), L"Box 9");

    TempDirectory latin1;
    latin1.Write("sys/class/dmi/id/sys_vendor", "Soci\xE9t\xE9");
    // Bytes that are not valid UTF-8 are read as Latin-1, each byte becoming the same code point.
    EXPECT_STREQ(GlobalOptions::FindManufacturer(latin1.Root()).CStr(), L"Soci\u00E9t\u00E9");

    TempDirectory empty;
    // A missing vendor file yields an empty name instead of an error.
    EXPECT_STREQ(GlobalOptions::FindManufacturer(empty.Root()).CStr(), L"");

    const auto failure = [&](const wchar_t* query, const wchar_t* property) -> std::wstring {
        try {
            WMI::Query(query, property, vendor.Root());
        } catch (const WMI::Exception& error) {
            EXPECT_STREQ(error.GetTypeName(), L"Exception");
            return error.GetMessage();
        }
        return L"(no error)";
    };
    // An unsupported class fails at the query and an unsupported property at the read, both with
    // the plain Exception type text.
    EXPECT_EQ(failure(L"SELECT * FROM Win32_BIOS", L"Manufacturer"), L"ExecQuery failed.");
    EXPECT_EQ(failure(L"SELECT * FROM Win32_ComputerSystem", L"Domain"), L"Cannot read property.");
    EXPECT_EQ(failure(L"SELECT * FROM Win32_Processor", L"NumberOfCores"), L"Cannot read property.");
}

TEST(GlobalOptions, CachedFactsAreOneValue)
{
    std::vector<std::thread> threads;
    std::vector<uint8_t> cores(8);
    std::vector<const String*> manufacturers(8);
    for (size_t i = 0; i < cores.size(); ++i) {
        // Eight threads race on the first call; equal values and one shared String address show a
        // single cached result.
        threads.emplace_back([&, i] {
            cores[i] = GlobalOptions::GetNumberOfCores();
            manufacturers[i] = &GlobalOptions::GetManufacturer();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < cores.size(); ++i) {
        EXPECT_EQ(cores[i], cores[0]);
        EXPECT_EQ(manufacturers[i], manufacturers[0]);
    }
    EXPECT_GE(cores[0], 1);
    // The cached count must equal a fresh read of the real system root.
    EXPECT_EQ(cores[0], GlobalOptions::FindNumberOfCores(Platform::kSystemRoot));
}

TEST(GlobalOptions, RegisterCacheSwitchAndVersion)
{
    EXPECT_STREQ(GlobalOptions::LibVersion(), L"2.5.48.0");
    ASSERT_TRUE(GlobalOptions::GetRegisterCacheEnabled());
    // Switched by the host while other threads read it.
    std::atomic<bool> stop{false};
    // The reader spins on the switch during the writes, so the switch is read and written at the
    // same time.
    std::thread reader([&] {
        while (!stop)
            (void)GlobalOptions::GetRegisterCacheEnabled();
    });
    GlobalOptions::SetRegisterCacheEnabled(false);
    EXPECT_FALSE(GlobalOptions::GetRegisterCacheEnabled());
    // Restored to true before leaving, since the switch is process-wide and started out true.
    GlobalOptions::SetRegisterCacheEnabled(true);
    stop = true;
    reader.join();
    EXPECT_TRUE(GlobalOptions::GetRegisterCacheEnabled());
}

namespace {
// Records each getter call so the test can see which ones the Info element asks for and in what
// order. The serial holds & and <, and the output shows the text stored as given.
struct FakeDevice {
    std::vector<std::string> asked;
    String GetName() { asked.push_back("name"); return String(L"VYN-CAM 5"); }
    String GetVersion() { asked.push_back("firmware"); return String(L"1.2.3"); }
    const wchar_t* GetSerialNumber() { asked.push_back("serial"); return L"S&N<1>"; }
};
} // namespace

TEST(GlobalOptions, InfoElementHeadsASettingsFile)
{
    FakeDevice device;
    List<Xml::XmlNode> children;
    Xml::WriteInfoElement(device, children);
    EXPECT_EQ(Describe(children),
              "Info{ Name{\"VYN-CAM 5\"} Firmware{\"1.2.3\"} LibVersion{\"2.5.48.0\"} SerialNumber{\"S&N<1>\"}}");
    // LibVersion is not asked of the device, yet it appears between Firmware and SerialNumber in
    // the element.
    EXPECT_EQ(device.asked, (std::vector<std::string>{"name", "firmware", "serial"}));
}
