/*
 * Moves a finger picture with the pointer and swaps between a resting and a tapping image. Awake
 * settles whether it runs at all from the "CursorSetting" asset that the demo cursor also uses.
 * After that Update handles the toggle key first, then presses and position.
 */
#include "game/ui/finger_cursor.h"

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "game/ui/cursor.h"

using namespace wm;

void FingerCursor::SetTap(bool tap) {
    if (Image* t = _tapFinger.Get()) t->gameObject().SetActive(tap);
    if (Image* c = _cursorFinger.Get()) c->gameObject().SetActive(!tap);
}

void FingerCursor::Awake() {
    // Switched off with the demo cursor: not even its key shows it then.
    auto setting = Resources::Load<Filmor::SettingData>("CursorSetting");
    // Only a setting that says disabled turns the finger off; with no setting it starts as
    // _enableOnAwake says.
    if (setting && !setting->enabled) {
        if (RectTransform* root = _fingerRoot.Get()) root->gameObject().SetActive(false);
        _enabled = false;
        SetEnabled(false);
        return;
    }
    _enabled = _enableOnAwake;
    if (RectTransform* root = _fingerRoot.Get()) root->gameObject().SetActive(_enabled);
    // Keeps the pictures, which sit right under the pointer, from catching the pointer hits meant
    // for the UI below.
    if (Image* c = _cursorFinger.Get()) c->raycastTarget = false;
    if (Image* t = _tapFinger.Get()) t->raycastTarget = false;
    SetTap(false);
}

void FingerCursor::Update() {
    if (Input::GetKeyUp(_setEnableKey)) {
        _enabled = !_enabled;
        if (RectTransform* root = _fingerRoot.Get()) root->gameObject().SetActive(_enabled);
    }
    // Comes after the key check, so the key can still bring a hidden finger back.
    if (!_enabled) return;
    if (Input::GetMouseButtonDown(0)) SetTap(true);
    if (Input::GetMouseButtonUp(0)) SetTap(false);
    if (RectTransform* root = _fingerRoot.Get()) {
        Vector3 p = Input::mousePosition();
        root->SetAnchoredPosition({p.x, p.y});
    }
}

void FingerCursor::VisitFields(FieldVisitor& v) {
    v("_fingerRoot", _fingerRoot);
    v("_cursorFinger", _cursorFinger);
    v("_tapFinger", _tapFinger);
    v("_enableOnAwake", _enableOnAwake);
    v("_setEnableKey", _setEnableKey);
}
