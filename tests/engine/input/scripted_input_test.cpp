#include "engine/input/scripted_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wm {
namespace {

TEST(ScriptParser, ReadsEveryActionWithCommentsAndBlankLines) {
    std::string error;
    auto script = ScriptedInput::Parse(R"(# a drag and a key
at 0.5 down 270 480

at 0.6   move 260.5 700   # half pixels are fine
at 0.9 up
at 1 down 10 20
at 1.0 up 30 40
at 2 key Space
)",
                                       "drag.txt", error);
    ASSERT_TRUE(script) << error;
    using A = ScriptEvent::Action;
    const auto& e = script->events();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].action, A::Down);
    EXPECT_DOUBLE_EQ(e[0].time, 0.5);
    EXPECT_EQ(e[0].position, Vector2(270, 480));
    EXPECT_EQ(e[0].line, 2);
    EXPECT_EQ(e[1].action, A::Move);
    EXPECT_EQ(e[1].position, Vector2(260.5f, 700));
    EXPECT_EQ(e[2].action, A::Up);
    EXPECT_TRUE(std::isnan(e[2].position.x))
        << "an up without a position stays where the pointer is";
    EXPECT_EQ(e[4].position, Vector2(30, 40));
    EXPECT_EQ(e[5].action, A::Key);
    EXPECT_EQ(e[5].key, KeyCode::Space);
    EXPECT_EQ(e[5].line, 8);
}

TEST(ScriptParser, RejectsBadLinesNamingThem) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"at 1 jump 3 4", "run.txt:1: unknown action 'jump'"},
        {"# ok\nwhen 1 down 3 4", "run.txt:2: expected 'at <seconds> <action>', got 'when'"},
        {"at soon down 3 4", "run.txt:1: bad time 'soon'"},
        {"at -1 down 3 4", "run.txt:1: bad time '-1'"},
        {"at 1 down 3", "run.txt:1: 'down' takes two numbers: x y"},
        {"at 1 move 3 four", "run.txt:1: 'move' has a bad position"},
        {"at 1 down 3 4\nat 0.5 up", "run.txt:2: time 0.5 is before the previous line's 1"},
        {"at 1 up", "run.txt:1: 'up' without a 'down' before it"},
        {"at 1 down 1 1\nat 2 down 2 2", "run.txt:2: 'down' while the pointer is already down"},
        {"at 1 key", "run.txt:1: 'key' takes one key name"},
        {"at 1 key hyper", "run.txt:1: unknown key 'hyper'"},
        {"at 1", "run.txt:1: expected 'at <seconds> <action>'"},
        {"at nan down 1 1", "run.txt:1: bad time 'nan'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ScriptedInput::Parse(c.text, "run.txt", error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST(ScriptParser, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(ScriptedInput::Load("/nonexistent/run.txt", error));
    EXPECT_EQ(error, "/nonexistent/run.txt: cannot open the script");
}

TEST(KeyNames, RoundTripAndAliases) {
    for (int k = 1; k < int(KeyCode::Count); ++k)
        EXPECT_EQ(KeyFromName(KeyName(KeyCode(k))), KeyCode(k));
    EXPECT_EQ(KeyFromName("ESC"), KeyCode::Escape);
    EXPECT_EQ(KeyFromName("enter"), KeyCode::Return);
    EXPECT_EQ(KeyFromName("Alpha7"), KeyCode::Alpha7);
    EXPECT_EQ(KeyFromName("up"), KeyCode::UpArrow);
    EXPECT_EQ(KeyFromName(""), KeyCode::None);
}

}  // namespace
}  // namespace wm
