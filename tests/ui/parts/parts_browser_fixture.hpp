#pragma once

// A parts browser over a catalogue built from the checked-in seed (plus a
// test's own SQL edits) in a folder of its own, with the per-user
// configuration folder pointed into that folder as well.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/engine/config/engine_config.hpp"
#include "database/catalogue_queries.hpp"
#include "database/catalogue_test_support.hpp"
#include "ui/parts/parts_selection_panel.hpp"
#include "utils/config/config.hpp"

namespace velmok::test {

inline core::engine::EngineConfig loadExampleEngine(const std::string& name = "honda_k20a.json") {
    return core::engine::EngineConfig(utils::config::Config::fromFile(
        (std::filesystem::path(VELMOK_SOURCE_DIR) / "data" / "examples" / name).string()));
}

class PartsBrowserTest : public ::testing::Test {
protected:
    // The seed, then `edits` (SQL) on the catalogue file.
    void openCatalogue(const std::string& edits = "") {
        const auto file = dir_.path() / "velmok.db";
        database::testing::writeDatabaseFile(file, database::testing::seedSql() + edits);
        connection_ = std::make_unique<database::Database>(file.string());
        parts_ = std::make_unique<database::PartsDatabase>(*connection_);
    }

    void SetUp() override {
        const auto configHome = dir_.path() / "config_home";
        std::filesystem::create_directories(configHome);
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        engine_ = loadExampleEngine();
    }

    ui::panels::PartsSelectionPanel& makePanel() {
        if (!parts_) openCatalogue();
        panel_ = std::make_unique<ui::panels::PartsSelectionPanel>(engine_, *parts_);
        return *panel_;
    }

    std::filesystem::path userFolder() const { return dir_.path() / "config_home" / "VELMOK"; }
    std::filesystem::path userFile() const { return userFolder() / "parts_user.json"; }

    database::testing::TempDir dir_;
    core::engine::EngineConfig engine_;
    std::unique_ptr<database::Database> connection_;
    std::unique_ptr<database::PartsDatabase> parts_;
    std::unique_ptr<ui::panels::PartsSelectionPanel> panel_;

    void TearDown() override { panel_.reset(); }
};

}  // namespace velmok::test
