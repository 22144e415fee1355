/*
 * Checks the naming dialog twice over: by calling its methods directly, and by drawing it in a
 * headless ImGui and clicking its buttons. Both follow the same path: open() copies a proposal
 * into the text buffer, confirm() measures, trims and judges it, and an accepted name goes to
 * onConfirm before the dialog counts as closed. The public fields are read after each step, since
 * a refusal shows up in isOpen, confirmed and errorText together.
 */
#include "ui/panels/comparison_name_dialog.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/imgui_headless.hpp"
#include "popup_probe.hpp"

using velmok::test::HeadlessImGui;
using velmok::ui::dialogs::ComparisonNameDialog;

TEST(ComparisonNameDialog, NameRules) {
    struct Case {
        std::string typed;
        const char* error;  // nullptr: accepted
        std::string name;
    };
    // The limit sits between the first two rows: 63 characters pass and 64 are refused. Blank
    // input gets the empty-name error, while blanks inside a name survive, as in "Base map".
    const Case cases[] = {
        {std::string(63, 'a'), nullptr, std::string(63, 'a')},
        {std::string(64, 'a'), ComparisonNameDialog::kNameTooLong, ""},
        // Counted before trimming: 60 characters and 5 blanks are too long.
        {std::string(60, 'b') + "     ", ComparisonNameDialog::kNameTooLong, ""},
        {"", ComparisonNameDialog::kEmptyName, ""},
        {"    ", ComparisonNameDialog::kEmptyName, ""},
        {" \t\n\v\f\r", ComparisonNameDialog::kEmptyName, ""},
        {"  Base map  ", nullptr, "Base map"},
        {"\tcam +4\r\n", nullptr, "cam +4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ComparisonNameDialog d;
        std::vector<std::string> handed;
        d.onConfirm = [&](const std::string& n) { handed.push_back(n); };
        d.open(c.typed);
        const bool closed = d.confirm();
        if (c.error == nullptr) {
            EXPECT_TRUE(closed);
            EXPECT_TRUE(d.confirmed);
            EXPECT_FALSE(d.isOpen);
            EXPECT_TRUE(d.errorText.empty());
            EXPECT_EQ(d.name, c.name);
            EXPECT_EQ(handed, std::vector<std::string>{c.name});
        } else {
            // A refusal must leave the dialog open with its reason and must not reach the
            // callback, so a caller cannot receive a bad name.
            EXPECT_FALSE(closed);
            EXPECT_TRUE(d.isOpen);
            EXPECT_FALSE(d.confirmed);
            EXPECT_EQ(d.errorText, c.error);
            EXPECT_TRUE(handed.empty());
        }
    }
}

TEST(ComparisonNameDialog, OpeningStartsFromTheProposalCutToTheField) {
    ComparisonNameDialog d;
    // Leftovers of an earlier use are planted by hand, so the checks below fail if open() forgets
    // to reset one of them.
    d.errorText = "old";
    d.confirmed = true;
    d.name = "old";
    d.open(std::string(200, 'x'));
    EXPECT_EQ(std::string(d.nameBuffer.data()), std::string(127, 'x'));
    EXPECT_TRUE(d.isOpen);
    EXPECT_TRUE(d.openRequested);
    EXPECT_FALSE(d.confirmed);
    EXPECT_TRUE(d.name.empty());
    EXPECT_TRUE(d.errorText.empty());

    // A shorter proposal leaves no tail of the longer one behind.
    d.open("Run #2");
    EXPECT_EQ(std::string(d.nameBuffer.data()), "Run #2");
    // "Run #2" ends at index 6, so index 7 and index 126, the last one the 127 x's filled, prove
    // the rest was cleared too.
    EXPECT_EQ(d.nameBuffer[7], '\0');
    EXPECT_EQ(d.nameBuffer[126], '\0');

    // A cut never splits a character: 126 ASCII bytes then a two-byte one.
    d.open(std::string(126, 'y') + "\xC3\xA9");
    // The proposal is 128 bytes and 127 fit. Cutting there would leave the lone lead byte C3, so
    // the whole character goes and 126 bytes remain.
    EXPECT_EQ(std::string(d.nameBuffer.data()), std::string(126, 'y'));
}

TEST(ComparisonNameDialog, CancelAndAFailingCallback) {
    ComparisonNameDialog d;
    d.open("Run #1");
    d.errorText = "x";
    d.cancel();
    EXPECT_FALSE(d.isOpen);
    EXPECT_TRUE(d.errorText.empty());

    // An exception from the callback must not escape confirm(): its text becomes errorText and the
    // dialog stays open for another try.
    d.onConfirm = [](const std::string&) { throw std::runtime_error("history is full"); };
    d.open("Run #1");
    EXPECT_FALSE(d.confirm());
    EXPECT_TRUE(d.isOpen);
    EXPECT_FALSE(d.confirmed);
    EXPECT_EQ(d.errorText, "history is full");
}

TEST(ComparisonNameDialogRender, OpensOnRequestAndTheButtonsWork) {
    HeadlessImGui gui;
    ComparisonNameDialog d;
    std::vector<std::string> handed;
    d.onConfirm = [&](const std::string& n) { handed.push_back(n); };
    const auto draw = [&] { d.render(); };
    gui.frames(2, draw);
    EXPECT_FALSE(HeadlessImGui::windowShown(ComparisonNameDialog::kTitle));

    d.open("   ");
    gui.frames(2, draw);
    // Drawing consumes the request, so the popup is opened once and not again on each frame.
    EXPECT_FALSE(d.openRequested);
    EXPECT_TRUE(HeadlessImGui::windowShown(ComparisonNameDialog::kTitle));
    const ImGuiID ok = HeadlessImGui::itemId(ComparisonNameDialog::kTitle, {"OK"});
    ASSERT_TRUE(gui.click(ok, draw));
    EXPECT_EQ(d.errorText, ComparisonNameDialog::kEmptyName);
    gui.frame(draw);
    EXPECT_TRUE(HeadlessImGui::windowShown(ComparisonNameDialog::kTitle)) << "a refused name keeps the modal";

    // A name that is user text with format directives in it.
    d.open("  %s%n 100%  ");
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(ok, draw));
    EXPECT_EQ(handed, std::vector<std::string>{"%s%n 100%"});
    // The click already closed the dialog's own state; one more frame is drawn before ImGui's
    // popup stack is checked.
    gui.frame(draw);
    EXPECT_FALSE(velmok::test::popupOnStack(ComparisonNameDialog::kTitle));

    d.open("Run #3");
    gui.frames(2, draw);
    ASSERT_TRUE(gui.click(HeadlessImGui::itemId(ComparisonNameDialog::kTitle, {"Cancel"}), draw));
    EXPECT_FALSE(d.isOpen);
    gui.frame(draw);
    EXPECT_FALSE(velmok::test::popupOnStack(ComparisonNameDialog::kTitle));
    // Still the one name from the OK click: Cancel hands nothing over.
    EXPECT_EQ(handed.size(), 1u);
}
