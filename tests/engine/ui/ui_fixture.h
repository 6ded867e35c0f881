#pragma once
// A scene with one overlay canvas on a screen of a chosen size.

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace wm::test {

class UiScene : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        Input::Reset();
        SetScreen(540, 960);
        canvasObject = scene.CreateGameObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        raycaster = canvasObject->AddComponent<GraphicRaycaster>();
    }
    void TearDown() override {
        Screen::Reset();
        Input::Reset();
    }
    static void SetScreen(int w, int h) { Screen::SetPlatformFacts(w, h, 160, {w, h, {60, 1}}); }

    /// A child with a rectangle: anchors, pivot, size, anchored position.
    RectTransform* Rect(GameObject* parent, const char* name, Vector2 anchorMin, Vector2 anchorMax,
                        Vector2 pivot, Vector2 size, Vector2 anchored) {
        GameObject* go = scene.CreateGameObject(name, &parent->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->sizeDelta = size;
        rt->SetAnchoredPosition(anchored);
        return rt;
    }
    /// An image at a fixed place in screen pixels from the bottom-left.
    Image* Box(GameObject* parent, const char* name, float x, float y, float w, float h, Color c) {
        RectTransform* rt = Rect(parent, name, {0, 0}, {0, 0}, {0, 0}, {w, h}, {x, y});
        auto* img = rt->gameObject().AddComponent<Image>();
        img->color = c;
        return img;
    }
    /// The bottom-left and top-right world corners.
    static std::pair<Vector2, Vector2> Corners(const RectTransform& rt) {
        Vector3 c[4];
        rt.GetWorldCorners(c);
        return {Vector2(c[0]), Vector2(c[2])};
    }

    Scene scene;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
};

}  // namespace wm::test
