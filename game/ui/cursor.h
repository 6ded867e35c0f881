#pragma once
// A configurable demo cursor: builds its own overlay canvas, follows the pointer with optional
// smoothing, swaps its picture on press and release (optionally delayed), fades in and out, leaves
// a growing ring where a press happened and can mark the screen centre. Settings come from the
// "CursorSetting" asset.

#include <memory>

#include "engine/assets/data_asset.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/sprite.h"

namespace Filmor {

class SettingData final : public wm::DataAsset {
public:
    /// Whether the overlays show at all: the shipped setting keeps them off for players, and
    /// recording runs switch them on (SwitchOnDemoCursors). Off, neither builds nor follows
    /// anything.
    bool enabled = true;
    std::shared_ptr<wm::Sprite> normalHand;
    std::shared_ptr<wm::Sprite> tapedHand;
    int DisplayType = 0;
    float smooth = 1;
    float scale = 1;
    float angle = 0;
    bool flip = false;
    bool centerAdjustment = false;
    wm::Vector2 center{0.5f, 0.5f};
    float fadeInSpeed = 10;
    float fadeOutSpeed = 10;
    float delayInSpeed = 0;
    float delayOutSpeed = 0;
    bool backToCenter = false;
    std::shared_ptr<wm::Sprite> tapedEffect;
    wm::Color tapedEffectColor{1, 1, 1, 1};
    float effectSpeed = 1;

    void VisitFields(wm::FieldVisitor& v) override;
};

/// Switches the overlays on for as long as the returned setting is held, whatever the shipped
/// setting says; call before the scene loads (the program's --cursor). Null without a setting.
[[nodiscard]] std::shared_ptr<SettingData> SwitchOnDemoCursors();

struct ImageExt {
    /// Keeps the colour, sets its alpha.
    static void SetAlpha(wm::Image& image, float alpha);
};

class Cursor final : public wm::Component {
public:
    void Init();
    void OnEnable() override { Init(); }
    /// Without a cursor picture (no normalHand at Init) only the centre marker is kept up to date.
    void Update() override;

    wm::Routine ChangeCursorImage(bool ontaped);
    wm::Routine CoPlayTapEffect();
    wm::Routine FadeIn();
    wm::Routine FadeOut();

    // Read by tests.
    wm::GameObject* cursorObject() const { return _cursorGameObject.Get(); }
    wm::GameObject* centerObject() const { return _centerGameObject.Get(); }
    wm::GameObject* tappedEffectObject() const { return _tappedEffectGameObject.Get(); }
    wm::Image* cursorImage() const { return _cursorImage.Get(); }
    bool initialized() const { return _initialized; }
    float alpha() const { return _alpha; }

private:
    wm::Ref<wm::GameObject> _cursorGameObject;
    wm::Ref<wm::GameObject> _centerGameObject;
    wm::Ref<wm::GameObject> _tappedEffectGameObject;
    wm::Ref<wm::Image> _cursorImage;
    std::shared_ptr<SettingData> _settingData;
    wm::Ref<wm::RectTransform> _rectTransform;
    bool _initialized = false;
    float _alpha = 0;
    bool _changing = false;
};

}  // namespace Filmor
