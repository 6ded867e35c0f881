// The start-up kit's record as stored: what reads, what is refused, and that what it writes reads
// back the same.

#include <gtest/gtest.h>

#include <string>

#include "framework/services/cpi_test_kit.h"

namespace {

using Drumo::HyperCasual::CpiTestKit;

// Level indices must be whole and fit an int: 4.0 reads as 4 and 2147483647 is the last that
// passes, while 1.5 and 2147483648 are refused. Values such as 1e300 have to be refused before any
// conversion, since converting an out-of-range double to int is undefined.
TEST(KitRecord, ReadsWholeLevelIndicesAndRefusesOthers) {
    struct Case {
        const char* text;
        bool reads;
        double totalPlayTime;
        int levelIndex;
    } cases[] = {
        {R"({"totalPlayTime": 12.5, "levelIndex": 3})", true, 12.5, 3},
        {R"({"levelIndex": -2147483648})", true, 0, -2147483648},
        {R"({"levelIndex": 2147483647, "other": [1]})", true, 0, 2147483647},
        {R"({"levelIndex": 4.0})", true, 0, 4},
        {R"({})", true, 0, 0},
        {R"({"levelIndex": 2147483648})", false, 0, 0},
        {R"({"levelIndex": 1e300})", false, 0, 0},
        {R"({"levelIndex": -1e300})", false, 0, 0},
        {R"({"levelIndex": 1.5})", false, 0, 0},
        {R"({"levelIndex": "3"})", false, 0, 0},
        {R"({"totalPlayTime": "12"})", false, 0, 0},
        {R"([1, 2])", false, 0, 0},
        {R"({"levelIndex": 3)", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto r = CpiTestKit::FromJson(c.text, error);
        ASSERT_EQ(r.has_value(), c.reads) << c.text << ": " << error;
        // A refusal must come with a reason; the expected numbers of such a case are placeholders
        // and are not compared.
        if (!r) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(r->totalPlayTime, c.totalPlayTime) << c.text;
        EXPECT_EQ(r->levelIndex, c.levelIndex) << c.text;
        // Compared with == rather than a tolerance, so writing must not lose any digits of the
        // play time.
        std::string again;
        auto back = CpiTestKit::FromJson(CpiTestKit::ToJson(*r), again);
        ASSERT_TRUE(back) << again;
        EXPECT_EQ(back->levelIndex, r->levelIndex);
        EXPECT_EQ(back->totalPlayTime, r->totalPlayTime);
    }
}

}  // namespace
