#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "database/database.hpp"
#include "fixtures/scratch_folder.hpp"

namespace velmok::database::testing {

// A folder of its own under the system temporary folder, removed afterwards.
// Made by mkdtemp: a folder left by a killed run under a reused process id
// would hold a catalogue already built.
class TempDir {
public:
    TempDir() : folder_("velmok_db_test") {}
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    ::velmok::testing::ScratchFolder folder_;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string seedSql() {
    return readFile(std::filesystem::path(VELMOK_SOURCE_DIR) / "data" / "catalogue" / "seed.sql");
}

// Runs a script (schema and rows) on the connection; test set-up only.
inline void execScript(Database& db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db.handle(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("script failed: " + text);
    }
}

inline void writeDatabaseFile(const std::filesystem::path& file, const std::string& sql) {
    Database db(file.string());
    execScript(db, sql);
}

// The single row of a literal SELECT, for feeding a record's fromRow.
inline Row rowOf(const std::string& selectSql) {
    Database db(":memory:");
    auto row = db.queryOne(selectSql);
    if (!row) throw std::runtime_error("no row from " + selectSql);
    return *row;
}

// One edit of a valid record and the validation messages it must then give.
template <typename Record>
struct ValidationCase {
    void (*apply)(Record&);
    std::vector<std::string> messages;
};

// Applies each case to a copy of `valid` and checks what validate() reports.
template <typename Record>
void expectValidation(const Record& valid,
                      std::initializer_list<ValidationCase<std::type_identity_t<Record>>> cases) {
    std::size_t index = 0;
    for (const auto& c : cases) {
        Record edited = valid;
        c.apply(edited);
        EXPECT_EQ(edited.validate(), c.messages) << "case " << index;
        ++index;
    }
}

}  // namespace velmok::database::testing
