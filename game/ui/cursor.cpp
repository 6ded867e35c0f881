/*
 * Builds and drives an on-screen demo cursor from the shared "CursorSetting" asset. Init either
 * builds the canvas with its cursor and centre objects or finds them again on an object that
 * already has a canvas, and then sets _initialized, without which Update does nothing. Update
 * places the picture, decides whether it shows and starts routines for what takes longer than a
 * frame: picture swaps, fades and the tap ring. Those routines share _changing and _alpha with one
 * another, and fetch scene objects through references that they check again after a wait.
 */
#include "game/ui/cursor.h"

#include <algorithm>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"

namespace Filmor {

using namespace wm;

void SettingData::VisitFields(FieldVisitor& v) {
    v("enabled", enabled);
    v("normalHand", normalHand);
    v("tapedHand", tapedHand);
    v("DisplayType", DisplayType);
    v("smooth", smooth);
    v("scale", scale);
    v("angle", angle);
    v("flip", flip);
    v("centerAdjustment", centerAdjustment);
    v("center", center);
    v("fadeInSpeed", fadeInSpeed);
    v("fadeOutSpeed", fadeOutSpeed);
    v("delayInSpeed", delayInSpeed);
    v("delayOutSpeed", delayOutSpeed);
    v("backToCenter", backToCenter);
    v("tapedEffect", tapedEffect);
    v("tapedEffectColor", tapedEffectColor);
    v("effectSpeed", effectSpeed);
}

std::shared_ptr<SettingData> SwitchOnDemoCursors() {
    // The loaded setting stays in the resource cache while someone holds it, so the overlays
    // that load it later get this one.
    auto setting = Resources::Load<SettingData>("CursorSetting");
    // Cursor::Init and FingerCursor::Awake look at this flag only when they run, so setting it
    // later does not bring up an overlay that has already turned itself down.
    if (setting) setting->enabled = true;
    return setting;
}

void ImageExt::SetAlpha(Image& image, float alpha) {
    image.color.a = alpha;
}

// Runs at each enable, so it has to cope with a canvas that is already there. A missing or
// disabled setting returns before anything is built.
void Cursor::Init() {
    _settingData = Resources::Load<SettingData>("CursorSetting");
    if (!_settingData || !_settingData->enabled) return;
    if (GetComponent<Canvas>()) {
        if (transform().childCount() < 2) return;  // not a canvas this component built
        // The indices follow the creation order further down: the cursor object first, the centre
        // object second. Swapping the two creations would bind the wrong objects here.
        _cursorGameObject = &transform().GetChild(0)->gameObject();
        _centerGameObject = &transform().GetChild(1)->gameObject();
        _cursorImage = _cursorGameObject->GetComponent<Image>();
        _rectTransform = _cursorGameObject->GetComponent<RectTransform>();
        _initialized = true;
        return;
    }
    auto* canvas = gameObject().AddComponent<Canvas>();
    canvas->renderMode = RenderMode::ScreenSpaceOverlay;
    canvas->sortingOrder = 1000;
    gameObject().AddComponent<CanvasScaler>();

    Scene& s = scene();
    GameObject* cursor = s.CreateGameObject("Cusor", &transform());
    cursor->AddComponent<RectTransform>();
    GameObject* centre = s.CreateGameObject("CenterImage", &transform());
    centre->AddComponent<RectTransform>();
    _cursorGameObject = cursor;
    _centerGameObject = centre;
    auto* centreImage = centre->AddComponent<Image>();
    centreImage->sprite = Resources::Load<Sprite>("CenterCircle");
    centreImage->color = {1, 0, 0, 1};
    centre->transform().SetLocalScale(Vector3(0.1f));
    centre->transform().SetLocalPosition(Vector3(0));

    // Without a picture _cursorImage stays null while _initialized still becomes true, so Update
    // skips the pointer part but goes on showing or hiding the centre marker.
    if (!_settingData->normalHand) {
        Log::Error("カーソル画像が設定されていないよ！");
    } else {
        auto* image = cursor->AddComponent<Image>();
        image->sprite = _settingData->normalHand;
        image->SetNativeSize();
        _cursorImage = image;
        _rectTransform = cursor->GetComponent<RectTransform>();
    }
    _initialized = true;
}

void Cursor::Update() {
    if (!_initialized) return;
    const SettingData& s = *_settingData;
    GameObject* cursor = _cursorGameObject.Get();
    Image* image = _cursorImage.Get();
    if (cursor && image) {
        Vector3 p = Input::mousePosition();
        cursor->transform().SetLocalRotation(Quat::Euler(0, 0, s.angle));
        // Angle, pivot, scale and flip are written again each frame, so a change to the setting
        // shows at once. Flip mirrors through a negative x scale: scale 2 gives (-2, 2, 2).
        if (RectTransform* rt = _rectTransform.Get()) rt->pivot = s.center;
        cursor->transform().SetLocalScale(s.flip ? Vector3(-s.scale, s.scale, s.scale)
                                                 : Vector3(s.scale));

        const int w = Screen::width(), h = Screen::height();
        // The borders count as inside: on a screen 800 wide, x = 800 is still on and x = 801 is
        // off.
        bool off = p.x < 0 || p.y < 0 || p.x > float(w) || p.y > float(h);
        bool move = true;
        Vector3 target(p.x, p.y, 0);
        if (off) {
            // Off screen the cursor either heads for the middle or stays where it was. The halves
            // are integer divisions, so a width of 801 gives 400.
            if (s.backToCenter)
                target = {float(w / 2), float(h / 2), 0};
            else
                move = false;
        }
        if (move) {
            Vector3 c = cursor->transform().position();
            // Smooth is the share of the remaining way covered per Update. At 0.5, a target 100
            // away leaves 50, then 25, then 12.5; 1 jumps straight there and 0 never moves. The
            // clamp prevents overshooting.
            cursor->transform().SetPosition(c + (target - c) * std::clamp(s.smooth, 0.0f, 1.0f));
        }

        // The ring is started inside this test, so it too needs tapedHand to be set. The release
        // below has no such condition, because putting normalHand back is harmless when nothing
        // was swapped.
        if (Input::GetMouseButtonDown(0) && s.tapedHand) {
            StartRoutine(ChangeCursorImage(true));
            if (s.tapedEffect) StartRoutine(CoPlayTapEffect());
        }
        if (Input::GetMouseButtonUp(0)) StartRoutine(ChangeCursorImage(false));

        // 0 shows the cursor constantly, 1 while the primary button is held and 3 while C is held.
        // 2 and 4 fade it in on press and out on release, of the button and of C respectively.
        // Other values leave the active state as it is.
        switch (s.DisplayType) {
            case 0:
                cursor->SetActive(true);
                break;
            case 1:
                cursor->SetActive(Input::GetMouseButton(0));
                break;
            case 2:
            case 4: {
                bool keyDriven = s.DisplayType == 4;
                bool down =
                    keyDriven ? Input::GetKeyDown(KeyCode::C) : Input::GetMouseButtonDown(0);
                bool up = keyDriven ? Input::GetKeyUp(KeyCode::C) : Input::GetMouseButtonUp(0);
                if (down) {
                    cursor->SetActive(true);
                    // This touches only the image. The fade routines keep their own level in
                    // _alpha and write it over this value at their first step.
                    ImageExt::SetAlpha(*image, -0.1f);
                    StartRoutine(FadeIn());
                }
                if (up) {
                    ImageExt::SetAlpha(*image, 1.1f);
                    StartRoutine(FadeOut());
                }
                break;
            }
            case 3:
                cursor->SetActive(Input::GetKey(KeyCode::C));
                break;
            default:
                break;
        }
        // Modes without fades get full alpha each frame, so a level left by an earlier fade does
        // not stick after DisplayType changes.
        if (s.DisplayType != 2 && s.DisplayType != 4) ImageExt::SetAlpha(*image, 1);
    }
    if (GameObject* centre = _centerGameObject.Get()) centre->SetActive(s.centerAdjustment);
}

// Swaps the picture after the configured delay. _changing is true while a press is still waiting,
// and a release seen in that time waits delayInSpeed too, so it cannot overtake the press. With
// delayInSpeed 0.2 and delayOutSpeed 0, a press at 0 s and a release at 0.05 s swap at about 0.2 s
// and 0.25 s.
Routine Cursor::ChangeCursorImage(bool ontaped) {
    const SettingData& s = *_settingData;
    if (ontaped) {
        if (s.delayInSpeed != 0) {
            _changing = true;
            co_await WaitForSeconds(s.delayInSpeed);
            _changing = false;
        }
        // Looked up after the wait, since the image may have gone in the meantime.
        if (Image* image = _cursorImage.Get()) image->sprite = s.tapedHand;
    } else {
        if (_changing) co_await WaitForSeconds(s.delayInSpeed);
        if (s.delayOutSpeed != 0) co_await WaitForSeconds(s.delayOutSpeed);
        if (Image* image = _cursorImage.Get()) image->sprite = s.normalHand;
    }
}

// Raises _alpha from wherever the last fade left it and ends once a value above 1 has been
// written. At speed 10 and a frame time of 0.016 s a step adds 0.16, so going from 0 takes seven
// steps and ends at 1.12.
Routine Cursor::FadeIn() {
    for (;;) {
        _alpha += Time::deltaTime * _settingData->fadeInSpeed;
        if (Image* image = _cursorImage.Get()) ImageExt::SetAlpha(*image, _alpha);
        if (_alpha > 1) co_return;
        co_await WaitForSeconds(0.01f);
    }
}

// The counterpart of FadeIn on the same _alpha: it ends after writing a value below 0, and the
// next FadeIn starts from there.
Routine Cursor::FadeOut() {
    for (;;) {
        _alpha -= Time::deltaTime * _settingData->fadeOutSpeed;
        if (Image* image = _cursorImage.Get()) ImageExt::SetAlpha(*image, _alpha);
        if (_alpha < 0) co_return;
        co_await WaitForSeconds(0.01f);
    }
}

Routine Cursor::CoPlayTapEffect() {
    const SettingData& s = *_settingData;
    GameObject* cursor = _cursorGameObject.Get();
    if (!cursor) co_return;
    GameObject* ring = _tappedEffectGameObject.Get();
    if (!ring) {
        ring = scene().CreateGameObject("TappedEffect", &cursor->transform());
        ring->AddComponent<RectTransform>();
        ring->AddComponent<Image>()->sprite = s.tapedEffect;
        _tappedEffectGameObject = ring;
    } else if (Image* image = ring->GetComponent<Image>()) {
        image->sprite = s.tapedEffect;
        image->color = s.tapedEffectColor;
        image->SetNativeSize();
    }
    // Hanging the ring on the cursor at local zero puts it exactly under the pointer picture. This
    // also brings back a reused ring, which its last run left under this component.
    ring->transform().SetParent(&cursor->transform(), false);
    ring->transform().SetLocalPosition(Vector3(0));
    ring->transform().SetLocalScale(Vector3(0));
    ring->SetActive(true);
    co_await WaitForEndOfFrame();
    ring = _tappedEffectGameObject.Get();
    if (!ring) co_return;
    // Stays where the press happened while the cursor moves on. The scale is zero here, so only
    // the position needs keeping.
    Vector3 at = ring->transform().position();
    ring->transform().SetParent(&transform(), false);
    // The world position was read before the change of parent and is written back after it,
    // because the same local position would mean another place under the new parent.
    ring->transform().SetPosition(at);
    ring->transform().SetLocalRotation(Quaternion(1, 0, 0, 0));
    // Each step adds a tenth of effectSpeed, so at 1 the ring grows from 0 to 2 in about twenty
    // steps. effectSpeed must be above zero for the loop to reach its end.
    while (ring && ring->transform().localScale().x < 2) {
        ring->transform().SetLocalScale(ring->transform().localScale() +
                                        Vector3(s.effectSpeed * 0.1f));
        co_await WaitForSeconds(0.01f);
        ring = _tappedEffectGameObject.Get();
    }
    // Hidden rather than destroyed, so the next tap finds it and reuses it.
    if (ring) ring->SetActive(false);
}

}  // namespace Filmor
