// The game's scene drawn offscreen at the smallest portrait phone size, read back: over the
// course and the sky, the HUD's level number sits centred below the top edge where its layout
// puts it. The frame is saved as game_540x960.png in the working folder for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/display.h"
#include "engine/render/screenshot.h"
#include "tests/game/flow/game_scene_fixture.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}

namespace flow_test {
namespace {

using namespace wm;

// The level text's colour in the HUD template (#1F2A44).
bool IsInk(const unsigned char* p) {
    auto near = [](unsigned char v, float want) { return std::fabs(v / 255.0f - want) < 0.06f; };
    return near(p[0], 0.122f) && near(p[1], 0.165f) && near(p[2], 0.267f);
}

TEST_F(GameScene, TheLevelNumberIsDrawnOverTheLevelWhereTheHudPutsIt) {
    DisplayOptions options;
    options.offscreen = true;
    options.width = 540;
    options.height = 960;
    std::string error;
    std::unique_ptr<Display> display = Display::Open(options, error);
    if (!display) GTEST_SKIP() << "no GL context here: " << error;
    StoreGroups(6);
    PlayerPrefs::SetInt("levelIndex", 6);
    ASSERT_TRUE(LoadScene());
    Frames(20);
    ASSERT_TRUE(CurrentLevel());

    int w = 0, h = 0;
    std::vector<unsigned char> rgba = Screenshot::Capture(w, h);
    ASSERT_EQ(w, 540);
    ASSERT_EQ(h, 960);
    EXPECT_TRUE(Screenshot::Save("game_540x960.png", error)) << error;

    // 1080 canvas units across. The text's box: 900 x 150 units, its top 170 units below the
    // screen's top; the reset button takes the first 190 units of the rows beside it.
    const float s = float(w) / 1080;
    int x0 = w, x1 = -1, y0 = h, y1 = -1, count = 0;
    // Rows from the top to 80 units below the box: the course below may hold dark pixels too.
    for (int y = 0; y < int(400 * s); ++y)
        for (int x = int(200 * s); x < w; ++x)
            if (IsInk(&rgba[(size_t(y) * size_t(w) + size_t(x)) * 4])) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
                ++count;
            }
    ASSERT_GT(count, int(1500 * s * s)) << "the words 'Level 7'";
    EXPECT_GE(float(y0), 170 * s);
    EXPECT_LE(float(y1), 320 * s);
    EXPECT_NEAR(float(x0 + x1) / 2, float(w) / 2, 0.03f * float(w)) << "centred";
    EXPECT_GE(x1 - x0, int(250 * s)) << "the whole line, not one glyph";
}

}  // namespace
}  // namespace flow_test
