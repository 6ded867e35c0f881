/*
 * Scales a main image and a halo up over time while the halo fades. Show sets the starting state,
 * ManualUpdate advances it, and Hide switches the images off. The main image's enabled flag
 * doubles as the running state: ManualUpdate does nothing while it is off. Update calls
 * ManualUpdate when autoUpdate is set; otherwise the owner has to.
 */
#include "game/ui/level_complete.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

using namespace wm;

namespace Drumo::HyperCasual {

namespace {
void SetUniformScale(Image& image, float s) {
    image.transform().SetLocalScale({s, s, s});
}
}  // namespace

void LevelComplete::Show() {
    Image* m = main.Get();
    Image* b = back.Get();
    if (m) {
        m->SetEnabled(true);
        m->color = {1, 1, 1, 1};
    }
    if (b) b->color = {1, 1, 1, 1};
    if (animationEnabled) {
        if (m) SetUniformScale(*m, 0);
        if (b) {
            SetUniformScale(*b, 0);
            b->SetEnabled(true);
        }
    } else {
        // ManualUpdate does nothing in this mode, so the end state is set here and the halo stays
        // off.
        if (b) b->SetEnabled(false);
        if (m) SetUniformScale(*m, 1);
    }
}

void LevelComplete::Hide() {
    if (Image* m = main.Get()) m->SetEnabled(false);
    if (Image* b = back.Get()) b->SetEnabled(false);
}

void LevelComplete::ManualUpdate(float deltaTime) {
    Image* m = main.Get();
    if (!m || !m->enabled() || !animationEnabled) return;
    // Share of the remaining way to cover in this step. With k = 16 and a 1/60 s frame it is about
    // 0.23, so a scale of 0 becomes 0.23.
    auto approach = [deltaTime](float k) { return 1 - std::exp(-k * deltaTime); };
    float s = m->transform().localScale().x;
    SetUniformScale(*m, s + (1 - s) * approach(mainScaleSpeed));
    if (Image* b = back.Get()) {
        float sb = b->transform().localScale().x;
        SetUniformScale(*b, sb + (backMaxScale - sb) * approach(backScaleSpeed));
        float a = b->color.a;
        b->color = {1, 1, 1, a * std::exp(-backAlphaDecaySpeed * deltaTime)};
    }
}

void LevelComplete::OnEnable() {
    // Hides on the first enable only, so enabling again does not undo Show.
    if (enabledOnce) return;
    enabledOnce = true;
    Hide();
}

void LevelComplete::Update() {
    if (autoUpdate) ManualUpdate(Time::deltaTime);
}

void LevelComplete::VisitFields(FieldVisitor& v) {
    v("autoUpdate", autoUpdate);
    v("animationEnabled", animationEnabled);
    v("mainScaleSpeed", mainScaleSpeed);
    v("backScaleSpeed", backScaleSpeed);
    v("backMaxScale", backMaxScale);
    v("backAlphaDecaySpeed", backAlphaDecaySpeed);
    v("back", back);
    v("main", main);
}

const InvokeTable* LevelComplete::GetInvokeTable() const {
    static const InvokeTable table = InvokeTable::Of<LevelComplete>(
        {{"Show", &LevelComplete::Show}, {"Hide", &LevelComplete::Hide}});
    return &table;
}

}  // namespace Drumo::HyperCasual
