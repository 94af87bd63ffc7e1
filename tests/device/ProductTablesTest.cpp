/*
 * Checks the product tables that map a family code to the USB product IDs it accepts under one
 * vendor ID. Three sources are covered: the built-in set from Default, text read by Parse, and a
 * file named by an environment variable and read by FromEnvironment. The built-in set is compared
 * with the synthetic IDs and with the simulator's own family lists. Parse gets valid text, showing
 * comments, number forms and repeated family lines, and faulty text, where each error must name
 * the file and line. The environment test writes a temporary file, points the variable at it, then
 * unsets the variable to get the built-in set back.
 */
#include "device/ProductTables.h"

#include "core/Exception.h"
#include "sim/SimProductIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace CVynUSB3;

namespace {

TEST(ProductTables, BuiltInSetHasOneProductPerFamilyAndOneSharedByFamilies8And10)
{
    const ProductTables& tables = ProductTables::Default();
    EXPECT_EQ(tables.GetVendorId(), SyntheticIds::VendorId);
    // Each listed family's own ID comes first in its list, and only families 8 and 10 also hold
    // the shared ID, so that one product ID matches two families.
    for (uint32_t family : ProductTables::ListedFamilies) {
        SCOPED_TRACE(family);
        ASSERT_FALSE(tables.GetProductIds(family).empty());
        EXPECT_EQ(tables.GetProductIds(family)[0], SyntheticIds::ProductIdOfFamily(family));
        EXPECT_TRUE(tables.IsKnownProduct(SyntheticIds::ProductIdOfFamily(family)));
        const bool shares = family == 8 || family == 10;
        const auto& ids = tables.GetProductIds(family);
        EXPECT_EQ(std::find(ids.begin(), ids.end(), SyntheticIds::SharedProductId) != ids.end(), shares);
    }
    // Codes 0 to 4, 14 and 29 have no list; Parse below refuses a family line for 14 for the same
    // reason.
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 14u, 29u})
        EXPECT_TRUE(tables.GetProductIds(code).empty()) << code;
    EXPECT_FALSE(tables.IsKnownProduct(SyntheticIds::UnknownProductId));
    EXPECT_NE(SyntheticIds::ForeignVendorId, SyntheticIds::VendorId);
}

// The simulated cameras keep their own copy of these identities; the two must
// agree, or every simulated camera would go unlisted or take the wrong family.
TEST(ProductTables, BuiltInSetMatchesTheIdentitiesTheSimulatorPlays)
{
    namespace SimIds = Sim::SimProductIds;
    const ProductTables& tables = ProductTables::Default();
    EXPECT_EQ(tables.GetVendorId(), SimIds::VendorId);
    EXPECT_EQ(ProductTables::ListedFamilies, SimIds::ListedFamilies);
    // All 65536 product IDs are asked of the simulator in turn, so the simulated list comes out
    // ascending. The table's list is sorted before the comparison, as only its first entry's place
    // is fixed.
    for (uint32_t family = 0; family < 32; ++family) {
        SCOPED_TRACE(family);
        std::vector<uint16_t> simulated;
        for (uint32_t product = 0; product <= 0xFFFF; ++product)
            if (SimIds::InFamilyList(family, static_cast<uint16_t>(product)))
                simulated.push_back(static_cast<uint16_t>(product));
        std::vector<uint16_t> listed = tables.GetProductIds(family);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, simulated);
    }
    EXPECT_FALSE(tables.IsKnownProduct(SimIds::UnknownProductId));
    EXPECT_NE(tables.GetVendorId(), SimIds::ForeignVendorId);
}

TEST(ProductTables, ParsesAFileWithCommentsAndRepeatedFamilies)
{
    // 2562 is 0x0A02 in decimal, and 0x0a03 shows that lowercase hex is read. The second family 5
    // line adds to the first, so family 5 holds 0x0A01, 0x0A02 and 0x0A03 in file order. Text
    // after # is ignored.
    const ProductTables tables = ProductTables::Parse("# real hardware\n"
                                                      "vendor 0x1234   # the maker\n"
                                                      "\n"
                                                      "family 5 0x0A01 2562\n"
                                                      "family 28 0xFFFF\n"
                                                      "family 5 0x0a03\n",
                                                      "tables.txt");
    EXPECT_EQ(tables.GetVendorId(), 0x1234);
    EXPECT_EQ(tables.GetProductIds(5), (std::vector<uint16_t>{0x0A01, 0x0A02, 0x0A03}));
    EXPECT_EQ(tables.GetProductIds(28), (std::vector<uint16_t>{0xFFFF}));
    // A parsed set replaces the built-in one, so neither family 6 nor its built-in ID is known.
    EXPECT_TRUE(tables.GetProductIds(6).empty());
    EXPECT_FALSE(tables.IsKnownProduct(SyntheticIds::ProductIdOfFamily(6)));
}

TEST(ProductTables, RefusesFaultyFilesNamingLineAndFault)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message names the file as given to Parse ("t") and the 1-based line of the fault. IDs
    // must lie from 1 to 0xFFFF, so both 0 and 0x10000 fail, and a family line needs at least one
    // product ID after its code.
    const Case cases[] = {
        {"family 5 0x10\n", "Invalid product table file t, line 1: vendor ID missing."},
        {"vendor 0x1\nvendor 0x2\n", "Invalid product table file t, line 2: vendor given twice."},
        {"vendor 0x10000\n", "Invalid product table file t, line 1: ID out of range (1 to 0xFFFF)."},
        {"vendor 0\n", "Invalid product table file t, line 1: ID out of range (1 to 0xFFFF)."},
        {"vendor 0x1\nfamily 14 0x10\n",
         "Invalid product table file t, line 2: no product list exists for this family code."},
        {"vendor 0x1\nfamily 5\n", "Invalid product table file t, line 2: family without product IDs."},
        {"vendor 0x1\nfamily 5 12ab\n", "Invalid product table file t, line 2: not a number."},
        {"vendor 0x1 0x2\n", "Invalid product table file t, line 1: more than one vendor ID."},
        {"vendro 0x1\n", "Invalid product table file t, line 1: unknown keyword (expected vendor or family)."},
    };
    for (const Case& c : cases) {
        try {
            ProductTables::Parse(c.text, "t");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CVynUSB3::Exception& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(ProductTables, EnvironmentVariableNamesTheFileThatReplacesTheBuiltInSet)
{
    // The process ID in the name keeps test runs that overlap from writing the same file.
    const std::string path = ::testing::TempDir() + "vyn_product_tables_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream file(path);
        file << "vendor 0x4321\nfamily 9 0x0999\n";
    }
    ASSERT_EQ(setenv(ProductTables::EnvironmentVariable, path.c_str(), 1), 0);
    const ProductTables loaded = ProductTables::FromEnvironment();
    EXPECT_EQ(loaded.GetVendorId(), 0x4321);
    EXPECT_EQ(loaded.GetProductIds(9), (std::vector<uint16_t>{0x0999}));

    // A path that names no file makes FromEnvironment throw rather than fall back to the built-in
    // set.
    ASSERT_EQ(setenv(ProductTables::EnvironmentVariable, (path + ".missing").c_str(), 1), 0);
    try {
        ProductTables::FromEnvironment();
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const CVynUSB3::Exception& error) {
        EXPECT_STREQ(error.what(), ("Cannot read product table file " + path + ".missing.").c_str());
    }

    // With the variable unset, FromEnvironment returns the built-in set, recognised here by its
    // vendor ID.
    ASSERT_EQ(unsetenv(ProductTables::EnvironmentVariable), 0);
    EXPECT_EQ(ProductTables::FromEnvironment().GetVendorId(), SyntheticIds::VendorId);
    std::remove(path.c_str());
}

} // namespace
