/*
 * Checks that CSV and raw byte files are written by full replacement and that failures leave the
 * disk as it was and say why. The fixture gives each test an empty folder of its own, and counting
 * the entries in that folder is how a leftover temporary file would show. Tests write through the
 * csv or fileio functions and then compare the bytes, permissions, link state or error text found
 * on disk.
 */
#include "platform/csv/csv.h"
#include "platform/csv/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ostrivan;
namespace fs = std::filesystem;
using table::Cell;
using table::Table;

namespace {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed and the test name can be the same in a later run, so the folder may still exist
        // from a run that was cut short; it is removed before being created afresh.
        dir_ = fs::temp_directory_path() /
               ("ostrivan-csv-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Counts direct children only, links and hidden files included, so a temporary file beside the
    // target raises the number.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(TempDir, WriteReplacesTheTargetAndLeavesNoTemporaryFile)
{
    const fs::path target = dir_ / "count_initial_data.csv";
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is replaced.
        std::ofstream(target) << "old contents that are longer than the new ones\n";
    }
    // Mode 0640 is set explicitly so that the later check shows the mode of the old file carried
    // over to the new one.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Table t = Table::from_rows({"Dose", "Replicate No."}, {{"Control", "1"}, {"", "2"}});
    csv::write_file(t, target);
    EXPECT_EQ(slurp(target), "Dose,Replicate No.\nControl,1\n,2\n");  // no byte-order mark
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    Table back = csv::read_file(target);
    // An empty field comes back as empty text, and "2" as text too, since the default reading does
    // not turn it into a number.
    EXPECT_EQ(back.at(1, 0), Cell(""));
    EXPECT_EQ(back.at(1, 1), Cell("2"));
}

TEST_F(TempDir, FailedWriteLeavesEverythingAsItWas)
{
    Table t = Table::from_rows({"a"}, {{"1"}});
    // The target is a folder: refused, the folder untouched.
    const fs::path folder = dir_ / "taken";
    fs::create_directory(folder);
    EXPECT_THROW(csv::write_file(t, folder), csv::CsvError);
    EXPECT_TRUE(fs::is_directory(folder));

    // The target folder does not exist: nothing is created anywhere.
    try {
        csv::write_file(t, dir_ / "missing" / "x.csv");
        FAIL() << "no exception";
    } catch (const csv::CsvError& e) {
        EXPECT_NE(std::string(e.what()).find("x.csv"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    // The one entry is the folder "taken" from the first half of the test.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(TempDir, ReadErrorsNameTheFile)
{
    try {
        csv::read_file(dir_ / "nowhere.csv");
        FAIL() << "no exception";
    } catch (const csv::CsvError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("nowhere.csv"), std::string::npos) << m;
        EXPECT_NE(m.find("No such file"), std::string::npos) << m;
    }
    // The same folder is refused at both levels, each with its own exception type.
    EXPECT_THROW(csv::read_file(dir_), csv::CsvError);
    EXPECT_THROW(fileio::read_bytes(dir_), fileio::FileError);
}

// Why a file cannot be opened, told apart: missing, a folder, a link loop,
// no permission. Running as root, permissions do not stop reading, so the
// permission case is checked on the error number and on a real file only
// where the system refuses it.
TEST_F(TempDir, UnreadableFilesAreToldApartByTheirReason)
{
    EXPECT_EQ(fileio::open_failure_reason(EACCES), "cannot be read: you have no permission to read it");
    EXPECT_EQ(fileio::open_failure_reason(EPERM), "cannot be read: you have no permission to read it");
    EXPECT_EQ(fileio::open_failure_reason(ELOOP),
              "is a symbolic link that leads round in a loop (the links point back to one another)");
    EXPECT_EQ(fileio::open_failure_reason(ENOENT), "does not exist");
    EXPECT_EQ(fileio::open_failure_reason(EISDIR), "is a folder");

    EXPECT_EQ(fileio::unreadable_reason(dir_ / "nowhere.osv").value_or("readable"), "does not exist");
    EXPECT_EQ(fileio::unreadable_reason(dir_).value_or("readable"), "is a folder");
    // A link may be made before its target exists, which lets the two point at each other;
    // following either one never ends.
    fs::create_symlink(dir_ / "b.osv", dir_ / "a.osv");
    fs::create_symlink(dir_ / "a.osv", dir_ / "b.osv");
    EXPECT_EQ(fileio::unreadable_reason(dir_ / "a.osv").value_or("readable"),
              fileio::open_failure_reason(ELOOP));

    const fs::path locked = dir_ / "locked.csv";
    std::ofstream(locked) << "Dose\n1\n";
    // Readable at first, so the reason found further down can come only from the permissions taken
    // away in between.
    EXPECT_FALSE(fileio::unreadable_reason(locked).has_value());
    fs::permissions(locked, fs::perms::none);
    // An open that succeeds without permission bits means the user bypasses them. The skip leaves
    // the test here, and TearDown still runs.
    if (std::FILE* f = std::fopen(locked.c_str(), "rb")) {
        std::fclose(f);
        GTEST_SKIP() << "this user reads files without read permission (root)";
    }
    EXPECT_EQ(fileio::unreadable_reason(locked).value_or("readable"), fileio::open_failure_reason(EACCES));
}

TEST_F(TempDir, WritingThroughASymbolicLinkReplacesItsTarget)
{
    const fs::path real = dir_ / "real.ini";
    const fs::path link = dir_ / "link.ini";
    fileio::write_bytes_atomically(real, "old");
    fs::create_symlink(real, link);
    fileio::write_bytes_atomically(link, "new");
    // Replacing the path by a plain rename would have turned the link into a regular file and left
    // "old" in the real one.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileio::read_bytes(real), "new");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(TempDir, BytesRoundTripIncludingEmptyAndBinary)
{
    const fs::path p = dir_ / "b.bin";
    // The length 7 is given because the text starts with a zero byte, which would otherwise end
    // it. The literal is split after \xFF since the "a" would be read as another hex digit.
    const std::string bytes("\0\r\n\xFF" "abc", 7);
    fileio::write_bytes_atomically(p, bytes);
    EXPECT_EQ(fileio::read_bytes(p), bytes);
    fileio::write_bytes_atomically(p, "");
    EXPECT_EQ(fileio::read_bytes(p), "");
    EXPECT_EQ(entries(), 1u);
}
