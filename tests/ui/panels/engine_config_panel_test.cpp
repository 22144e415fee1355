/*
 * Checks the engine editor through edits committed by call, through the view read from an engine's
 * keys, and through the drawn panel with simulated mouse and keyboard input. An accepted edit
 * changes the EngineConfig and reports through onConfigChanged; a refused one leaves the engine as
 * it was and puts the reason in lastError. HostedPanel gives the panel a window and counts its
 * callbacks. The panel works on the caller's engine, so the engine is declared before its host,
 * and a change made directly to it must show in the next drawing.
 */
#include "ui/panels/engine_config_panel.hpp"

#include "panel_test_support.hpp"
#include "fixtures/drawn_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using velmok::core::engine::EngineConfig;
using velmok::test::exampleEngine;
using velmok::test::HeadlessClicker;
using velmok::test::HeadlessImGui;
using namespace velmok::ui::panels;

// Shared by the host, the drawn-text searches and the ID lookup. ImGui identifies a window by its
// name, so all of them must use the same one.
constexpr const char* kWindow = "Engine Configuration";

// The panel inside a fixed window tall enough for every row, as the main window hosts it.
struct HostedPanel {
    // The callbacks capture this, so a host must stay where it was built: a copied or moved one
    // would count into the old object. Building it needs no ImGui context, which lets the tests
    // that only commit values do without one.
    explicit HostedPanel(EngineConfig& engine) : panel(engine) {
        panel.onConfigChanged = [this] { ++changes; };
        panel.onRunSimulation = [this] { ++runs; };
        panel.onSaveAs = [this] { ++saveAs; };
    }
    // Placed at the origin, so window and screen coordinates are the same and the tests can give
    // mouse positions as plain numbers within 600 x 890.
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 890.0f));
        ImGui::Begin(kWindow);
        panel.render();
        // Read before End(), while the last item is still the one render() submitted last.
        lastItemMin = ImGui::GetItemRectMin();  // the run button ends the panel
        lastItemMax = ImGui::GetItemRectMax();
        ImGui::End();
    }
    ImVec2 runButtonCentre() const {
        return ImVec2((lastItemMin.x + lastItemMax.x) * 0.5f, (lastItemMin.y + lastItemMax.y) * 0.5f);
    }
    // Worked out from the run button: one frame height and one item spacing higher. This holds
    // only while the save button is the row directly above, so a row put between them would make
    // the click miss.
    ImVec2 saveAsButtonCentre() const {
        const ImVec2 run = runButtonCentre();
        return ImVec2(run.x, run.y - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemSpacing.y);
    }

    EngineConfigPanel panel;
    int changes = 0;
    int runs = 0;
    int saveAs = 0;
    // Set by draw(); the button centres mean nothing until a frame has been drawn.
    ImVec2 lastItemMin;
    ImVec2 lastItemMax;
};

TEST(EngineConfigPanel, TypedBoreRecomputesTheDisplacement) {
    EngineConfig engine = exampleEngine("honda_k20a.json");  // stroke 86 mm, four cylinders
    HostedPanel host(engine);
    // 150 mm is the top of the loader's range, so this also shows that the limit itself is
    // accepted.
    host.panel.commitFieldValue(ConfigField::Bore, 150.0);
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.bore_mm"), 150.0);
    // pi/4 * 150^2 * 86 * 4 mm^3 = 6 078 982 mm^3: 6.079 L.
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.displacement_L"), 6.079);
    // One edit gives one report, although both the bore and the displacement changed.
    EXPECT_EQ(host.changes, 1);
    EXPECT_TRUE(host.panel.lastError.empty());
}

TEST(EngineConfigPanel, TypedValuesTheFileMayHoldAreKeptAndOthersRefusedWithTheLoadersWords) {
    struct Case {
        const char* example;
        ConfigField field;
        double typed;
        const char* error;  // empty: kept as typed
    };
    // The rows sit at or near the edges of what is allowed. A bypass target of 0 is a real value
    // and is kept, while a drive ratio of 0 is refused. Infinity must be refused like any other
    // figure above the range. An effectiveness of 1.0000001 is barely too large, and the message
    // has to print enough digits not to claim that 1 was refused.
    const Case cases[] = {
        {"honda_k20a.json", ConfigField::IgnitionTiming, 89.0, ""},
        {"honda_k20a.json", ConfigField::IgnitionTiming, -30.0, ""},
        {"supercharged_inline4.json", ConfigField::DriveRatio, 6.0, ""},
        {"supercharged_inline4.json", ConfigField::DriveRatio, 0.0,
         "forced_induction.supercharger.drive_ratio must be at least 0.25 and at most 40 (got 0)"},
        {"supercharged_inline4.json", ConfigField::BypassTarget, 0.0, ""},
        // Outside the loader's range: refused as typed, never moved to the nearest end.
        {"honda_k20a.json", ConfigField::Stroke, 42.5, "geometry.stroke_mm must be at least 50 mm and at most 150 mm (got 42.5 mm)"},
        {"honda_k20a.json", ConfigField::RedlineRpm, 15000.0,
         "operating_limits.redline_rpm must be at least 4000 rpm and at most 9000 rpm (got 15000 rpm)"},
        {"honda_k20a.json", ConfigField::Bore, std::numeric_limits<double>::infinity(),
         "geometry.bore_mm must be at least 50 mm and at most 150 mm (got inf mm)"},
        {"honda_k20a.json", ConfigField::LobeSeparation, 130.0,
         "valvetrain.lobe_separation_angle_deg must be at least 100 cam degrees and at most 125 cam degrees (got 130 "
         "cam degrees)"},
        {"supercharged_inline4.json", ConfigField::IntercoolerEffectiveness, 1.0000001,
         "forced_induction.intercooler.effectiveness must be at least 0 and at most 1 (got 1.0000001)"},
    };
    for (const auto& c : cases) {
        // A new engine for each row, so that no accepted value carries over into the next case.
        EngineConfig engine = exampleEngine(c.example);
        // A copy of the whole tree, not only of the edited key. Comparing it after a refusal also
        // shows that derived figures, such as the displacement that goes with a stroke, were not
        // touched.
        const nlohmann::json before = engine.root();
        HostedPanel host(engine);
        host.panel.commitFieldValue(c.field, c.typed);
        EXPECT_EQ(host.panel.lastError, c.error) << configFieldKey(c.field) << " " << c.typed;
        if (*c.error == '\0') {
            EXPECT_DOUBLE_EQ(engine.get<double>(configFieldKey(c.field)), c.typed);
        } else {
            EXPECT_EQ(engine.root(), before) << configFieldKey(c.field);
        }
    }
}

TEST(EngineConfigPanel, RefusedEditShowsTheReasonAndReportsNoChange) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    const nlohmann::json before = engine.root();
    HostedPanel host(engine);

    // Below what a petrol engine may have: the loader's refusal of the typed value.
    host.panel.commitFieldValue(ConfigField::RedlineRpm, 1000.0);
    // The expected words come from the loader itself: set() on a second engine puts the value in,
    // and validate() then refuses it. The test therefore follows the loader's wording when that
    // changes.
    EngineConfig probe = exampleEngine("honda_k20a.json");
    probe.set<double>("operating_limits.redline_rpm", 1000.0);
    std::string expected;
    try {
        probe.validate();
    } catch (const std::exception& e) {
        expected = e.what();
    }
    // If validate() had not thrown, the text would be empty, and an edit wrongly accepted with an
    // empty lastError would pass the comparison below.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(host.panel.lastError, expected);
    EXPECT_EQ(engine.root(), before);
    EXPECT_EQ(host.changes, 0);

    // Another field's accepted edit leaves the reason beside the refused
    // value; the field's own accepted edit clears it.
    host.panel.commitFieldValue(ConfigField::IdleRpm, 800.0);
    EXPECT_EQ(host.panel.lastError, expected);
    EXPECT_EQ(host.changes, 1);
    host.panel.commitFieldValue(ConfigField::RedlineRpm, 8000.0);
    EXPECT_TRUE(host.panel.lastError.empty());
    // The two accepted edits, idle 800 and redline 8000; the refused 1000 added nothing.
    EXPECT_EQ(host.changes, 2);
}

// A refused value stays in its row for correcting while the engine keeps its
// own, through accepted edits of other fields; an accepted edit of its own
// field or a change of the engine's value ends it.
TEST(EngineConfigPanel, TheRowKeepsARefusedValueForCorrecting) {
    EngineConfig engine = exampleEngine("honda_k20a.json");  // redline 8400
    HeadlessImGui gui;
    HostedPanel host(engine);
    // Pieces holding the figure, less the refusal's own "(got ... rpm)".
    const auto shows = [&](const std::string& text) {
        gui.frames(2, [&] { host.draw(); });
        // With 15000 refused, the figure stands in the row and again in the message as "got 15000
        // rpm": two pieces less one leaves 1, the row alone. Without the subtraction the message
        // would count as a row that had kept its value.
        return velmok::test::findDrawnText(kWindow, text, false).found -
               velmok::test::findDrawnText(kWindow, "got " + text, false).found;
    };
    host.panel.commitFieldValue(ConfigField::RedlineRpm, 15000.0);
    ASSERT_FALSE(host.panel.lastError.empty());
    EXPECT_DOUBLE_EQ(engine.get<double>("operating_limits.redline_rpm"), 8400.0);
    EXPECT_EQ(shows("15000"), 1) << "the refused value is gone from its row";
    // The engine still holds 8400, but the row must show what was typed, not both.
    EXPECT_EQ(shows("8400"), 0);

    host.panel.commitFieldValue(ConfigField::IdleRpm, 800.0);  // accepted
    EXPECT_EQ(shows("15000"), 1) << "another field's edit replaced the value kept for correcting";
    EXPECT_EQ(shows("8400"), 0);

    host.panel.commitFieldValue(ConfigField::RedlineRpm, 8300.0);  // corrected
    EXPECT_EQ(shows("15000"), 0);
    EXPECT_EQ(shows("8300"), 1);

    host.panel.commitFieldValue(ConfigField::RedlineRpm, 15000.0);
    EXPECT_EQ(shows("15000"), 1);
    // Written past the panel, with no commit to tell it. The panel has to notice while drawing
    // that the engine's value differs from the one it had when the edit was refused, and drop the
    // kept 15000.
    engine.set<double>("operating_limits.redline_rpm", 8000.0);  // as a load of another engine would
    EXPECT_EQ(shows("15000"), 0);
    EXPECT_EQ(shows("8000"), 1);
}

// A fuel preset follows the same contract as a typed value: a change is reported once, while a
// refusal gives its reason in lastError, reports nothing and leaves the engine's fuel alone.
TEST(EngineConfigPanel, PresetsReportLikeEdits) {
    EngineConfig petrol = exampleEngine("honda_k20a.json");
    HostedPanel host(petrol);
    host.panel.selectFuelPreset("gasoline87");
    EXPECT_EQ(petrol.getFuelType(), "gasoline87");
    EXPECT_EQ(host.changes, 1);

    EngineConfig diesel = exampleEngine("na_diesel_inline4.json");
    HostedPanel dieselHost(diesel);
    dieselHost.panel.selectFuelPreset("e85");
    EXPECT_EQ(dieselHost.panel.lastError, "a diesel config cannot be switched to a spark-ignition fuel");
    EXPECT_EQ(dieselHost.changes, 0);
    EXPECT_TRUE(diesel.isDiesel());
}

TEST(EngineConfigPanel, AThrowingOwnerCallbackIsShownNotFatal) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    EngineConfigPanel panel(engine);
    // The callback is reached only because idle 800 is an accepted edit; a refused one reports no
    // change and would never call it. The exception must end inside commitFieldValue, with its
    // text in lastError.
    panel.onConfigChanged = [] { throw std::runtime_error("status bar broke"); };
    EXPECT_NO_THROW(panel.commitFieldValue(ConfigField::IdleRpm, 800.0));
    EXPECT_EQ(panel.lastError, "status bar broke");
}

TEST(EngineEditorView, RowsFollowTheKeysEachEngineHas) {
    const auto natural = readEngineEditorView(exampleEngine("honda_k20a.json"));
    EXPECT_FALSE(natural.forcedInductionType.has_value());
    // The fields from index 10 on are those that need forced induction. The loop relies on the
    // order of ConfigField, so a field added before them moves this number.
    for (int i = 10; i < kConfigFieldCount; ++i) EXPECT_FALSE(natural.values[i].has_value()) << i;
    EXPECT_EQ(natural.cylinders, 4);
    EXPECT_NEAR(natural.displacementLitres, 1.998, 0.001);

    const auto turbo = readEngineEditorView(exampleEngine("turbo_inline4_ecu.json"));
    EXPECT_EQ(turbo.forcedInductionType, "turbo");
    EXPECT_DOUBLE_EQ(*turbo.values[static_cast<int>(ConfigField::WastegateSpring)], 5.0);
    EXPECT_TRUE(turbo.values[static_cast<int>(ConfigField::IntercoolerEffectiveness)].has_value());
    EXPECT_FALSE(turbo.values[static_cast<int>(ConfigField::DriveRatio)].has_value());

    const auto blown = readEngineEditorView(exampleEngine("supercharged_inline4.json"));
    EXPECT_TRUE(blown.values[static_cast<int>(ConfigField::DriveRatio)].has_value());
    EXPECT_FALSE(blown.values[static_cast<int>(ConfigField::WastegateSpring)].has_value());

    EngineConfig oddType = exampleEngine("turbo_inline4_ecu.json");
    // A number where a string belongs: the view must answer with "?" and not throw, so the rest of
    // the editor can still be shown.
    oddType.createNestedKey("forced_induction.type", nlohmann::json(3));
    EXPECT_EQ(readEngineEditorView(oddType).forcedInductionType, "?");

    // Without its key the ignition row shows the definition's default.
    EngineConfig noTiming = exampleEngine("honda_k20a.json");
    noTiming.remove("combustion.ignition_timing_btdc");
    // Index 3 is the ignition timing row, written as a number, so it too depends on the order of
    // ConfigField.
    EXPECT_DOUBLE_EQ(*readEngineEditorView(noTiming).values[3], 20.0);
}

TEST(EngineConfigPanel, RendersEveryKindOfEngineAndEveryState) {
    struct Case {
        const char* name;
        EngineConfig engine;
        bool running;
        bool valid;
        std::string lastError;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    std::vector<Case> cases;
    // An empty configuration is a state of its own: the panel says so and leaves out the sections,
    // yet still draws the run button.
    cases.push_back({"no engine", EngineConfig{}, false, true, "", {"No engine configuration loaded.", "RUN SIMULATION"}, {"Geometry"}});
    cases.push_back({"naturally aspirated", exampleEngine("honda_k20a.json"), false, true, "",
                     {"Naturally aspirated", "Bore (mm)", "Redline (RPM)", "RUN SIMULATION"}, {"Wastegate"}});
    cases.push_back({"turbo", exampleEngine("turbo_inline4_ecu.json"), true, true, "",
                     {"Type: turbo", "Wastegate spring (psi)", "Intercooler effectiveness", "SIMULATION RUNNING..."},
                     {"Drive ratio", "Naturally aspirated"}});
    cases.push_back({"supercharged", exampleEngine("supercharged_inline4.json"), false, false, "",
                     {"Drive ratio", "Bypass target (psi)"}, {"Wastegate"}});
    // The error holds printf conversions on purpose. It must appear letter for letter; used as a
    // format string, it would read arguments that do not exist.
    cases.push_back({"diesel", exampleEngine("na_diesel_inline4.json"), false, true, "%s%n refused",
                     {"Fuel: diesel", "Rejected: %s%n refused"}, {}});
    // Not const, because the host's panel takes an engine it may change.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessImGui gui;
        HostedPanel host(c.engine);
        host.panel.simulationRunning = c.running;
        host.panel.configValid = c.valid;
        host.panel.lastError = c.lastError;
        gui.frame([&] { host.draw(); });
        const std::string text = velmok::test::renderedText(gui, [&] { host.draw(); });
        for (const auto& expected : c.shown) EXPECT_NE(text.find(expected), std::string::npos) << expected;
        for (const auto& absent : c.notShown) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
        EXPECT_TRUE(host.panel.renderError().empty());
    }
}

TEST(EngineConfigPanel, UnreadableDefinitionShowsTheReasonInsteadOfEndingTheProgram) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    engine.remove("geometry.stroke_mm");
    HeadlessImGui gui;
    HostedPanel host(engine);
    // The missing stroke must be dealt with inside render(). An exception leaving it would skip
    // the host's End() and leave ImGui's window stack unbalanced.
    EXPECT_NO_THROW(gui.frame([&] { host.draw(); }));
    std::string text;
    EXPECT_NO_THROW(text = velmok::test::renderedText(gui, [&] { host.draw(); }));
    EXPECT_NE(host.panel.renderError().find("geometry.stroke_mm"), std::string::npos)
        << host.panel.renderError();
    EXPECT_NE(text.find("This engine cannot be shown"), std::string::npos) << text;
}

TEST(EngineConfigPanel, RunButtonCallsBackOnlyWhenValidAndIdle) {
    struct Case {
        bool running;
        bool valid;
        int runs;
    };
    // Running and invalid each block the run button on their own, so each is tried with the other
    // condition in order.
    for (const Case c : {Case{false, true, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "running " << c.running << ", valid " << c.valid);
        EngineConfig engine = exampleEngine("turbo_inline4_ecu.json");
        HeadlessImGui gui;
        HostedPanel host(engine);
        host.panel.simulationRunning = c.running;
        host.panel.configValid = c.valid;
        HeadlessClicker clicker(gui, [&] { host.draw(); });
        // The button centres come from the last drawn frame, so frames must run before the first
        // click.
        clicker.frames(2);
        clicker.click(host.runButtonCentre());
        EXPECT_EQ(host.runs, c.runs);
        clicker.click(host.saveAsButtonCentre());
        // Expected in every case: saving under another name stays possible while a simulation runs
        // and while the configuration is invalid.
        EXPECT_EQ(host.saveAs, 1);
    }
}

TEST(EngineConfigPanel, TypingWritesNothingUntilTheFieldIsLeft) {
    EngineConfig engine = exampleEngine("honda_k20a.json");
    HeadlessImGui gui;
    HostedPanel host(engine);
    ImGuiID boreId = 0;
    HeadlessClicker clicker(gui, [&] {
        host.draw();
        // A second Begin() with the same name in one frame adds to the same window, so GetID
        // starts from the same ID stack as the panel. The pushed field number and the label must
        // match what the panel uses for the row; otherwise the search below never finds the field.
        ImGui::Begin(kWindow);
        ImGui::PushID(static_cast<int>(ConfigField::Bore));
        boreId = ImGui::GetID("Bore (mm)");
        ImGui::PopID();
        ImGui::End();
    });
    clicker.frames(2);

    // Find the bore field by hovering down its column.
    ImVec2 field(-1.0f, -1.0f);
    // Steps of 4 px are finer than a row is high, so the field cannot be stepped over. The loop
    // stops at the first hit, when field.y is no longer negative.
    for (float y = 0.0f; y < 890.0f && field.y < 0.0f; y += 4.0f) {
        gui.setMouse(ImVec2(60.0f, y), false);
        clicker.frames(1);
        if (GImGui->HoveredId == boreId) field = ImVec2(60.0f, y);
    }
    ASSERT_GE(field.y, 0.0f) << "bore field not found";

    clicker.click(field);
    for (const char c : std::string("120")) {
        // One character per frame, so a panel that wrote on each keystroke would have its chance
        // to do so.
        ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        clicker.frames(1);
    }
    // The engine must still hold its old bore. Had each keystroke been committed, "1" and "12"
    // would have been refused as below 50 mm before 120 was complete.
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.bore_mm"), 86.0);
    EXPECT_EQ(host.changes, 0);

    clicker.click(ImVec2(590.0f, 880.0f));  // somewhere empty: editing ends
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.bore_mm"), 120.0);
    // pi/4 * 120^2 * 86 * 4 mm^3 = 3 890 548 mm^3: 3.891 L.
    EXPECT_DOUBLE_EQ(engine.get<double>("geometry.displacement_L"), 3.891);
    // The whole entry counts as one change, made when the field lost focus.
    EXPECT_EQ(host.changes, 1);
}

// With applied parts the simulation takes the compression ratio from them,
// so that is the figure the editor must show, marked as the parts', and not
// offered for typing: the entered key would change nothing.
TEST(EngineConfigPanel, CompressionRatioFromThePartsIsTheOneShown) {
    EngineConfig engine = exampleEngine("honda_k20a.json");  // geometry.compression_ratio 11.5
    const std::string p = "geometry.compression_ratio_from_parts.";
    engine.createNestedKey(p + "bore_mm", 86.0);
    engine.createNestedKey(p + "stroke_mm", 86.0);
    engine.createNestedKey(p + "head_chamber_cc", 50.0);
    engine.createNestedKey(p + "piston_dish_dome_cc", -7.0);
    engine.createNestedKey(p + "gasket_thickness_mm", 1.0);
    engine.createNestedKey(p + "gasket_bore_mm", 87.0);
    engine.createNestedKey(p + "deck_height_mm", 0.2);
    engine.remove("geometry.compression_ratio");  // not needed beside the parts
    // Swept 499.56 cc over 1.16 (deck) + 50 - 7 + 5.94 (gasket) = 50.10 cc: 10.97:1.
    const double swept = 0.7853981633974483 * 8.6 * 8.6 * 8.6;
    // The gasket is counted with its own 87 mm bore, and the piston figure of -7 cc makes the
    // clearance smaller.
    const double clearance = 0.7853981633974483 * (8.6 * 8.6 * 0.02 + 8.7 * 8.7 * 0.1) + 50.0 - 7.0;
    // (499.56 + 50.10) / 50.10 = 10.97, far enough from the file's 11.5 that showing the wrong
    // source would be noticed.
    const double expected = (swept + clearance) / clearance;

    const EngineEditorView view = readEngineEditorView(engine);
    EXPECT_TRUE(view.compressionRatioFromParts);
    ASSERT_TRUE(view.values[static_cast<std::size_t>(ConfigField::CompressionRatio)]);
    EXPECT_NEAR(*view.values[static_cast<std::size_t>(ConfigField::CompressionRatio)], expected, 1e-9);

    HostedPanel host(engine);
    HeadlessImGui gui;
    gui.frame([&] { host.draw(); });
    const std::string text = velmok::test::renderedText(gui, [&] { host.draw(); });
    EXPECT_TRUE(host.panel.renderError().empty()) << host.panel.renderError();
    EXPECT_NE(text.find("10.97"), std::string::npos) << text;
    EXPECT_NE(text.find("From the applied parts"), std::string::npos) << text;

    // Parts that give no ratio say why, in place of a number.
    engine.createNestedKey(p + "deck_height_mm", -1.0);
    const EngineEditorView broken = readEngineEditorView(engine);
    EXPECT_FALSE(broken.values[static_cast<std::size_t>(ConfigField::CompressionRatio)]);
    EXPECT_NE(broken.compressionRatioProblem.find("deck height"), std::string::npos) << broken.compressionRatioProblem;
    // The same host is drawn again without being told of the change, so the drawn message shows
    // that the panel reads the parts anew.
    const std::string brokenText = velmok::test::renderedText(gui, [&] { host.draw(); });
    EXPECT_NE(brokenText.find("The applied parts give no compression ratio"), std::string::npos) << brokenText;
}

}  // namespace
