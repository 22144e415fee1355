#include "database/database_probe.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include <exception>
#include <optional>
#include <system_error>

#include "database/database.hpp"
#include "platform/executable_path.hpp"
#include "platform/folders.hpp"
#include "utils/io/regular_file.hpp"
#include "utils/logging/logging.hpp"

namespace velmok::database {

namespace {

const char* const kVersionQuery = "SELECT COALESCE(MAX(version), 0) AS v FROM schema_version";
// A truncated or damaged file can still answer the version query from its
// first pages; the integrity check walks every page so it is caught here.
const char* const kIntegrityQuery = "PRAGMA quick_check(1)";

const char* const kLogReachQuery = "SELECT count(*) FROM sqlite_master";

// The probe reads the file as it lies: opened immutable, SQLite takes no
// locks and creates nothing beside it (a catalogue in WAL mode would
// otherwise gain -wal and -shm files, and read-only opening cannot stop that).
// Immutable also means a write-ahead log beside it is not read, so that is
// only for a catalogue without one.
std::string fileUri(const std::filesystem::path& path, bool immutable) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string text = (ec ? path : absolute).generic_string();
    // An empty authority keeps a path that starts with "//" a path.
    std::string uri = text.rfind('/', 0) == 0 ? "file://" : "file:";
    for (const char c : text) {
        switch (c) {
            case '%': uri += "%25"; break;
            case '?': uri += "%3f"; break;
            case '#': uri += "%23"; break;
            default: uri += c;
        }
    }
    return immutable ? uri + "?immutable=1" : uri;
}

// The catalogue's schema version, after checking every page; throws what
// SQLite reports.
int readVersion(Database& db) {
    int version = 0;
    if (auto row = db.queryOne(kVersionQuery)) {
        // A version beyond int is still a newer schema, not an old one.
        version = static_cast<int>(std::clamp<std::int64_t>(row->getInt("v"), std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
    }
    const auto check = db.queryOne(kIntegrityQuery);
    std::string verdict = check ? check->getString(0) : std::string("no verdict");
    // SQLite puts its findings on lines of their own; the verdict is printed
    // and shown as one line.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    if (verdict != "ok") {
        throw DatabaseException("integrity check failed: " + verdict, SQLITE_CORRUPT);
    }
    return version;
}

// Reads the version. With a write-ahead log beside the file, a plain
// read-only open sees the changes committed there; when that cannot be had
// (a read-only folder, a log without its index), the file is read as it lies
// and `logNote` says what was missed.
int probeVersion(const std::filesystem::path& path, std::string& logNote) {
    std::error_code ec;
    std::filesystem::path log = path;
    log += "-wal";
    if (std::filesystem::exists(std::filesystem::symlink_status(log, ec))) {
        std::unique_ptr<Database> db;
        try {
            db = std::make_unique<Database>(fileUri(path, false), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            db->queryOne(kLogReachQuery);
        } catch (const std::exception& e) {
            db.reset();
            logNote = "the changes in its write-ahead log " + log.string() + " were not read (" + e.what() + ")";
        }
        if (db) return readVersion(*db);
    }
    Database db(fileUri(path, true), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    return readVersion(db);
}

}  // namespace

std::string rebuildHint() {
    return " Rebuild it: from a source tree, build the target velmok_seed_db, which writes "
           "velmok.db into the build folder; an installed package ships its own catalogue.";
}

std::vector<std::filesystem::path> partsDatabaseCandidates(const std::filesystem::path& exe,
                                                           const std::filesystem::path& dataDir) {
    std::vector<std::filesystem::path> candidates;
    if (!exe.empty()) {
        candidates.push_back(exe.parent_path().parent_path() / kCatalogueFileName);
    }
    candidates.push_back(dataDir / "database" / kCatalogueFileName);
    return candidates;
}

std::vector<std::filesystem::path> partsDatabaseCandidates() {
    const auto exe = platform::getExecutablePath();
    return partsDatabaseCandidates(exe.value_or(std::filesystem::path()), platform::findDataDir());
}

DatabaseProbe probeDatabase(const std::filesystem::path& path) {
    DatabaseProbe probe;
    probe.path = path;
    probe.status = kProbeNotFound;
    const std::string shown = path.string();

    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) {
        probe.message = "Parts database not found at " + shown + "." + rebuildHint();
        return probe;
    }

    // Opening a named pipe waits for a writer and a device may never end:
    // only a regular file is opened as a catalogue.
    if (const std::string kind = utils::io::nonRegularKind(shown); !kind.empty()) {
        probe.status = kProbeUnreadable;
        probe.message = "Parts database at " + shown + " is " + kind +
                        ", not a regular file, so it was not opened." + rebuildHint();
        return probe;
    }

    ec.clear();
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size == 0) {
        probe.status = kProbeUnreadable;
        probe.message = "Parts database at " + shown + " is an empty file, not a parts catalogue." + rebuildHint();
        return probe;
    }

    int version = 0;
    std::string logNote;
    try {
        version = probeVersion(path, logNote);
    } catch (const std::exception& e) {
        probe.status = kProbeUnreadable;
        probe.message = "Parts database at " + shown + " could not be read as a parts catalogue (" + e.what() +
                        (logNote.empty() ? "" : "; " + logNote) + ")." + rebuildHint();
        return probe;
    }

    probe.schemaVersion = version;
    if (version < kMinimumSchemaVersion) {
        probe.status = kProbeSchemaTooOld;
        probe.message = "Parts database at " + shown + " has schema version " + std::to_string(version) +
                        "; this build needs " + std::to_string(kMinimumSchemaVersion) + " or later" +
                        (logNote.empty() ? "" : " (" + logNote + ")") + "." + rebuildHint();
        return probe;
    }
    if (!logNote.empty()) {
        utils::logging::logMsg(utils::logging::Level::Warn, "database", "Parts database at " + shown + ": " + logNote);
    }
    probe.status = kProbeUsable;
    return probe;
}

DatabaseProbe locatePartsDatabase(const std::vector<std::filesystem::path>& candidates) {
    if (candidates.empty()) {
        return probeDatabase(platform::findDataDir() / "database" / kCatalogueFileName);
    }
    std::optional<DatabaseProbe> kept;
    for (const auto& candidate : candidates) {
        DatabaseProbe probe = probeDatabase(candidate);
        if (probe.status == kProbeUsable) return probe;
        if (!kept && (probe.status == kProbeUnreadable || probe.status == kProbeSchemaTooOld)) {
            kept = std::move(probe);
        }
    }
    if (kept) return *kept;
    return probeDatabase(candidates.back());
}

}  // namespace velmok::database
