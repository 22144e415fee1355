/*
 * Writes small CSV texts into a folder made for each test and reads them back to pin how
 * compressor map rows are parsed and how a map's path is found. The parsing tests go from write()
 * to readCompressorMapRows, whose second argument is the name its errors show. The path test calls
 * resolveCompressorMapPath first and hands one result to the reader. The tests share no files,
 * since each has its own folder.
 */
#include "dyno/compressor_map_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using velmok::dyno::readCompressorMapRows;
using velmok::dyno::resolveCompressorMapPath;

class CompressorMapReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("velmok_cmap_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a reader opens it. Binary mode keeps "\r\n" as written on every platform. A folder
        // within the name must already exist.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    fs::path dir_;
};

TEST_F(CompressorMapReaderTest, HeaderIsSkippedAndRowsKeepTheirOrder) {
    const auto p = write("map.csv",
                         "speed_rpm,flow_kgps,pressure_ratio,efficiency\r\n"
                         "60000,0.05,1.40,0.68\r\n60000,0.10,1.35,0.74\r\n"
                         "\n90000, 0.08 ,1.90,0.70,99\n");
    const auto rows = readCompressorMapRows(p, p.string());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].speed, 60000.0);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[2].flow, 0.08);
    EXPECT_EQ(rows[2].efficiency, 0.70);
    EXPECT_EQ(rows[2].line, 5);
}

TEST_F(CompressorMapReaderTest, FirstLineIsDataWhenEveryCellIsANumber) {
    const struct {
        const char* first;
        std::size_t rows;
        double firstSpeed;
    } cases[] = {
        {"60000,0.05,1.4,0.68", 2, 60000.0},
        {"6e4,0.0633,1.178,0.666", 2, 60000.0},  // exponents are numbers too
        {" +6.0E+04 , 5e-2,1.4,0.68,", 2, 60000.0},
        {"speed,flow,pr,eff", 1, 70000.0},
        {"60000,flow,1.4,0.68", 1, 70000.0},
    };
    for (const auto& c : cases) {
        // The second line is always data, so two rows mean the first was read as data and one row
        // means it was taken as a header. A single word among numbers, as in
        // "60000,flow,1.4,0.68", is enough to make it a header.
        const auto p = write("map.csv", std::string(c.first) + "\n70000,0.06,1.5,0.7\n");
        const auto rows = readCompressorMapRows(p, "map.csv");
        ASSERT_EQ(rows.size(), c.rows) << c.first;
        EXPECT_EQ(rows[0].speed, c.firstSpeed) << c.first;
    }
}

TEST_F(CompressorMapReaderTest, UnusableFilesFailNamingFileAndLine) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: the file does not exist
        const char* expected;
    };
    const Case cases[] = {
        {"missing.csv", nullptr, "missing.csv (a config that specifies a compressor_map must point at one that exists)"},
        {"empty.csv", "", "empty.csv: the file holds no data rows"},
        {"header_only.csv", "speed,flow,pr,eff\n", "header_only.csv: the file holds no data rows"},
        {"words.csv", "speed,flow,pr,eff\n60000,0.05,1.4,0.68\nsee notes below\n", "words.csv, line 3: cell 1"},
        {"abc.csv", "60000,0.04,1.3,0.6\n60000,abc,0.05,1.4,0.68\n", "abc.csv, line 2: cell 2 ('abc')"},
        {"short.csv", "60000,0.05,1.4,0.68\n60000,0.06,1.4\n", "short.csv, line 2: expected four numbers"},
        {"nan.csv", "h\n60000,0.05,nan,0.68\n", "nan.csv, line 2: cell 3"},
    };
    for (const Case& c : cases) {
        const fs::path p = c.text ? write(c.name, c.text) : dir_ / c.name;
        try {
            readCompressorMapRows(p, p.string());
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so this checks a
            // prefix.
            EXPECT_EQ(what.rfind("Required compressor map could not be loaded: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
        }
    }
}

TEST_F(CompressorMapReaderTest, RelativePathLooksBesideTheConfigurationFirst) {
    fs::create_directories(dir_ / "engine" / "maps");
    write("engine/maps/turbo.csv", "60000,0.05,1.4,0.68\n");
    EXPECT_EQ(resolveCompressorMapPath("maps/turbo.csv", dir_ / "engine"),
              dir_ / "engine" / "maps" / "turbo.csv");
    // Not beside the configuration: the working directory is tried (the path as given).
    EXPECT_EQ(resolveCompressorMapPath("maps/other.csv", dir_ / "engine"), fs::path("maps/other.csv"));
    const fs::path cwd = fs::current_path();
    // With no configuration folder given, the relative name has to be found from the working
    // directory. That directory belongs to the whole process, so it is put back afterwards.
    fs::current_path(dir_ / "engine");
    EXPECT_EQ(readCompressorMapRows(resolveCompressorMapPath("maps/turbo.csv", {}), "maps/turbo.csv")
                  .size(),
              1u);
    fs::current_path(cwd);
    // Absolute paths are used as they are.
    const fs::path abs = dir_ / "engine" / "maps" / "turbo.csv";
    EXPECT_EQ(resolveCompressorMapPath(abs.string(), dir_), abs);
}

}  // namespace
