#pragma once

// The demo catalogue built from the checked-in seed, for the query,
// compatibility and apply tests.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../catalogue_test_support.hpp"
#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "utils/config/config.hpp"

namespace velmok::database::testing {

// One catalogue file per test process, written from the seed into a temporary folder.
class SeededCatalogue {
public:
    static const std::filesystem::path& path() {
        static SeededCatalogue instance;
        return instance.file_;
    }

private:
    SeededCatalogue() : file_(dir_.path() / "velmok.db") { writeDatabaseFile(file_, seedSql()); }
    TempDir dir_;
    std::filesystem::path file_;
};

template <typename T>
std::set<int> idsOf(const std::vector<T>& parts) {
    std::set<int> ids;
    for (const auto& p : parts) ids.insert(p.id);
    return ids;
}

inline core::engine::EngineConfig loadEngine(const std::string& relative) {
    return core::engine::EngineConfig(
        utils::config::Config::fromFile((std::filesystem::path(VELMOK_SOURCE_DIR) / relative).string()));
}

}  // namespace velmok::database::testing
