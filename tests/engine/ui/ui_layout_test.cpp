// Layout, scaling, canvas groups and raycasts of the UI, headless.

#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

namespace wm::test {
namespace {

using RectLayout = UiScene;

// A rectangle spans its anchors' share of the parent plus its size, and its pivot sits at the
// anchored offset from the anchor point. For the top-right case the high x is 540 - 10 = 530 and
// the low x is 530 - 100 = 430. Where the anchors are apart, the size is added to the stretch: 540
// - 20 = 520 wide, so x runs from 10 to 530.
TEST_F(RectLayout, AnchorsPivotAndSizePlaceTheRectangle) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, size, anchored;
        Vector2 low, high;  // expected corners, screen pixels from the bottom-left
    } cases[] = {
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20}, {110, 70}},
        {"top-right corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {100, 100},
         {-10, -10},
         {430, 850},
         {530, 950}},
        {"centre",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {100, 100},
         {0, 0},
         {220, 430},
         {320, 530}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-20, -20},
         {0, 0},
         {10, 10},
         {530, 950}},
        {"stretched across the top",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, 80},
         {0, 0},
         {0, 880},
         {540, 960}},
    };
    // The rectangles pile up under the canvas from case to case. Each is placed against the canvas
    // alone, so the earlier siblings do not shift the later ones.
    for (const Case& c : cases) {
        RectTransform* rt =
            Rect(canvasObject, c.what, c.anchorMin, c.anchorMax, c.pivot, c.size, c.anchored);
        auto [low, high] = Corners(*rt);
        EXPECT_NEAR(low.x, c.low.x, 1e-3) << c.what;
        EXPECT_NEAR(low.y, c.low.y, 1e-3) << c.what;
        EXPECT_NEAR(high.x, c.high.x, 1e-3) << c.what;
        EXPECT_NEAR(high.y, c.high.y, 1e-3) << c.what;
        EXPECT_NEAR(rt->anchoredPosition().x, c.anchored.x, 1e-3) << c.what;
    }
}

TEST_F(RectLayout, ChildrenFollowTheirParentAndAScreenResize) {
    RectTransform* panel =
        Rect(canvasObject, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* badge =
        Rect(&panel->gameObject(), "Badge", {1, 1}, {1, 1}, {1, 1}, {40, 40}, {-5, -5});
    // Moving the transform moves the anchored position with it.
    badge->transform().SetLocalPosition(badge->transform().localPosition() + Vector3(-10, 0, 0));
    // The anchored x was -5 and the local move adds -10, while y keeps its -5.
    EXPECT_EQ(badge->anchoredPosition(), Vector2(-15, -5));

    SetScreen(1080, 1920);
    // No frame runs in this test, so the layout has to be refreshed by hand before the corners are
    // read at the new size.
    canvas->RefreshLayout();
    auto [low, high] = Corners(*badge);
    EXPECT_NEAR(high.x, 1080 - 15, 1e-3) << "still 15 from the right edge";
    EXPECT_NEAR(high.y, 1920 - 5, 1e-3);
    // The badge keeps its 40 units of width: the right edge is 15 in from the side, so the left
    // one is 15 + 40 = 55 in.
    EXPECT_NEAR(low.x, 1080 - 55, 1e-3);
    auto [plow, phigh] = Corners(*panel);
    EXPECT_EQ(phigh, Vector2(1080, 1920)) << "a stretched rectangle takes the new size";
}

// The match value blends the logarithms of the width and height ratios, not the ratios themselves.
// At 2160 x 1920 the ratios are 2 and 1, and a match of 0.5 gives 2^0.5 = 1.414, where a linear
// blend would give 1.5.
TEST_F(RectLayout, ScalerScalesTheCanvasInLogSpace) {
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {
        {540, 960, 0, 0.5f},             // portrait, half the reference
        {1920, 1080, 1, 0.5625f},        // landscape by height: 1080 / 1920
        {1920, 1080, 0, 1.7777778f},     // landscape by width: 1920 / 1080
        {2160, 1920, 0.5f, 1.4142135f},  // width twice, height same: 2^0.5
    };
    for (const Case& c : cases) {
        SetScreen(c.w, c.h);
        scaler->matchWidthOrHeight = c.match;
        canvas->RefreshLayout();
        EXPECT_NEAR(canvas->scaleFactor, c.scale, 1e-5)
            << c.w << "x" << c.h << " match " << c.match;
        // The canvas measures itself in units, so units times scale must give back the pixels: 540
        // pixels at 0.5 are 1080 units.
        EXPECT_NEAR(canvas->size().x * c.scale, float(c.w), 1e-2);
    }
    // A full-screen child still covers the screen in pixels.
    RectTransform* full = Rect(canvasObject, "Full", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The screen is still the last case's 2160 x 1920 at scale 1.414. World corners come out in
    // pixels, so the expected values are the screen's own size, not the canvas's smaller size in
    // units.
    auto [low, high] = Corners(*full);
    EXPECT_NEAR(low.x, 0, 1e-2);
    EXPECT_NEAR(high.x, 2160, 1e-2);
    EXPECT_NEAR(high.y, 1920, 1e-2);
}

// By the short side: 1080 units across a portrait screen and down a landscape one, at any shape;
// a block fitted into the room between two edge-anchored pieces shrinks on a short screen, never
// grows, and is fitted again when the screen changes.
TEST_F(RectLayout, ShortSideScalerAndABlockFittedIntoTheRoomLeft) {
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    scaler->screenMatchMode = ScreenMatchMode::ShortSide;
    // If this value did count, the height would decide, and 1000 x 600 would scale by 600 / 1920
    // instead of the expected 600 / 1080.
    scaler->matchWidthOrHeight = 1;  // not used by this mode
    // The room is as wide as the canvas and 640 units shorter, with its centre raised by 100. That
    // leaves 420 units free below it and 220 above.
    RectTransform* room =
        Rect(canvasObject, "Room", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -640}, {0, 100});
    RectTransform* block = Rect(&room->gameObject(), "Block", {0.5f, 0.5f}, {0.5f, 0.5f},
                                {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The block's scale is the smallest of 1, room width / 580 and room height / 780. At 1000 x
    // 600 the room is 1800 x 440 units, so the height decides: 440 / 780, about 0.56. At 768 x
    // 1024 the 800 units of height just hold the 780 and the scale stays 1.
    block->gameObject().AddComponent<FitInParent>()->size = {580, 780};
    struct Case {
        int w, h;
        float scale, blockScale;
    } cases[] = {
        {540, 960, 0.5f, 1},                       // 1080 x 1920 units: room 1280 tall
        {450, 975, 450 / 1080.0f, 1},              // 9:19.5
        {1080, 2520, 1, 1},                        // 9:21
        {768, 1024, 768 / 1080.0f, 1},             // 3:4: 1080 x 1440 units, room 800
        {1000, 600, 600 / 1080.0f, 440 / 780.0f},  // landscape: 1800 x 1080, room 440
        {2400, 1080, 1, 440 / 780.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SetScreen(c.w, c.h);
        canvas->RefreshLayout();
        EXPECT_NEAR(canvas->scaleFactor, c.scale, 1e-5);
        EXPECT_NEAR(std::min(canvas->size().x, canvas->size().y), 1080, 1e-2);
        // The local scale holds only the fitting; the canvas's own scale is checked separately
        // above.
        EXPECT_NEAR(block->transform().localScale().x, c.blockScale, 1e-5);
        // The block's centre sits in the room's, 100 units above the screen's centre.
        Vector2 centre(block->transform().position());
        EXPECT_NEAR(centre.x, c.w / 2.0f, 1e-2);
        // The offset of 100 is in canvas units and so shrinks with the canvas: at 1000 x 600 it is
        // about 55.6 pixels.
        EXPECT_NEAR(centre.y, c.h / 2.0f + 100 * c.scale, 1e-2);
    }
}

using CanvasGroups = UiScene;

// Alphas multiply up the chain of parents, 0.5 * 0.5 = 0.25, until a group that ignores its
// parents ends the walk.
TEST_F(CanvasGroups, AlphaInteractionAndHitsAreInherited) {
    GameObject* outer =
        &Rect(canvasObject, "Outer", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->gameObject();
    auto* g1 = outer->AddComponent<CanvasGroup>();
    g1->alpha = 0.5f;
    Image* img = Box(outer, "Img", 0, 0, 10, 10, {1, 1, 1, 1});
    auto* g2 = img->gameObject().AddComponent<CanvasGroup>();
    g2->alpha = 0.5f;
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(img->gameObject()), 0.25f);
    g2->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(img->gameObject()), 0.5f);
    g2->ignoreParentGroups = false;
    // With the inner group out of the count, the 0.5 now comes from the outer one.
    g2->SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(img->gameObject()), 0.5f)
        << "a disabled group counts for nothing";
    // The inner group is still disabled, so both answers below are inherited from the outer
    // object.
    g1->interactable = false;
    EXPECT_FALSE(CanvasGroup::InteractableAt(img->gameObject()));
    g1->blocksRaycasts = false;
    EXPECT_FALSE(CanvasGroup::BlocksRaycastsAt(img->gameObject()));
}

using GraphicHits = UiScene;

// Later siblings lie on top, so Front is expected before Back. Label is above both at (70, 70),
// yet it never appears because it is not a raycast target.
TEST_F(GraphicHits, TopmostTargetFirstAndOnlyTargetsThatTakeHits) {
    GameObject* es = scene.CreateGameObject("EventSystem");
    auto* system = es->AddComponent<EventSystem>();
    Image* back = Box(canvasObject, "Back", 0, 0, 200, 200, {1, 1, 1, 1});
    Image* front = Box(canvasObject, "Front", 50, 50, 100, 100, {1, 1, 1, 1});
    Image* label = Box(canvasObject, "Label", 60, 60, 20, 20, {1, 1, 1, 1});
    label->raycastTarget = false;
    PointerEventData e(system);
    std::vector<RaycastResult> hits;
    struct Case {
        Vector2 at;
        std::vector<Image*> expected;
    } cases[] = {
        {{70, 70}, {front, back}},
        {{10, 10}, {back}},
        {{150, 150}, {front, back}},  // on the far edge: inside
        {{300, 300}, {}},
    };
    for (const Case& c : cases) {
        e.position = c.at;
        // The same list serves every case, so each call must replace the hits of the one before.
        system->RaycastAll(e, hits);
        // A size mismatch has to end the test here, since the loop indexes the expected list by
        // the number of hits.
        ASSERT_EQ(hits.size(), c.expected.size()) << c.at.x;
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i].gameObject.Get(), &c.expected[i]->gameObject())
                << c.at.x << " #" << i;
    }
    // The group sits on Front alone, so its sibling Back still takes the hit at the same point.
    auto* group = front->gameObject().AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    e.position = {70, 70};
    system->RaycastAll(e, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].gameObject.Get(), &back->gameObject());
    canvas->SetEnabled(false);
    system->RaycastAll(e, hits);
    EXPECT_TRUE(hits.empty()) << "a disabled canvas takes no hits";
}

// A malformed sequence yields U+FFFD and decoding goes on at the next byte, so the 'x' after a bad
// byte survives and the three-byte surrogate gives three replacements. In the valid two-byte case
// the lead gives 3 and the next byte 0x29: 3 * 64 + 0x29 = 0xE9.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE3\x83\xAC", {0x30EC}},  // レ
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC3", {0xFFFD}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},  // overlong
        {"\xFFx", {0xFFFD, 'x'}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.codes);
}

}  // namespace
}  // namespace wm::test
