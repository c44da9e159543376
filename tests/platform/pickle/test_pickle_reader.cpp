#include "platform/pickle/pickle_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using ostrivan::pickle::PickleError;
using ostrivan::pickle::read_pickle;
using nlohmann::json;

namespace {

std::string slurp(const std::string& name)
{
    std::ifstream in(std::string(PICKLE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Equality that also tells whole numbers from reals (nlohmann's == does not).
void expect_same(const json& got, const json& want, const std::string& where)
{
    ASSERT_EQ(got.type_name(), std::string(want.type_name())) << where << ": " << got.dump() << " vs " << want.dump();
    if (got.is_number_float() != want.is_number_float())
        FAIL() << where << ": real vs whole number: " << got.dump() << " vs " << want.dump();
    if (want.is_object()) {
        ASSERT_EQ(got.size(), want.size()) << where << ": " << got.dump();
        for (auto it = want.begin(); it != want.end(); ++it) {
            ASSERT_TRUE(got.contains(it.key())) << where << ": missing key " << it.key();
            expect_same(got[it.key()], it.value(), where + "." + it.key());
        }
    } else if (want.is_array()) {
        ASSERT_EQ(got.size(), want.size()) << where << ": " << got.dump();
        for (std::size_t k = 0; k < want.size(); ++k)
            expect_same(got[k], want[k], where + "[" + std::to_string(k) + "]");
    } else {
        EXPECT_EQ(got, want) << where;
    }
}

}  // namespace

// The fixtures were written by pandas 1.5.3 with pickle protocols 2 to 5; the
// expected JSON is what pandas itself saw in the same objects (make_fixtures.py).
TEST(PickleReader, ReadsPandasWorkbooksOfEveryProtocol)
{
    json want = json::parse(slurp("older_expected.json"));
    for (int proto : {2, 3, 4, 5}) {
        SCOPED_TRACE("protocol " + std::to_string(proto));
        json got = read_pickle(slurp("older_p" + std::to_string(proto) + ".pkl"));
        expect_same(got, want, "root");
    }
}

TEST(PickleReader, KeepsCellKindsAndTwoLevelLabels)
{
    json got = read_pickle(slurp("older_p2.pkl"));
    const json& t = got["Sheet1"]["table"];
    EXPECT_TRUE(t["data"][0][1].is_number_integer());  // whole number column
    EXPECT_TRUE(t["data"][3][2].is_number_float());    // 7.0 stays a real
    EXPECT_TRUE(t["data"][1][2].is_null());            // NaN is the missing value
    EXPECT_EQ(t["data"][4][4], "Ünïcode µg/L");
    const json& s = got["b stacked"]["table"];
    EXPECT_EQ(s["index"][2], json::array({"B", 0}));
    EXPECT_EQ(s["index_names"].size(), 2u);
    EXPECT_EQ(got["Sheet1"]["meta"]["table"]["columnwidths"]["2.5"], 80);
    EXPECT_EQ(got["Sheet1"]["meta"]["table"]["rowcolors"]["columns"].size(), 0u);
}

TEST(PickleReader, RefusesStreamsThatNameAnythingElse)
{
    const char* hostile[] = {
        "hostile_os_system.pkl",       "hostile_builtins_eval.pkl",   "hostile_posix_stack_global.pkl",
        "hostile_inst.pkl",            "hostile_pandas_read_csv.pkl", "hostile_getattr_in_frame.pkl",
        "hostile_global_not_called_dataframe_kw.pkl",
    };
    for (const char* name : hostile) {
        try {
            read_pickle(slurp(name));
            ADD_FAILURE() << name << " was accepted";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << name << ": " << e.what();
        }
    }
}

TEST(PickleReader, DamagedStreamsAreErrorsNotCrashes)
{
    for (const char* name : {"damaged_truncated.pkl", "damaged_array_length.pkl"})
        EXPECT_THROW(read_pickle(slurp(name)), PickleError) << name;

    // Every prefix of a real stream fails cleanly.
    std::string full = slurp("older_p5.pkl");
    for (std::size_t n = 0; n < full.size(); n += 7)
        EXPECT_THROW(read_pickle(std::string_view(full).substr(0, n)), PickleError) << n;

    // Single-byte corruptions never crash: they either read or are refused.
    std::string p2 = slurp("older_p2.pkl");
    for (std::size_t k = 2; k < p2.size(); k += 3) {
        std::string bad = p2;
        bad[k] = static_cast<char>(bad[k] ^ 0x5A);
        try {
            read_pickle(bad);
        } catch (const PickleError&) {
        }
    }

    EXPECT_THROW(read_pickle("{\"sheets\": []}"), PickleError);
    EXPECT_THROW(read_pickle(std::string("\x80\x01N.", 4)), PickleError);
}

TEST(PickleReader, LimitsGuardAgainstHugeClaims)
{
    // An array that claims 2^40 elements with no data behind it.
    std::string s = "\x80\x02" "cnumpy.core.multiarray\n_reconstruct\n" "cnumpy\nndarray\n" "K\x00\x85" "C\x01" "b" "\x87R"
                    "(K\x01" "\x8a\x06\x00\x00\x00\x00\x00\x01\x85" "cnumpy\ndtype\nX\x02\x00\x00\x00f8\x89\x88\x87R"
                    "\x89" "C\x00" "tb.";
    EXPECT_THROW(read_pickle(s), PickleError);
}

// Small streams that would take far more memory than they hold are refused
// by the limits, each with a reason, before the memory is taken.
TEST(PickleReader, SharedAndHugeContentIsRefusedBeforeItIsBuilt)
{
    // 84 bytes: forty nested tuples whose two halves are one tuple; the
    // conversion would make 2^40 values.
    const std::string shared = slurp("hostile_shared_tuples.pkl");
    ASSERT_EQ(shared.size(), 84u);
    try {
        read_pickle(shared);
        FAIL() << "shared tuples were read";
    } catch (const PickleError& e) {
        EXPECT_NE(std::string(e.what()).find("refused: the content would be larger"), std::string::npos) << e.what();
    }
    // A few shared levels stay within the budget and read as nested arrays.
    const json few = read_pickle(std::string("\x80\x02N2\x86" "2\x86."));
    EXPECT_EQ(few.dump(), "[[null,null],[null,null]]");

    // A range index of 2^28 labels (518 bytes) is refused from its count.
    try {
        read_pickle(slurp("hostile_range_index_huge.pkl"));
        FAIL() << "a range index of 2^28 labels was read";
    } catch (const PickleError& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }

    // Values the interpreter makes are bounded as well.
    ostrivan::pickle::Limits few_values;
    few_values.max_values = 100;
    EXPECT_THROW(read_pickle(slurp("older_p4.pkl"), few_values), PickleError);
}

// A range index from 0 to 2^63 - 1 in steps of 2^63 - 2 has the two labels
// pandas gives it; counting them must not overflow a signed counter.
TEST(PickleReader, RangeIndexWithAStepNearTheLimitOfSixtyFourBits)
{
    const json got = read_pickle(slurp("hostile_range_index_overflow.pkl"));
    const json& table = got.at("S").at("table");
    EXPECT_EQ(table.at("index").dump(), "[0,9223372036854775806]");
    EXPECT_EQ(table.at("data").dump(), "[[1],[2]]");

    // A column placement slice(1, 2^63 - 1, 2^63 - 1) stops after its first
    // position (its next step would overflow) and does not fit the table.
    try {
        read_pickle(slurp("hostile_slice_overflow.pkl"));
        FAIL() << "an overflowing column placement was read";
    } catch (const PickleError& e) {
        EXPECT_STREQ(e.what(), "damaged stream: table block does not fit the table");
    }
}
