/*
 * Both classes run on timers: a stone's start schedules its own removal, while the spawner's start
 * schedules a creation call that schedules itself again after each stone.
 */
#include "game/objects/stone.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

using namespace wm;

void Stone::Start() {
    Invoke("Die", float(deathTime));
}

void Stone::Die() {
    wm::Destroy(&gameObject());
}

void Stone::VisitFields(FieldVisitor& v) {
    v("deathTime", deathTime);
}

const InvokeTable* Stone::GetInvokeTable() const {
    // The key must equal the string given to Invoke, because the delayed call is looked up by that
    // name.
    static const InvokeTable table = InvokeTable::Of<Stone>({{"Die", &Stone::Die}});
    return &table;
}

void StonesManager::Start() {
    Invoke("CreateStone", 0);
}

void StonesManager::CreateStone() {
    const Vector3 at = transform().position() + Vector3(float(Random::Range(-3, 3)), 0, 0);
    Instantiate(stone, &transform(), at, Quaternion(1, 0, 0, 0));
    // `interval` is read afresh here, so a changed value counts from the next stone.
    Invoke("CreateStone", float(interval));
}

void StonesManager::VisitFields(FieldVisitor& v) {
    v("stone", stone);
    v("interval", interval);
}

const InvokeTable* StonesManager::GetInvokeTable() const {
    static const InvokeTable table =
        InvokeTable::Of<StonesManager>({{"CreateStone", &StonesManager::CreateStone}});
    return &table;
}
