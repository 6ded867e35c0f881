/*
 * Feeds small input scripts to ScriptedInput and checks the events, or the error text, that come
 * back. Parse takes the text and a name to quote in messages, while Load takes a path and also has
 * to refuse what isn't a plain file of acceptable size. Both give a false result on failure and
 * put the reason in the error string, with the script's line number where a line is to blame. The
 * file tests work in a temporary folder that is removed after each test. Key names are checked
 * separately at the end.
 */
#include "engine/input/scripted_input.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/assets/json_fields.h"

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
    // A missing position is marked by NaN, which compares unequal even to itself and so has to be
    // tested with isnan.
    EXPECT_EQ(e[2].action, A::Up);
    EXPECT_TRUE(std::isnan(e[2].position.x))
        << "an up without a position stays where the pointer is";
    // The second down and up share the time 1: equal times are accepted, and the events keep the
    // order of the script.
    EXPECT_EQ(e[4].position, Vector2(30, 40));
    EXPECT_EQ(e[5].action, A::Key);
    EXPECT_EQ(e[5].key, KeyCode::Space);
    EXPECT_EQ(e[5].line, 8);
}

// Numbers are refused in two ways. Text that gives no finite value, such as nan, inf or 1e400, is
// a bad position; a finite value beyond a million either way, such as 1e39 or -1000001, is out of
// range. Cases that depend on an earlier event have two lines, and the message must name the
// second.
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
        {"at 1 focus maybe", "run.txt:1: 'focus' takes on or off"},
        {"at 1 window 800.5 600", "run.txt:1: 'window' takes a width and a height"},
        {"at 1 window 0 600", "run.txt:1: 'window' takes a width and a height"},
        {"at 1 key hyper", "run.txt:1: unknown key 'hyper'"},
        {"at 1", "run.txt:1: expected 'at <seconds> <action>'"},
        {"at nan down 1 1", "run.txt:1: bad time 'nan'"},
        {"at 1 down inf 1", "run.txt:1: 'down' has a bad position 'inf 1'"},
        {"at 1 down 1 -nan", "run.txt:1: 'down' has a bad position '1 -nan'"},
        {"at 1 down 1e400 1", "run.txt:1: 'down' has a bad position '1e400 1'"},
        {"at 1 down 1e39 0", "run.txt:1: 'down' position 1e39 0 is out of range"},
        {"at 1 move 0 -1000001", "run.txt:1: 'move' position 0 -1000001 is out of range"},
        {"at 1 down 0 0\nat 2 up 0 2e6", "run.txt:2: 'up' position 0 2e6 is out of range"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ScriptedInput::Parse(c.text, "run.txt", error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the list of actions that follows 'jump' needn't be repeated in the table.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST(ScriptParser, BoundaryPositionsAreTaken) {
    std::string error;
    auto script =
        ScriptedInput::Parse("at 0 down -1000000 1000000\nat 1 up 1e6 -1e6\n", "edge.txt", error);
    ASSERT_TRUE(script) << error;
    // The limit itself is allowed, in both signs and both notations. A million is exact in a
    // float, so plain equality works.
    EXPECT_EQ(script->events()[0].position, Vector2(-1e6f, 1e6f));
    EXPECT_EQ(script->events()[1].position, Vector2(1e6f, -1e6f));
}

// Whatever the file holds, a message quotes a short excerpt a terminal shows as text.
TEST(ScriptParser, MessagesQuoteShortPrintableExcerpts) {
    // The text is a std::string because one case holds a zero byte. Its length of 12 is given
    // explicitly, as a plain literal would end after the 'a'.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"at 1 " + std::string(200000, 'j'),
         "run.txt:1: unknown action '" + std::string(32, 'j') +
             "...' (down, move, up, key, click, scroll, touch, focus, window)"},
        {"\x1b]0;owned\x07 1 down 1 1",
         "run.txt:1: expected 'at <seconds> <action>', got '\\x1b]0;owned\\x07'"},
        {std::string("at 1 key a\0b", 12), "run.txt:1: unknown key 'a\\x00b'"},
        {"at 1 jump\xc3\xa9",
         "run.txt:1: unknown action 'jump\\xc3\\xa9' (down, move, up, key, click, scroll, touch, focus, window)"},
        {"at 1 down 1 " + std::string(100, '9') + "x",
         "run.txt:1: 'down' has a bad position '1 " + std::string(32, '9') + "...'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ScriptedInput::Parse(c.text, "run.txt", error));
        // The whole message is compared here, to catch text left over after the excerpt. Excerpts
        // stop at 32 characters plus dots, applied to each number on its own: '1 ' is kept in full
        // before the 32 nines. Control and non-ASCII bytes appear as \x and two hex digits.
        EXPECT_EQ(error, c.message);
    }
}

class ScriptFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wm_script_XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

// Only a regular file within the size limit of every loader is read: a device or a pipe could
// stream for ever, and a huge file would be held whole.
TEST_F(ScriptFile, OnlyRegularFilesWithinTheLimitAreRead) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "folder");
    ::mkfifo((dir / "pipe").c_str(), 0600);
    // The content is a valid script, and growing the file to one byte over the limit leaves its
    // size as the only reason to refuse it.
    std::ofstream(dir / "big") << "at 1 down 1 1\n";
    fs::resize_file(dir / "big", json_limits::kMaxFileBytes + 1);
    std::ofstream(dir / "ok") << "at 1 down 1 1\nat 2 up\n";
    struct Case {
        fs::path path;
        std::string message;
    } cases[] = {
        {dir / "folder", (dir / "folder").string() + ": is a folder, not a file"},
        {dir / "pipe", (dir / "pipe").string() + ": is not a regular file"},
        {"/dev/zero", "/dev/zero: is not a regular file"},
        {dir / "big", (dir / "big").string() + ": 16777217 bytes, more than the limit of 16777216"},
        {dir / "missing", (dir / "missing").string() + ": cannot open the script"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Nothing ever writes to the pipe, so a Load that opened it in blocking mode for reading
        // would hang here instead of failing.
        EXPECT_FALSE(ScriptedInput::Load(c.path.string(), error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
    std::string error;
    auto ok = ScriptedInput::Load((dir / "ok").string(), error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->events().size(), 2u);
    std::ofstream(dir / "bad") << "at 1 down 1 1\nat 2 jump\n";
    EXPECT_FALSE(ScriptedInput::Load((dir / "bad").string(), error));
    // Load passes the path on as the name in parse messages, ahead of the line number.
    EXPECT_EQ(error, (dir / "bad").string() +
                         ":2: unknown action 'jump' (down, move, up, key, click, scroll, touch, focus, window)");
}

TEST(ScriptParser, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(ScriptedInput::Load("/nonexistent/run.txt", error));
    EXPECT_EQ(error, "/nonexistent/run.txt: cannot open the script");
}

TEST(KeyNames, RoundTripAndAliases) {
    // Walks each value from 1 up to Count, so a new key placed before Count fails here until its
    // name reads back as the same key.
    for (int k = 1; k < int(KeyCode::Count); ++k)
        EXPECT_EQ(KeyFromName(KeyName(KeyCode(k))), KeyCode(k));
    // Several spellings may lead to one key, whatever single name KeyName gives for it.
    EXPECT_EQ(KeyFromName("ESC"), KeyCode::Escape);
    EXPECT_EQ(KeyFromName("enter"), KeyCode::Return);
    EXPECT_EQ(KeyFromName("Alpha7"), KeyCode::Alpha7);
    EXPECT_EQ(KeyFromName("up"), KeyCode::UpArrow);
    EXPECT_EQ(KeyFromName(""), KeyCode::None);
}

}  // namespace
}  // namespace wm
