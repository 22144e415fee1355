/*
 * Checks how a parts catalogue file is judged before use, and which file is chosen when there are
 * several candidates. A probe yields a status (0 usable, 1 missing, 2 unreadable, 3 schema too
 * old), the schema version and a message. The probe tests build good, odd or damaged files in a
 * temporary folder and compare that outcome, including that nothing on disk changes and that a
 * write-ahead log is taken into account. The last tests cover the candidate list and the choice
 * made from it, which builds on the same probe results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "catalogue_test_support.hpp"
#include "database/database_probe.hpp"

namespace velmok::database {
namespace {

using testing::TempDir;
using testing::writeDatabaseFile;

// Writes content that SQLite itself would not produce. An existing file is replaced, which lets a
// test overwrite a good database with its damaged copy. The stream closes on return, so the bytes
// are written out before a probe reads them.
void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// One row of the status table. The function in make is called without a check, so it must hold
// something callable: the missing case passes a lambda that does nothing, since an empty
// std::function would throw.
struct ProbeCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // nullptr-like: no file
    int status;
    int schemaVersion;
    std::string messageAfterPath;  // expected message once the path is removed; empty for usable
};

TEST(DatabaseProbeTest, EachStatusHasItsExactMessage) {
    // Every unusable outcome ends with this same hint, so it is added to each expected message but
    // the usable ones, which must be empty.
    const std::string hint = rebuildHint();
    const ProbeCase cases[] = {
        {"missing", [](const auto&) {}, 1, 0, "Parts database not found at PATH." + hint},
        {"empty", [](const auto& p) { writeBytes(p, ""); }, 2, 0,
         "Parts database at PATH is an empty file, not a parts catalogue." + hint},
        {"not sqlite", [](const auto& p) { writeBytes(p, std::string(4096, 'x')); }, 2, 0,
         "Parts database at PATH could not be read as a parts catalogue (Failed to prepare statement: file is not "
         "a database)." + hint},
        {"no schema_version", [](const auto& p) { writeDatabaseFile(p, "CREATE TABLE other (x INTEGER);"); }, 2, 0,
         "Parts database at PATH could not be read as a parts catalogue (Failed to prepare statement: no such "
         "table: schema_version)." + hint},
        {"empty schema_version",
         [](const auto& p) { writeDatabaseFile(p, "CREATE TABLE schema_version (version INTEGER);"); }, 3, 0,
         "Parts database at PATH has schema version 0; this build needs 2 or later." + hint},
        {"version 1",
         [](const auto& p) {
             // A version of 1 is readable but below the required 2, so this is status 3, and the
             // version found is still reported.
             writeDatabaseFile(p, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version "
                                  "VALUES (1);");
         },
         3, 1, "Parts database at PATH has schema version 1; this build needs 2 or later." + hint},
        {"usable",
         [](const auto& p) {
             // The table may hold a row per version: with 1 and 2 present the result is 2, and the
             // older row does not make the file too old.
             writeDatabaseFile(p, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version "
                                  "VALUES (1), (2);");
         },
         0, 2, ""},
        {"version beyond int is newer, not older",
         [](const auto& p) {
             // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and be refused as too old,
             // so the version must be held at the largest int, 2147483647, instead.
             writeDatabaseFile(p, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version "
                                  "VALUES (4294967297);");
         },
         0, 2147483647, ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps a file made by one case from being found by the next.
        TempDir dir;
        const auto file = dir.path() / "velmok.db";
        c.make(file);
        const DatabaseProbe probe = probeDatabase(file);
        EXPECT_EQ(probe.status, c.status) << c.name << ": " << probe.message;
        EXPECT_EQ(probe.schemaVersion, c.schemaVersion) << c.name;
        EXPECT_EQ(probe.path, file) << c.name;
        std::string expected = c.messageAfterPath;
        // PATH marks where the real path belongs, as the temporary folder is known only now. The
        // usable cases have no marker, so their expected message stays empty.
        if (const auto at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, file.string());
        EXPECT_EQ(probe.message, expected) << c.name;
        if (c.status != 0) {
            // The full comparison above takes its hint from rebuildHint() itself, so it would pass
            // even if that hint were blank. These two checks look at the actual wording.
            EXPECT_NE(probe.message.find(" Rebuild it: "), std::string::npos) << c.name;
            EXPECT_NE(probe.message.find("velmok_seed_db"), std::string::npos) << c.name;
        }
    }
}

// Opening a pipe would wait for a writer before the window opens, and a
// device may never end: anything but a regular file is not opened, and the
// message says what it is.
TEST(DatabaseProbeTest, OnlyARegularFileIsOpenedAsACatalogue) {
    TempDir dir;
    const auto pipe = dir.path() / "velmok.db";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto device = dir.path() / "device.db";
    // A link to /dev/zero gives a character device without the rights needed to create one. The
    // probe must judge what the link leads to, not the link.
    std::filesystem::create_symlink("/dev/zero", device);
    const auto folder = dir.path() / "folder.db";
    std::filesystem::create_directory(folder);
    const std::pair<std::filesystem::path, const char*> cases[] = {
        {pipe, "a named pipe"}, {device, "a character device"}, {folder, "a folder"}};
    for (const auto& [path, kind] : cases) {
        const DatabaseProbe probe = probeDatabase(path);
        EXPECT_EQ(probe.status, kProbeUnreadable) << path;
        EXPECT_EQ(probe.message, "Parts database at " + path.string() + " is " + kind +
                                     ", not a regular file, so it was not opened." + rebuildHint());
    }
}

TEST(DatabaseProbeTest, ProbeChangesNothingOnDisk) {
    TempDir dir;
    const auto file = dir.path() / "velmok.db";
    const auto absent = dir.path() / "absent.db";
    // SQLite creates a missing file when it opens one with its default flags, so the probe must
    // not open an absent path that way.
    probeDatabase(absent);
    EXPECT_FALSE(std::filesystem::exists(absent));
    writeDatabaseFile(file, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (2);");
    // The whole content is compared, so even a small change in the file header would be noticed.
    const auto before = testing::readFile(file);
    EXPECT_EQ(probeDatabase(file).status, 0);
    EXPECT_EQ(testing::readFile(file), before);
}

// A catalogue in WAL mode gains no -wal or -shm file from being probed.
TEST(DatabaseProbeTest, ProbeOfAWalCatalogueCreatesNothingBesideIt) {
    TempDir dir;
    const auto file = dir.path() / "velmok.db";
    writeDatabaseFile(file, "PRAGMA journal_mode=WAL; CREATE TABLE schema_version (version INTEGER); "
                            "INSERT INTO schema_version VALUES (2);");
    // Confirms that the setup worked: in any other journal mode the rest of the test would pass
    // without proving anything.
    ASSERT_EQ(testing::readFile(file).substr(18, 2), std::string("\x02\x02"));  // WAL in the header
    // Directory order is unspecified. That does no harm while a single name is expected, but a
    // longer list would have to be sorted before comparing.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        return names;
    };
    // Taken before the probe, so that an extra file found afterwards can only have come from it.
    ASSERT_EQ(entries(), std::vector<std::string>{"velmok.db"});
    EXPECT_EQ(probeDatabase(file).status, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"velmok.db"});
}

// Another program holds the catalogue open in WAL mode after writing: its
// committed changes are still only in the log, and the probe must see them.
// Where the log cannot be reached (its index can be neither opened nor made),
// the file is read as it lies and the outcome says the log was not read.
TEST(DatabaseProbeTest, ChangesStillInTheWriteAheadLogAreSeen) {
    TempDir dir;
    const auto file = dir.path() / "velmok.db";
    // This connection must stay open to the end of the test. Closing the last connection moves the
    // log into the main file and deletes it, leaving nothing to test.
    Database writer(file.string());
    // The order matters: `other` is created before the switch to WAL and so reaches the main file,
    // while schema_version is written after it. Turning automatic checkpoints off keeps
    // schema_version in the log alone.
    testing::execScript(writer,
                        "CREATE TABLE other (x INTEGER); PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                        "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (2);");
    // The += operator adds the suffix to the file name itself, as in velmok.db-wal; the / operator
    // would start a new path level.
    const auto withSuffix = [](std::filesystem::path p, const char* suffix) { return p += suffix; };
    ASSERT_GT(std::filesystem::file_size(withSuffix(file, "-wal")), 0u);
    const DatabaseProbe seen = probeDatabase(file);
    EXPECT_EQ(seen.status, 0) << seen.message;
    EXPECT_EQ(seen.schemaVersion, 2);

    // The same file and log elsewhere, with the index's name leading nowhere.
    const auto copy = dir.path() / "copy";
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(file, copy / "velmok.db");
    std::filesystem::copy_file(withSuffix(file, "-wal"), copy / "velmok.db-wal");
    // The link points into a folder that does not exist, so the index can be neither opened nor
    // created through it.
    std::filesystem::create_symlink("missing/index", copy / "velmok.db-shm");
    const DatabaseProbe unread = probeDatabase(copy / "velmok.db");
    // Without the log only `other` is visible, so the version query finds no table and the file
    // counts as unreadable.
    EXPECT_EQ(unread.status, 2);
    EXPECT_NE(unread.message.find("no such table: schema_version"), std::string::npos) << unread.message;
    // The message must also name the unread log, because the missing table may well be in it, as
    // it is here.
    EXPECT_NE(unread.message.find("write-ahead log " + (copy / "velmok.db-wal").string() + " were not read"),
              std::string::npos)
        << unread.message;
    EXPECT_NE(unread.message.find(rebuildHint()), std::string::npos) << unread.message;

    // A usable file with a log that cannot be reached stays usable, with a warning.
    const auto usable = dir.path() / "usable";
    std::filesystem::create_directories(usable);
    // This main file holds version 3, while the log copied beside it comes from the database with
    // version 2. A result of 3 therefore shows which of the two was read.
    writeDatabaseFile(usable / "velmok.db",
                      "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (3);");
    std::filesystem::copy_file(withSuffix(file, "-wal"), usable / "velmok.db-wal");
    std::filesystem::create_symlink("missing/index", usable / "velmok.db-shm");
    ::testing::internal::CaptureStderr();
    // A usable result carries no message, so the warning about the unread log goes to standard
    // error, which is captured around this call.
    const DatabaseProbe stale = probeDatabase(usable / "velmok.db");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stale.status, 0) << stale.message;
    EXPECT_EQ(stale.schemaVersion, 3);
    EXPECT_TRUE(stale.message.empty()) << stale.message;
    EXPECT_NE(log.find("were not read"), std::string::npos) << log;
}

// Damage confined to one page of a table the version query never reads: the
// version still answers, and only the integrity check can refuse the file.
TEST(DatabaseProbeTest, DamagedPageOutsideTheVersionTableIsStatusTwo) {
    TempDir dir;
    const auto file = dir.path() / "velmok.db";
    writeDatabaseFile(file,
                      "PRAGMA page_size=4096; CREATE TABLE schema_version (version INTEGER); "
                      "INSERT INTO schema_version VALUES (2); CREATE TABLE parts (id INTEGER PRIMARY KEY, name TEXT); "
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO parts SELECT i, printf('part %04d with a name long enough to fill pages', i) FROM n;");
    // The file must pass before it is damaged; otherwise the status 2 below could have another
    // cause.
    ASSERT_EQ(probeDatabase(file).status, 0);
    std::string bytes = testing::readFile(file);
    constexpr std::size_t kPage = 4096;
    // Makes sure the rows spread over many pages. Each name has 47 characters, so 2000 of them
    // take 94000 bytes, well over the 32768 asked for.
    ASSERT_GT(bytes.size(), 8 * kPage);
    // The last page holds rows of `parts`, inserted last; its header stays,
    // its cell pointers and cells are garbled.
    for (std::size_t i = bytes.size() - kPage + 8; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
    writeBytes(file, bytes);
    const DatabaseProbe probe = probeDatabase(file);
    EXPECT_EQ(probe.status, 2) << probe.message;
    EXPECT_NE(probe.message.find("could not be read as a parts catalogue"), std::string::npos) << probe.message;
}

// Damaged copies of the real catalogue: each must be reported, never crash,
// and never pass as usable.
TEST(DatabaseProbeTest, CorruptedOrTruncatedCatalogueIsStatusTwo) {
    TempDir dir;
    const auto good = dir.path() / "good.db";
    writeDatabaseFile(good, testing::seedSql());
    // Shows that the undamaged catalogue is usable, so each refusal below is due to the damage.
    ASSERT_EQ(probeDatabase(good).status, 0);
    const std::string bytes = testing::readFile(good);
    // Keeps the damaged copies different from each other: half of the file is then more than 8192
    // bytes, longer than the first-page copy, and garbling from 8192 has something to hit.
    ASSERT_GT(bytes.size(), 16384u);

    std::string garbledPages = bytes;
    // The first 8192 bytes stay intact, so the file still begins as a proper database and the
    // damage has to be found further in.
    for (std::size_t i = 8192; i < garbledPages.size(); i += 7) garbledPages[i] = static_cast<char>(0xA5);
    std::string badHeader = bytes;
    // The replacement has the same 16 bytes as the SQLite header text, so everything after it
    // keeps its offset and only the signature is wrong.
    badHeader.replace(0, 16, "NotAnSqliteFile!");

    const std::pair<const char*, std::string> damaged[] = {
        {"header only", bytes.substr(0, 100)},
        {"first page", bytes.substr(0, 4096)},
        {"half", bytes.substr(0, bytes.size() / 2)},
        {"all but the last page", bytes.substr(0, bytes.size() - 4096)},
        {"garbled pages", garbledPages},
        {"bad header", badHeader},
    };
    for (const auto& [name, content] : damaged) {
        const auto file = dir.path() / (std::string(name) + ".db");
        writeBytes(file, content);
        const DatabaseProbe probe = probeDatabase(file);
        EXPECT_EQ(probe.status, 2) << name << ": " << probe.message;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" test. The reason that follows depends on the kind of damage and is left
        // open.
        EXPECT_EQ(probe.message.rfind("Parts database at " + file.string() + " could not be read", 0), 0u)
            << name << ": " << probe.message;
    }
}

TEST(DatabaseProbeTest, LocatePrefersUsableThenFirstUnusableThenLastCandidate) {
    TempDir dir;
    const auto usable = dir.path() / "usable.db";
    const auto old = dir.path() / "old.db";
    const auto empty = dir.path() / "empty.db";
    const auto missingA = dir.path() / "a" / "velmok.db";
    const auto missingB = dir.path() / "b" / "velmok.db";
    writeDatabaseFile(usable, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (3);");
    writeDatabaseFile(old, "CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version VALUES (1);");
    writeBytes(empty, "");

    // The old file comes first but has status 3, so the search must go on to the usable one
    // instead of stopping at the first file that exists.
    auto found = locatePartsDatabase({old, usable});
    EXPECT_EQ(found.path, usable);
    EXPECT_EQ(found.status, 0);
    EXPECT_TRUE(found.message.empty());
    EXPECT_EQ(found.schemaVersion, 3);

    // Nothing here is usable. The old file wins over the missing path before it and the empty file
    // after it, so the user hears about the first file that is really there.
    found = locatePartsDatabase({missingA, old, empty});
    EXPECT_EQ(found.path, old);
    EXPECT_EQ(found.status, 3);

    // When all are missing, the last candidate is the one reported. In the list built by
    // partsDatabaseCandidates that is the data folder.
    found = locatePartsDatabase({missingA, missingB});
    EXPECT_EQ(found.path, missingB);
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.message, "Parts database not found at " + missingB.string() + "." + rebuildHint());
}

TEST(DatabaseProbeTest, CandidatesAreExecutableParentThenDataFolder) {
    // None of these paths has to exist, as the list is worked out from the text alone: the program
    // in build/bin leads to build, one folder above its own.
    const auto list = partsDatabaseCandidates("/opt/velmok/build/bin/velmok-gui", "/opt/velmok/data");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], std::filesystem::path("/opt/velmok/build/velmok.db"));
    EXPECT_EQ(list[1], std::filesystem::path("/opt/velmok/data/database/velmok.db"));

    // With an empty program path the first candidate is dropped, instead of a path being made from
    // nothing.
    const auto unknownExe = partsDatabaseCandidates("", "/opt/velmok/data");
    ASSERT_EQ(unknownExe.size(), 1u);
    EXPECT_EQ(unknownExe[0], std::filesystem::path("/opt/velmok/data/database/velmok.db"));

    // Without arguments the result depends on the machine running the test, so only the ending of
    // the last entry, database/velmok.db, is checked.
    const auto live = partsDatabaseCandidates();
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back().filename(), "velmok.db");
    EXPECT_EQ(live.back().parent_path().filename(), "database");
}

// The built catalogue sits in the build folder, one above the test programs,
// so the first candidate of a program in build/bin finds it.
TEST(DatabaseProbeTest, BuiltCatalogueIsFoundFromTheProgramsFolder) {
    const std::filesystem::path built = std::filesystem::path(VELMOK_BINARY_DIR) / "velmok.db";
    // The catalogue is made by a separate build step, so its absence skips the test instead of
    // failing it.
    if (!std::filesystem::exists(built)) GTEST_SKIP() << "velmok_seed_db has not been built";
    // Only the folder part of the program path is used, so "program" need not exist. The data
    // folder is one that should not exist, so a usable result has to come from the first
    // candidate.
    const auto candidates = partsDatabaseCandidates(std::filesystem::path(VELMOK_BINARY_DIR) / "bin" / "program",
                                                    "/nonexistent/data");
    const DatabaseProbe probe = locatePartsDatabase(candidates);
    EXPECT_EQ(probe.status, 0) << probe.message;
    // This is an exact match, so raising the schema version of the built catalogue means changing
    // it here too.
    EXPECT_EQ(probe.schemaVersion, 2);
}

}  // namespace
}  // namespace velmok::database
