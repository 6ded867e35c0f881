#pragma once
// Small builders for the developer overlays (debug menu, frame-time view): plain rectangles,
// texts and buttons made in code, so their templates carry no layout.

#include <functional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace Drumo::HyperCasual::devui {

inline wm::RectTransform* Rect(wm::GameObject& go, wm::Vector2 anchorMin, wm::Vector2 anchorMax,
                               wm::Vector2 pivot, wm::Vector2 size, wm::Vector2 anchored) {
    auto* rt = go.GetComponent<wm::RectTransform>();
    if (!rt) rt = go.AddComponent<wm::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(anchored);
    return rt;
}

inline wm::GameObject* Child(wm::GameObject& parent, const char* name, wm::Vector2 anchorMin,
                             wm::Vector2 anchorMax, wm::Vector2 pivot, wm::Vector2 size,
                             wm::Vector2 anchored) {
    wm::GameObject* go = parent.scene().CreateGameObject(name, &parent.transform());
    Rect(*go, anchorMin, anchorMax, pivot, size, anchored);
    return go;
}

inline wm::Text* AddText(wm::GameObject& go, const std::string& text, int size,
                         wm::TextAnchor align, wm::Color color = {1, 1, 1, 1}) {
    auto* t = go.AddComponent<wm::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

/// A grey button of `size` with a centred label, its top-left corner `fromTop` below the top of
/// the parent, horizontally centred.
inline wm::Button* AddButton(wm::GameObject& parent, const char* name, const std::string& label,
                             wm::Vector2 size, float fromTop, std::function<void()> onClick,
                             wm::Text** labelOut = nullptr) {
    wm::GameObject* go = Child(parent, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, size, {0, -fromTop});
    auto* image = go->AddComponent<wm::Image>();
    image->color = {0.25f, 0.27f, 0.32f, 1};
    auto* button = go->AddComponent<wm::Button>();
    button->targetGraphic = image;
    button->onClick.AddListener(std::move(onClick));
    wm::GameObject* text = Child(*go, "Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    wm::Text* t = AddText(*text, label, 32, wm::TextAnchor::MiddleCenter);
    if (labelOut) *labelOut = t;
    return button;
}

}  // namespace Drumo::HyperCasual::devui
