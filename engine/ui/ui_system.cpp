/*
 * Draws the UI once per frame from a list of canvases that Add and Remove maintain. OnRender picks
 * and sorts the root canvases, refreshes the layout of each, walks its objects for graphics and
 * lets those append triangles to one shared batch, which is drawn at the end. The lists and the
 * batch are members that are cleared and refilled, so their contents hold only until the next
 * pass.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/display.h"
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

namespace wm {

void UiSystem::Add(Canvas* c) {
    if (std::find(canvases.begin(), canvases.end(), c) == canvases.end()) canvases.push_back(c);
}

void UiSystem::Remove(Canvas* c) {
    std::erase(canvases, c);
}

UiSystem::UiSystem(Scene&) : batch(std::make_unique<OverlayBatch>()) {}
// Defined here because OverlayBatch is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
UiSystem::~UiSystem() = default;

std::vector<Canvas*> UiSystem::RootCanvases() const {
    std::vector<Canvas*> roots;
    GetRootCanvases(roots);
    return roots;
}

void UiSystem::GetRootCanvases(std::vector<Canvas*>& roots) const {
    roots.clear();
    for (Canvas* c : canvases)
        if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
    // Stable, in place: std::stable_sort would allocate its buffer.
    for (size_t i = 1; i < roots.size(); ++i)
        for (size_t k = i; k > 0 && roots[k]->sortingOrder < roots[k - 1]->sortingOrder; --k)
            std::swap(roots[k], roots[k - 1]);
}

void UiSystem::RefreshLayouts() {
    GetRootCanvases(layoutRoots);
    for (Canvas* c : layoutRoots) c->RefreshLayout();
}

namespace {
// Parents come before children and siblings go in child order, so later entries are drawn over
// earlier ones. An inactive object or a disabled canvas cuts off its whole subtree.
void Collect(GameObject& go, std::vector<Graphic*>& out) {
    if (!go.activeInHierarchy()) return;
    if (auto* c = go.GetComponent<Canvas>(); c && !c->enabled()) return;
    // Only the tail appended for this object is filtered; earlier entries have already passed.
    size_t own = out.size();
    go.AppendComponents(out);
    out.erase(
        std::remove_if(out.begin() + long(own), out.end(),
                       [](Graphic* g) { return !g->isActiveAndEnabled() || !g->rectTransform(); }),
        out.end());
    Transform& t = go.transform();
    for (int i = 0; i < t.childCount(); ++i) Collect(t.GetChild(i)->gameObject(), out);
}
}  // namespace

void UiSystem::CollectGraphics(Canvas& root, std::vector<Graphic*>& out) {
    Collect(root.gameObject(), out);
}

void UiSystem::OnRender() {
    lastDrawn = 0;
    Display* display = Display::Current();
    if (!display || canvases.empty()) return;
    std::vector<Canvas*>& roots = drawnRoots;
    GetRootCanvases(roots);
    if (roots.empty()) return;
    // Drawn pixels per screen pixel: the image's size in the window over the screen size.
    ImageRect fit = FitImage(Screen::width(), Screen::height(), display->windowWidth(),
                             display->windowHeight());
    float drawScale = float(fit.width) / float(std::max(1, Screen::width()));
    OverlayBatch& batch = *this->batch;
    batch.Clear();
    for (Canvas* c : roots) {
        c->RefreshLayout();
        graphics.clear();
        CollectGraphics(*c, graphics);
        for (Graphic* g : graphics) {
            float alpha = CanvasGroup::AlphaOf(g->gameObject());
            if (alpha <= 0) continue;
            // With a 1920-wide screen shown 960 wide, drawScale is 0.5, so a graphic at world
            // scale 2 gets 1 pixel per unit.
            float ppu = drawScale * g->transform().lossyScale().x;
            g->Populate(batch, alpha, ppu);
            ++lastDrawn;
        }
    }
    DrawOverlay(batch);
}

}  // namespace wm
