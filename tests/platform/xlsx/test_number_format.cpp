/*
 * Pins down how number formats and date serials are interpreted, using tables of inputs and
 * expected results. The tests go from deciding whether a format code means a date, through turning
 * serials into text and ISO text back into serials, to the final text of a whole cell, which
 * builds on both. Most checks are non-fatal and print the input, so one run shows all the rows
 * that fail. Both date systems, the one from 1900 and the one from 1904, are covered.
 */
#include "platform/xlsx/number_format.h"
#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrivan::excel;

TEST(DateFormat, TellsDateCodesFromNumberCodes)
{
    struct Case { const char* code; bool date; bool time_only; };
    // Letters such as d, m and h count only outside quotes, escapes, padding and fill. Brackets
    // need care: [Red] and [$-409] are no date parts, but [h] and [mm] are elapsed time. An m is a
    // month in "mmm-yy" and minutes in "mm:ss", so the latter is time only.
    const Case cases[] = {
        {"General", false, false},
        {"0.000", false, false},
        {"0.00E+00", false, false},
        {"#,##0.00;[Red]-#,##0.00", false, false},
        {"\"day\" 0.0", false, false},             // quoted letters are literal
        {"0\\d", false, false},                    // an escaped letter is literal
        {"0_m", false, false},                     // padding width of "m"
        {"*d0", false, false},                     // fill character
        {"[Red]0.00", false, false},
        {"[$-409]0.00", false, false},
        {"@", false, false},
        {"yyyy-mm-dd", true, false},
        {"yyyy\\-mm\\-dd", true, false},
        {"dd/mm/yyyy", true, false},
        {"[$-409]d/m/yyyy\\ h:mm;@", true, false},
        {"mmm-yy", true, false},
        {"h:mm:ss", true, true},
        {"[h]:mm:ss", true, true},
        {"[mm]:ss", true, true},
        {"mm:ss", true, true},
        {"h:mm AM/PM", true, true},
        {"0;dd", false, false},                    // only the first section counts
        {"\"Date: \"yyyy", true, false},
        {"Standard", false, false},                // localized name of General
        {"GENERAL", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_date_format_code(c.code), c.date) << c.code;
        EXPECT_EQ(is_time_only_format_code(c.code), c.time_only) << c.code;
    }
}

TEST(DateFormat, BuiltinIds)
{
    for (int id = 0; id < 60; ++id) {
        // Ids 14 to 22 and 45 to 47 are the dates and times; the other ids below 60 must give
        // false. With an empty code, is_date_format has only the id to go by.
        const bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
        EXPECT_EQ(is_builtin_date_format(id), date) << id;
        EXPECT_EQ(is_date_format(id, ""), date) << id;
    }
    EXPECT_EQ(builtin_format_code(0), "General");
    EXPECT_EQ(builtin_format_code(14), "mm-dd-yy");
    EXPECT_EQ(builtin_format_code(49), "@");
    // An id without a known code gives no value rather than a guess such as "General".
    EXPECT_FALSE(builtin_format_code(30).has_value());
    // A custom id takes its meaning from its code.
    EXPECT_TRUE(is_date_format(164, "d-mmm"));
    EXPECT_FALSE(is_date_format(165, "0.0000"));
}

// Expected texts from Python 3.11 datetime: datetime(1899,12,30) +
// timedelta(days=serial) for serials from 61 on, datetime(1904,1,1) +
// timedelta(days=serial) in the 1904 system.
TEST(DateSerial, CivilTextOfSerials)
{
    struct Case { double serial; bool d1904; bool time_only; const char* text; };
    // The 1900 system counts a 29 February 1900 that never existed, as serial 60. Serials up to 59
    // therefore count from 1899-12-31 and those from 61 on from 1899-12-30. The two systems lie
    // 1462 days apart: 45000 and 43538 are both 2023-03-15. Fractions of a second appear with six
    // digits, and only when they are not zero after rounding to milliseconds.
    const Case cases[] = {
        {1, false, false, "1900-01-01 00:00:00"},
        {59, false, false, "1900-02-28 00:00:00"},
        {60, false, false, "1900-02-29 00:00:00"},
        {61, false, false, "1900-03-01 00:00:00"},
        {45000, false, false, "2023-03-15 00:00:00"},
        // Times are kept to the millisecond a workbook holds: the binary
        // noise of the stored fraction does not show.
        {45351.5729166667, false, false, "2024-02-29 13:45:00"},
        {45306.6041666667, false, false, "2024-01-15 14:30:00"},  // was 14:30:00.000003
        {0.60416666666, false, true, "14:30:00"},                // was 14:29:59.999999
        {0.5000057870370370, false, true, "12:00:00.500000"},
        {0.5000001157407407, false, true, "12:00:00.010000"},
        {45306.4375, false, false, "2024-01-15 10:30:00"},
        {2958465, false, false, "9999-12-31 00:00:00"},
        {0, true, false, "1904-01-01 00:00:00"},
        {1.5, true, false, "1904-01-02 12:00:00"},
        {43538, true, false, "2023-03-15 00:00:00"},
        {0.5210069444444444, false, true, "12:30:15"},
        {0.99999999999999, false, true, "00:00:00"},  // rounds up into the next day
    };
    for (const auto& c : cases)
        EXPECT_EQ(serial_to_text(c.serial, c.d1904, c.time_only).value_or("none"), c.text) << c.serial;
    // Negative serials, NaN and days past 9999-12-31 (serial 2958465) have no calendar text, so
    // callers must handle an empty result.
    EXPECT_FALSE(serial_to_text(-1, false).has_value());
    EXPECT_FALSE(serial_to_text(NAN, false).has_value());
    EXPECT_FALSE(serial_to_text(3e6, false).has_value());
}

TEST(DateSerial, IsoTextReadsBack)
{
    struct Case { const char* text; bool d1904; double serial; };
    // A trailing Z is accepted without shifting the time: 06:00:00Z stays a quarter of a day. A
    // time without a date gives the bare fraction, so "12:00:00" is 0.5.
    const Case cases[] = {
        {"2023-03-15", false, 45000},
        {"2023-03-15T12:00:00", false, 45000.5},
        {"2023-03-15T06:00:00Z", false, 45000.25},
        {"1900-03-01", false, 61},
        {"1900-01-01", false, 1},
        {"1904-01-02T12:00:00", true, 1.5},
        {"12:00:00", false, 0.5},
    };
    for (const auto& c : cases) {
        auto s = iso_text_to_serial(c.text, c.d1904);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(s.has_value()) << c.text;
        // The tolerance is in days; 1e-9 of a day is about 0.09 milliseconds.
        EXPECT_NEAR(*s, c.serial, 1e-9) << c.text;
    }
    // Refused are days and months that do not exist, another order of the parts, trailing
    // characters, an empty text and an hour past 23.
    for (const char* bad : {"2023-02-30", "2023-13-01", "15.03.2023", "2023-03-15X", "", "25:00:00"})
        EXPECT_FALSE(iso_text_to_serial(bad, false).has_value()) << bad;
}

TEST(CellText, EachKindAsText)
{
    struct Case { Cell cell; bool d1904; const char* text; };
    // Text keeps its outer spaces, and a number ignores its format: 2.5 under "0.000" stays "2.5".
    // Negative zero loses its sign. A date serial without calendar text falls back to the number,
    // written "-5.0", whereas the plain number -3 gives "-3".
    const Case cases[] = {
        {Cell{}, false, ""},
        {Cell::make_text(" Dose "), false, " Dose "},
        {Cell::make_error("#DIV/0!"), false, "#DIV/0!"},
        {Cell::make_boolean(true), false, "True"},
        {Cell::make_boolean(false), false, "False"},
        {Cell::make_number(12), false, "12"},
        {Cell::make_number(-3), false, "-3"},
        {Cell::make_number(-0.0), false, "0"},
        {Cell::make_number(2.5, "0.000"), false, "2.5"},
        {Cell::make_number(1e-5), false, "1e-05"},
        {Cell::make_number(1e20), false, "1e+20"},
        {Cell::make_datetime(45306, "yyyy-mm-dd"), false, "2024-01-15 00:00:00"},
        {Cell::make_datetime(0.5, "h:mm"), false, "12:00:00"},
        {Cell::make_datetime(1.5, "d/m/yyyy h:mm"), true, "1904-01-02 12:00:00"},
        {Cell::make_datetime(-5, "yyyy"), false, "-5.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell_text(c.cell, c.d1904), c.text) << c.text;
    // Row and column count from zero, row first. Column 26 is the first with two letters, and
    // XFD1048576 is the last cell of an Excel sheet.
    EXPECT_EQ(cell_reference(0, 0), "A1");
    EXPECT_EQ(cell_reference(9, 26), "AA10");
    EXPECT_EQ(cell_reference(1048575, 16383), "XFD1048576");
}
