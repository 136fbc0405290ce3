// The bills file's reader as the browser file gives it its bills: text in
// memory, the header named or left out, each fault named by its line. Built
// against the files' library alone, which needs nothing of the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bills_file.h"

namespace {

using thermopt::bill_set;
using thermopt::bills_fault;
using thermopt::bills_file_status;
using thermopt::bills_reading;

// Both the accepting and the refusing tests go through one helper that parses text held in memory
// into these two objects, which every case shares. A case must therefore check its result before
// the next read replaces it. Accepted text is judged by the bill count and the first bill, refused
// text by the fault's line and exact words.
bills_reading reading;
bill_set bills;

bool read(const std::string& text, bills_fault& why) {
    return thermopt::read_bills_text(text.data(), text.size(), reading, bills, why);
}

// Built from pointer and length, so the comparison doesn't depend on a terminator after the words.
std::string words(const bills_fault& why) { return {why.words.text, why.words.length}; }

TEST(BillsText, TheHeaderNamedOrLeftOutAndTheFuelColumnRead) {
    struct taken {
        const char* text;
        int count;
        const char* first_unit;  // of the first bill
        // Follows the cell, not the column: a seven-field row ending in "oil" gives true, while
        // the same row with its last cell empty gives false.
        bool fuel_given;
    } cases[] = {
        {"start,end,quantity,unit\n2023-01-01,2023-02-01,100,therms\n", 1, "therms", false},
        {"\xef\xbb\xbf\r\nfuel,unit,quantity,end,start\r\nelectricity,kWh,500,2023-02-01,"
         "2023-01-01\r\ngas,therms,90,2023-03-01,2023-02-01\r\n",
         2, "kWh", true},
        // no header: the columns in their order, as many as the first row has
        {"2023-01-01,2023-02-01,100,therms\n\n2023-02-01,2023-03-01,90,ccf\n", 2, "therms", false},
        {"2023-01-01,2023-02-01,100,gal,,no,oil\n", 1, "gal", true},
        {"2023-01-01,2023-02-01,100,gal,,no,\n", 1, "gal", false},
        {"", 0, nullptr, false},
    };
    for (const taken& c : cases) {
        SCOPED_TRACE(c.text);
        bills_fault why = {};
        ASSERT_TRUE(read(c.text, why)) << words(why);
        ASSERT_EQ(bills.count, c.count);
        // Empty text is accepted with no bills, so there is no first bill to look at and
        // first_unit is null.
        if (c.count > 0) {
            EXPECT_STREQ(thermopt::bill_units[bills.bills[0].unit].name, c.first_unit);
            EXPECT_EQ(bills.bills[0].fuel_given, c.fuel_given);
        }
    }
    // Gallons measure more than one fuel, so the unit's name can't show which was chosen; the fuel
    // cell must lead to propane's own entry in the table.
    bills_fault why = {};
    ASSERT_TRUE(read("2023-01-01,2023-02-01,10,gal,,,propane\n", why));
    EXPECT_EQ(thermopt::bill_units[bills.bills[0].unit].fuel, thermopt::bill_fuel::propane);
}

TEST(BillsText, FaultsNamedByTheirLineInTheProgramsWords) {
    struct refused {
        const char* text;
        long line;
        const char* words;
    } cases[] = {
        {"start,end,quantity\n", 1,
         "no column unit (start,end,quantity,unit[,hdd65][,estimated][,fuel])"},
        {"Start,end,quantity,unit\n", 1,
         "unknown column 'Start' (start,end,quantity,unit[,hdd65][,estimated][,fuel])"},
        {"id,start,end,quantity,unit\n", 1, "an id column, which only the bills of a batch have"},
        {"start,end,quantity,unit,fuel\n2023-01-01,2023-02-01,100,therms,coal\n", 2,
         "column fuel: 'coal' is not a fuel whose bills are read (gas, electricity, oil, propane, "
         "kerosene)"},
        {"start,end,quantity,unit,fuel\n2023-01-01,2023-02-01,100,therms,electricity\n", 2,
         "column unit: 'therms' is not a unit of electricity (kWh, MWh, kBtu, MBtu)"},
        {"\n\nstart,end,quantity,unit\n2023-01-01,x,1,therms\n", 4,
         "column end: 'x' is not a date (YYYY-MM-DD)"},
        {"2023-01-01,2023-02-01,100\n", 1,
         "3 fields, where a bill has start,end,quantity,unit[,hdd65][,estimated][,fuel]"},
        {"2023-01-01,2023-02-01,100,therms\n2023-02-01,2023-03-01,90,therms,1000\n", 2,
         "5 fields where the header has 4"},
        {"2023-01-01,2023-02-01,1e999,therms\n", 1,
         "column quantity: '1e999' is not a finite number"},
        {"2023-01-01,2023-02-01,\"1\n", 1, "a quoted field is not closed"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.text);
        bills_fault why = {};
        ASSERT_FALSE(read(c.text, why));
        EXPECT_EQ(why.status, bills_file_status::refused);
        EXPECT_EQ(why.line, c.line);
        EXPECT_EQ(words(why), c.words);
        // A refusal leaves no bills behind, even when an earlier row was good, as in the case
        // whose second row has 5 fields.
        EXPECT_EQ(bills.count, 0);
    }
}

TEST(BillsText, MoreBillsThanAHouseTakesRefusedAtTheFirstTooMany) {
    std::string text = "start,end,quantity,unit\n";
    // The <= writes one bill more than the capacity.
    for (int i = 0; i <= thermopt::bills_capacity; ++i) {
        text += "2023-01-01,2023-02-01,1,therms\n";
    }
    bills_fault why = {};
    ASSERT_FALSE(read(text, why));
    EXPECT_EQ(why.line, thermopt::bills_capacity + 2);
    EXPECT_EQ(words(why), "more than " + std::to_string(thermopt::bills_capacity) + " bills");
}

}  // namespace
