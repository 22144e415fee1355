// The parts browser on the demo catalogue in a real window: a category open
// with a part selected, a filtered search, a build of four parts, the preview
// of a turbo build on the K20A template, and a three-way comparison.
#include "ui/parts/parts_selection_panel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "database/catalogue_queries.hpp"
#include "database/database.hpp"
#include "fixtures/gui_window.hpp"
#include "utils/config/config.hpp"

#include <imgui_internal.h>

namespace {

namespace fs = std::filesystem;
using velmok::ui::panels::PartsSelectionPanel;

class PartsBrowserScreens : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmok_parts_gui_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);  // parts_user.json goes here
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(PartsBrowserScreens, BrowsingFilteringBuildingPreviewingAndComparing) {
    velmok::test::GuiWindow window(1600, 900);
    VELMOK_REQUIRE_GUI(window);
    velmok::database::Database db((fs::path(VELMOK_BINARY_DIR) / "velmok.db").string(), SQLITE_OPEN_READONLY);
    velmok::database::PartsDatabase parts(db);
    velmok::core::engine::EngineConfig engine(velmok::utils::config::Config::fromFile(
        (fs::path(VELMOK_SOURCE_DIR) / "data" / "examples" / "honda_k20a.json").string()));
    PartsSelectionPanel panel(engine, parts);
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Parts Selection", nullptr, ImGuiWindowFlags_NoSavedSettings);
        panel.render();
        ImGui::End();
    };

    panel.showCategory("CAMSHAFTS");
    ASSERT_FALSE(panel.currentList.empty());
    panel.selectRow(0);
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_category_selected"));

    const std::string search = "turbo";
    std::copy(search.begin(), search.end(), panel.searchBuffer.begin());
    panel.filterState.minPrice = 1.0f;
    panel.applyFilters();
    panel.updateFilteredResults();
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_filtered_search"));

    panel.resetFilters();
    panel.searchBuffer.fill('\0');
    panel.updateFilteredResults();
    for (const char* category : {"CAMSHAFTS", "PISTONS", "CONNECTING_RODS", "TURBOCHARGERS"}) {
        const auto& nodes = panel.partsByCategory[category];
        ASSERT_FALSE(nodes.empty()) << category;
        panel.addPartToBuild(nodes.front().id, category);
    }
    EXPECT_EQ(panel.buildParts.size(), 4u);
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_build_of_four"));

    panel.requestApplyToConfig();
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_turbo_build_preview_k20a"));
    ImGui::ClosePopupsOverWindow(nullptr, false);
    window.frames(2, draw);

    const auto& cams = panel.partsByCategory["CAMSHAFTS"];
    ASSERT_GE(cams.size(), 3u);
    for (int i = 0; i < 3; ++i) panel.toggleCompareMark(cams[static_cast<std::size_t>(i)].id, "CAMSHAFTS");
    panel.openCompareDialog();
    window.frames(3, draw);
    EXPECT_TRUE(window.screenshot("parts_three_way_comparison"));
}

}  // namespace
