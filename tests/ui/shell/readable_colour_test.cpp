#include "ui/shell/readable_colour.hpp"

#include <gtest/gtest.h>

namespace {

using velmok::ui::contrastRatio;
using velmok::ui::readableColour;
using velmok::ui::readableOn;

const ImVec4 kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const ImVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool same(const ImVec4& a, const ImVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

TEST(ReadableColour, ContrastMatchesReferenceRatios) {
    const struct {
        ImVec4 a, b;
        float expected;
    } cases[] = {
        {kBlack, kWhite, 21.0f},
        {kWhite, kWhite, 1.0f},
        // #777777 on white: the grey usually quoted as just missing 4.5.
        {ImVec4(0x77 / 255.0f, 0x77 / 255.0f, 0x77 / 255.0f, 1.0f), kWhite, 4.48f},
        // Pure red on white.
        {ImVec4(1.0f, 0.0f, 0.0f, 1.0f), kWhite, 4.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(contrastRatio(c.a, c.b), c.expected, 0.01f);
        EXPECT_NEAR(contrastRatio(c.b, c.a), c.expected, 0.01f);
    }
}

TEST(ReadableColour, MovesOnlyAsFarAsNeededAndTowardsTheFarExtreme) {
    const ImVec4 yellow(1.0f, 1.0f, 0.0f, 1.0f);
    const ImVec4 light(0.92f, 0.92f, 0.93f, 1.0f);
    const ImVec4 dark(0.14f, 0.14f, 0.16f, 1.0f);

    // Already readable: unchanged.
    EXPECT_TRUE(same(readableOn(yellow, {dark}), yellow));

    // Yellow on a light panel darkens, keeps its hue (no blue) and stops near the floor.
    const ImVec4 onLight = readableOn(yellow, {light});
    EXPECT_GE(contrastRatio(onLight, light), 4.5f);
    EXPECT_LT(contrastRatio(onLight, light), 4.8f);
    EXPECT_LT(onLight.x, 1.0f);
    EXPECT_FLOAT_EQ(onLight.x, onLight.y);
    EXPECT_FLOAT_EQ(onLight.z, 0.0f);

    // A dark grey on a dark panel lightens.
    const ImVec4 grey(0.25f, 0.25f, 0.25f, 1.0f);
    const ImVec4 onDark = readableOn(grey, {dark});
    EXPECT_GE(contrastRatio(onDark, dark), 4.5f);
    EXPECT_GT(onDark.x, grey.x);

    // Must read on both backgrounds at once.
    const ImVec4 both = readableOn(yellow, {light, kWhite});
    EXPECT_GE(contrastRatio(both, light), 4.5f);
    EXPECT_GE(contrastRatio(both, kWhite), 4.5f);

    // On a mid grey neither extreme reaches 7: the better one is the answer.
    const ImVec4 mid(0.47f, 0.47f, 0.47f, 1.0f);
    const ImVec4 best = readableOn(yellow, {mid}, 7.0f);
    EXPECT_TRUE(same(best, kBlack) || same(best, kWhite));
    EXPECT_GE(contrastRatio(best, mid), contrastRatio(same(best, kBlack) ? kWhite : kBlack, mid));

    // The preferred colour wins when it reads; otherwise the fallback is fitted.
    const ImVec4 accent(0.15f, 0.35f, 0.75f, 1.0f);
    EXPECT_TRUE(same(readableColour(yellow, accent, {dark}), yellow));
    EXPECT_TRUE(same(readableColour(yellow, accent, {light}), accent));
}
