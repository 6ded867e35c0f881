#include "game/player/player.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/vcam/virtual_camera.h"
#include "framework/input/full_screen_input_handler.h"
#include "game/flow/level.h"

using namespace wm;

void Player::init(Level* lv, Drumo::FullScreenInputHandler* ih,
                  const std::vector<Ref<GameObject>>& cams, Transform* goal) {
    level = lv;
    inputHandler = ih;
    vCams = cams;
    goalTrans = goal;
    if (GameObject* t = target.Get()) t->transform().SetPosition(transform().position());
}

void Player::SetCameraParameter() {
    Transform* t = target.Get() ? &target->transform() : &transform();
    for (const Ref<GameObject>& cam : vCams) {
        if (!cam.Get()) continue;
        if (auto* v = cam->GetComponent<VirtualCamera>()) {
            v->follow = t;
            v->lookAt = t;
        }
    }
}

void Player::SetSkin(int index, bool) {
    if (index >= 0 && index < static_cast<int>(skinList.size()) && skinList[index].Get())
        skinList[index]->SetActive(true);
}

void Player::Update() {
    Level* lv = level.Get();
    if (!lv) return;
    if (Input::GetKeyDown(KeyCode::Return)) lv->Complete();
    if (Input::GetKeyDown(KeyCode::Backspace)) {
        drowned = true;
        lv->Death();
    }
}

const char* Player::LifeStateName() const {
    return drowned ? "Drowned" : "Alive";
}

void Player::VisitFields(FieldVisitor& v) {
    v("target", target);
    v("skinList", skinList);
    v("jumpForce", jumpForce);
}
