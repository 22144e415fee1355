// Builds the demo parts catalogue from its SQL seed: velmok_catalogue_seeder <seed.sql> <output.db>.
// The file is built beside the target under a temporary name and renamed over
// it, so an interrupted build never leaves a half-written catalogue.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include <sqlite3.h>

namespace {

// Runs the whole seed against the database at output and returns true only once the connection has
// closed cleanly. On failure a partly filled file may remain, which the caller removes.
bool buildCatalogue(const std::string& seedText, const std::filesystem::path& output, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(output.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // it is null only when SQLite could not allocate one.
        error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return false;
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, seedText.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The text is copied before sqlite3_free releases it; SQLite may leave message null, hence
        // the fallback to the code's general description.
        error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        sqlite3_close(db);
        return false;
    }
    return sqlite3_close(db) == SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: velmok_catalogue_seeder <seed.sql> <output.db>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "Cannot read seed file " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    const std::filesystem::path target(argv[2]);
    std::filesystem::path temporary = target;
    // Appends to the full name, so parts.db becomes parts.db.tmp in the same folder, which keeps
    // the later rename within one file system.
    temporary += ".tmp";
    std::error_code ec;
    // A leftover from an interrupted build would be opened as it stands and the seed run on top of
    // its contents. Having nothing to remove is no error.
    std::filesystem::remove(temporary, ec);

    std::string error;
    if (!buildCatalogue(text.str(), temporary, error)) {
        std::filesystem::remove(temporary, ec);
        std::cerr << "Failed to build the parts catalogue: " << error << "\n";
        return 1;
    }
    // Comes only after the database is closed; until this step an existing catalogue at the target
    // is untouched.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        std::cerr << "Failed to move the parts catalogue into place: " << ec.message() << "\n";
        return 1;
    }
    std::cout << "Parts catalogue written to " << target.string() << "\n";
    return 0;
}
