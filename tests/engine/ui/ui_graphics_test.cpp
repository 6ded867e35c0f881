// What images and texts hand to the overlay, headless; sprite files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/overlay.h"
#include "ui_fixture.h"

namespace wm::test {
namespace {

// Starts inverted, low at 1e9 and high at -1e9, so the first Add sets both corners to that point.
// With no point added, low stays above high, so callers check that there are vertices first.
struct Bounds {
    Vector2 low{1e9f}, high{-1e9f};
    void Add(Vector2 p) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
};

/// The distinct x (or y) edges of the quads in a batch.
std::vector<float> Edges(const OverlayBatch& b, int axis) {
    // Holds one entry per distinct edge. The cells of a sliced image share edges, so the same
    // coordinate turns up in many vertices.
    std::vector<float> out;
    for (const OverlayVertex& v : b.vertices) {
        float e = axis == 0 ? v.position.x : v.position.y;
        // Values closer than 1e-3 count as the same edge, and the first one seen is kept.
        if (std::find_if(out.begin(), out.end(),
                         [&](float o) { return std::fabs(o - e) < 1e-3f; }) == out.end())
            out.push_back(e);
    }
    // Vertices come in the order they were emitted, so the edges are sorted to compare with a list
    // written in ascending order.
    std::sort(out.begin(), out.end());
    return out;
}

using ImageGeometry = UiScene;

// Nine-slice geometry at a size with room for the borders and at a width with too little. Only the
// axis that is too short shrinks: at 20 wide, 16 + 16 = 32 is scaled by 20 / 32 to 10 + 10, while
// the height of 100 keeps its borders of 8. The two inner x edges then meet at 10, which leaves
// three distinct edges instead of four.
TEST_F(ImageGeometry, SlicedKeepsBordersAndShrinksThemWhenTooSmall) {
    auto texture = std::make_shared<Texture>();
    texture->width = texture->height = 48;
    texture->pixels.assign(48 * 48 * 4, 255);
    auto sprite = Sprite::Create(texture);
    // The 16s apply along x and the 8s along y. An image 200 wide has inner edges at 16 and 200 -
    // 16 = 184, and one 100 high at 8 and 100 - 8 = 92.
    sprite->border = {16, 8, 16, 8};
    struct Case {
        Vector2 size;
        std::vector<float> xs, ys;
    } cases[] = {
        {{200, 100}, {0, 16, 184, 200}, {0, 8, 92, 100}},
        {{20, 100}, {0, 10, 20}, {0, 8, 92, 100}},  // borders 16 + 16 shrink to 10 + 10
    };
    for (const Case& c : cases) {
        Image* img = Box(canvasObject, "Sliced", 0, 0, c.size.x, c.size.y, {1, 1, 1, 1});
        img->sprite = sprite;
        img->type = ImageType::Sliced;
        OverlayBatch batch;
        img->Populate(batch, 1, 1);
        // Vectors compare exactly, without a tolerance, so the expected edges have to be values
        // that float holds exactly.
        EXPECT_EQ(Edges(batch, 0), c.xs) << c.size.x;
        EXPECT_EQ(Edges(batch, 1), c.ys) << c.size.x;
        EXPECT_EQ(batch.draws.size(), 1u) << "one texture, one draw";
        img->fillCenter = false;
        OverlayBatch hollow;
        img->Populate(hollow, 1, 1);
        // The narrow one has no centre column to leave out.
        size_t centre = c.xs.size() == 4 ? 6 : 0;
        // A quad is two triangles, so leaving out the centre cell saves 6 vertices. In the narrow
        // case the centre has no width and gives no quad even when it is filled, so both batches
        // are the same size.
        EXPECT_EQ(hollow.vertices.size(), batch.vertices.size() - centre) << c.size.x;
        scene.Destroy(&img->gameObject());
        scene.Frame(0.02f);
    }
}

// A sprite that covers part of its texture: u runs from 16 / 64 = 0.25 to (16 + 32) / 64 = 0.75,
// and v from 8 / 32 = 0.25 to (8 + 16) / 32 = 0.75.
TEST_F(ImageGeometry, SpriteRectangleGivesTheTextureCoordinatesAndNativeSize) {
    auto texture = std::make_shared<Texture>();
    texture->width = 64;
    texture->height = 32;
    texture->pixels.assign(64 * 32 * 4, 255);
    auto sprite = Sprite::Create(texture);
    sprite->rect = {16, 8, 32, 16};
    Image* img = Box(canvasObject, "Part", 5, 5, 1, 1, {1, 1, 1, 0.5f});
    img->sprite = sprite;
    // Replaces the 1 x 1 size given to Box with the size of the sprite's rectangle. The pivot is
    // the bottom-left corner, so that corner stays at (5, 5) and the other moves to (5 + 32, 5 +
    // 16) = (37, 21).
    img->SetNativeSize();
    EXPECT_EQ(img->rectTransform()->sizeDelta, Vector2(32, 16));
    OverlayBatch batch;
    // The second argument is the group alpha: 0.5 times the colour's own 0.5 gives the 0.25
    // expected of each vertex.
    img->Populate(batch, 0.5f, 1);
    // One quad as two triangles. ASSERT stops here on an empty batch, which would leave the bounds
    // inverted.
    ASSERT_EQ(batch.vertices.size(), 6u);
    Bounds uv, at;
    for (auto& v : batch.vertices) {
        uv.Add(v.uv);
        at.Add(v.position);
        EXPECT_FLOAT_EQ(v.color.a, 0.25f) << "colour alpha times group alpha";
    }
    EXPECT_EQ(uv.low, Vector2(0.25f, 0.25f));
    EXPECT_EQ(uv.high, Vector2(0.75f, 0.75f));
    EXPECT_EQ(at.low, Vector2(5, 5));
    EXPECT_EQ(at.high, Vector2(37, 21));
}

// Adds registered asset types and a resource root to the canvas scene. SetUp runs before each
// test, so the Register functions are called repeatedly in one process and have to bear that.
class TextGeometry : public UiScene {
protected:
    void SetUp() override {
        UiScene::SetUp();
        RegisterAssetTypes();
        RegisterRenderTypes();
        RegisterUiTypes();
        Resources::SetRoot(WM_TEST_ASSET_DIR);
    }
    // The resource root is static and would outlast the fixture, so it is set again here, before
    // the base class tears down its part.
    void TearDown() override {
        Resources::SetRoot("");
        UiScene::TearDown();
    }
};

// The rectangle spans x 100 to 400 and y 100 to 300, so its centre is (250, 200). The corner cases
// only estimate the text's extent, 56 as half its width and 15 as half its height, hence their
// tolerance of 60; the flush checks below are the tight ones.
TEST_F(TextGeometry, AlignmentPlacesTheLinesInTheRectangle) {
    RectTransform* rt = Rect(canvasObject, "Text", {0, 0}, {0, 0}, {0, 0}, {300, 200}, {100, 100});
    auto* text = rt->gameObject().AddComponent<Text>();
    text->text = "Level 12";
    text->fontSize = 30;
    struct Case {
        TextAnchor align;
        float cx, cy;  // expected centre of the glyphs, within a few pixels
        float tolerance;
    } cases[] = {
        {TextAnchor::MiddleCenter, 250, 200, 4},
        {TextAnchor::LowerRight, 400 - 56, 100 + 15, 60},
        {TextAnchor::UpperLeft, 100 + 56, 300 - 15, 60},
    };
    for (const Case& c : cases) {
        // The same Text serves all cases, so Populate has to take up a changed alignment on its
        // next call.
        text->alignment = c.align;
        OverlayBatch batch;
        text->Populate(batch, 1, 1);
        ASSERT_FALSE(batch.empty());
        Bounds b;
        for (auto& v : batch.vertices) b.Add(v.position);
        EXPECT_GE(b.low.x, 100 - 1e-3);
        EXPECT_LE(b.high.x, 400 + 1e-3);
        EXPECT_GE(b.low.y, 100 - 1e-3);
        EXPECT_LE(b.high.y, 300 + 1e-3);
        Vector2 centre = (b.low + b.high) / 2.0f;
        EXPECT_NEAR(centre.x, c.cx, c.tolerance) << int(c.align);
        EXPECT_NEAR(centre.y, c.cy, c.tolerance) << int(c.align);
        if (c.align == TextAnchor::LowerRight) {
            EXPECT_NEAR(b.high.x, 400, 3) << "flush right";
        }
        if (c.align == TextAnchor::UpperLeft) {
            EXPECT_NEAR(b.low.x, 100, 4) << "flush left";
        }
    }
}

// Counts lines from the glyph positions rather than asking the text for them, so it checks what is
// really handed to the overlay.
TEST_F(TextGeometry, WrapsAtSpacesInsideTheWidthAndKeepsNewlines) {
    RectTransform* rt = Rect(canvasObject, "Text", {0, 0}, {0, 0}, {0, 0}, {120, 300}, {0, 0});
    auto* text = rt->gameObject().AddComponent<Text>();
    text->fontSize = 20;
    auto lines = [&](const std::string& s, HorizontalWrapMode mode) {
        text->text = s;
        text->horizontalOverflow = mode;
        OverlayBatch batch;
        text->Populate(batch, 1, 1);
        // Glyph tops of one line lie within a few pixels; lines are a line height apart.
        std::vector<float> tops;
        // Each glyph is a quad of 6 vertices, and the vertex at offset 2 is read as its top
        // corner.
        for (size_t i = 0; i < batch.vertices.size(); i += 6)
            tops.push_back(batch.vertices[i + 2].position.y);
        std::sort(tops.begin(), tops.end());
        size_t n = tops.empty() ? 0 : 1;
        // Once sorted, a step of more than 10, half the font size, begins a new line. Smaller
        // steps are letters of different height on one line. The comparison adds 0 or 1.
        for (size_t i = 1; i < tops.size(); ++i) n += tops[i] - tops[i - 1] > 10;
        return n;
    };
    EXPECT_EQ(lines("abc", HorizontalWrapMode::Wrap), 1u);
    EXPECT_EQ(lines("one two three four", HorizontalWrapMode::Wrap), 2u);
    EXPECT_EQ(lines("one two three four", HorizontalWrapMode::Overflow), 1u);
    EXPECT_EQ(lines("a\nb\nc", HorizontalWrapMode::Overflow), 3u);
    // Measures the text left by the last call of lines, the three single letters.
    EXPECT_GT(text->preferredWidth(), 0);
}

// Asks for 'W' at 99 sizes, 120 to 512 in steps of 4, so that the atlas fills up on the way. Every
// request must still get a place, and the atlas may not grow past 2048 to provide it.
TEST_F(TextGeometry, FullAtlasStartsOverInsteadOfDroppingGlyphs) {
    auto font = Resources::Load<Font>("Fonts/DejaVuSans");
    ASSERT_TRUE(font);
    // About a hundred big glyphs do not fit 2048 x 2048 together.
    for (int size = 120; size <= 512; size += 4) {
        const Font::Glyph& g = font->GetGlyph('W', size);
        ASSERT_TRUE(g.inAtlas) << size;
        EXPECT_GT(g.size.x, size * 0.5f);
        EXPECT_LE(font->atlas()->height, 2048);
    }
    // Size 120 was the first one in, so its place was lost when the atlas started over and the
    // glyph has to be made anew.
    EXPECT_TRUE(font->GetGlyph('W', 120).inAtlas) << "made again after the start over";
}

// Gives each test its own temporary asset directory, so sprite files can be written without
// touching the real assets.
class SpriteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAssetTypes();
        RegisterRenderTypes();
        RegisterUiTypes();
        char pattern[] = "/tmp/wm_sprites_XXXXXX";
        // mkdtemp writes the unique name over the X characters, so pattern has to be a writable
        // array and not a pointer to a literal.
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root / "UI");
        std::filesystem::copy_file(std::filesystem::path(WM_TEST_ASSET_DIR) / "UI/Button.png",
                                   root / "UI/Atlas.png");
        Resources::SetRoot(root.string());
    }
    void TearDown() override {
        Resources::SetRoot("");
        std::filesystem::remove_all(root);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the caller loads it.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root / "UI" / name) << text;
    }
    std::filesystem::path root;
};

TEST_F(SpriteFiles, LoadWithRectangleAndRefuseBadOnesNamingTheKey) {
    Write(
        "Part.sprite.json",
        R"({"texture": "UI/Atlas", "rect": [8, 8, 16, 24], "pivot": [0, 1], "border": [2, 3, 4, 5]})");
    auto part = Resources::Load<Sprite>("UI/Part");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->rect.size(), Vector2(16, 24));
    EXPECT_EQ(part->pivot, Vector2(0, 1));
    EXPECT_EQ(part->border, Vector4(2, 3, 4, 5));
    // An image with no sprite file beside it loads as a sprite covering the whole picture, 48 x 48
    // here.
    auto whole = Resources::Load<Sprite>("UI/Atlas");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rect.size(), Vector2(48, 48));

    // Each message starts with the path of the offending key. The rectangle at 40 with size 16
    // would reach 56, past the image's 48.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"texture": "UI/None"})", "/texture: "},
        {R"({"texture": "UI/Atlas", "rect": [40, 40, 16, 16]})", "/rect: lies outside the image"},
        {R"({"texture": "UI/Atlas", "rect": [0, 0, -1, 4]})",
         "/rect: expected [x, y, width, height]"},
        {R"({"texture": "UI/Atlas", "colour": 1})", "/colour: unknown key"},
        {R"({"rect": [0, 0, 1, 1]})", "/texture: missing"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each case gets a file and key of its own, Bad0 to Bad4, so none can meet the result of
        // another.
        std::string name = "Bad" + std::to_string(i++);
        Write(name + ".sprite.json", c.text);
        std::string error;
        EXPECT_FALSE(Resources::TryLoad(typeid(Sprite), "UI/" + name, error)) << c.text;
        // Searches for a part of the error, so whatever directory precedes the file name does not
        // matter.
        EXPECT_NE(error.find(name + ".sprite.json: " + c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace wm::test
