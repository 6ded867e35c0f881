/*
 * Keeps the lists of enabled event systems and raycasters and turns pointer state into hover, drag
 * and selection events. Each frame the current EventSystem refreshes layouts, updates its enabled
 * modules, picks one as active and calls its Process. Pointer modules then fetch a record per
 * mouse button or touch, which casts the pointer through RaycastAll and stores the first hit in
 * the record. ProcessMove and ProcessDrag work from that stored hit and position, so the record
 * has to be fetched before they run. Records live in the module's map from frame to frame, which
 * is how movement, hover and drag state carry over.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"

namespace wm {

namespace {
// A function-local static is built on first use, so registering does not depend on the order in
// which globals are initialised. The list holds plain pointers; OnEnable and OnDisable must stay
// paired or a stale one remains.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> list;
    return list;
}
std::vector<BaseRaycaster*>& Raycasters() {
    static std::vector<BaseRaycaster*> list;
    return list;
}
}  // namespace

GameObject* BaseEventData::selectedObject() const {
    return eventSystem ? eventSystem->currentSelectedGameObject() : nullptr;
}

// ---- EventSystem ----

EventSystem* EventSystem::current() {
    // The list works as a stack: with A enabled and then B, B is current, and disabling B makes A
    // current again.
    return Systems().empty() ? nullptr : Systems().back();
}

void EventSystem::OnEnable() {
    Systems().push_back(this);
}

// The module is deactivated while it is still recorded as active, then dropped. The selection is
// left as it is.
void EventSystem::OnDisable() {
    if (BaseInputModule* m = module.Get()) m->DeactivateModule();
    module = nullptr;
    std::erase(Systems(), this);
}

void EventSystem::VisitFields(FieldVisitor& v) {
    v("firstSelectedGameObject", firstSelectedGameObject);
    v("pixelDragThreshold", pixelDragThreshold);
}

bool EventSystem::isFocused() const {
    return Input::hasFocus() && Application::isFocused();
}

// Deselect is sent while the old object is still the current selection, and select once the new
// one is in place, so a handler that asks for the current selection sees its own object. Choosing
// the object already selected sends nothing. Passing null deselects.
void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData* data) {
    if (selecting) return;  // a select handler that selects again would recurse
    if (selected.Get() == go) return;
    // Used when the caller has no event of its own, so handlers still receive one that leads back
    // to this system.
    BaseEventData fallback(this);
    BaseEventData& e = data ? *data : fallback;
    selecting = true;
    ExecuteEvents::Execute<IDeselectHandler>(selected.Get(), e, &IDeselectHandler::OnDeselect);
    selected = go;
    ExecuteEvents::Execute<ISelectHandler>(go, e, &ISelectHandler::OnSelect);
    selecting = false;
}

void EventSystem::Update() {
    // Only the most recently enabled system runs; the others stay idle, so one pointer is not
    // handled twice in a frame.
    if (current() != this) return;
    // Done ahead of the modules, so that what they raycast in this frame is tested against
    // refreshed rectangles.
    if (auto* ui = scene().FindSubsystem<UiSystem>()) ui->RefreshLayouts();
    // Kept from frame to frame; one event system updates at a time.
    static std::vector<BaseInputModule*> modules;
    modules.clear();
    gameObject().AppendComponents(modules);
    std::erase_if(modules, [](BaseInputModule* m) { return !m->isActiveAndEnabled(); });
    // Runs for every enabled module, active or not, so an idle one can follow input and decide in
    // ShouldActivateModule whether to take over.
    for (BaseInputModule* m : modules) m->UpdateModule();
    BaseInputModule* active = module.Get();
    // A module disabled since the last frame is missing from the filtered list, so it has to be
    // deactivated here before a successor is sought.
    if (active && !active->isActiveAndEnabled()) {
        active->DeactivateModule();
        module = active = nullptr;
    }
    bool changed = false;
    // The old module is deactivated before the new one is activated. Asking for the module that is
    // already active changes nothing and leaves `changed` false, so it goes on to Process as
    // usual.
    auto change = [&](BaseInputModule* m) {
        if (active == m) return;
        if (active) active->DeactivateModule();
        module = m;
        active = m;
        if (m) m->ActivateModule();
        changed = true;
    };
    // The first module in component order that wants to be active wins, even over one that is
    // running. With modules A and B where B is active, A takes over as soon as its
    // ShouldActivateModule returns true.
    for (BaseInputModule* m : modules)
        if (m->IsModuleSupported() && m->ShouldActivateModule()) {
            change(m);
            break;
        }
    // With nobody asking and nobody active, the first supported module serves as the fallback.
    if (!active)
        for (BaseInputModule* m : modules)
            if (m->IsModuleSupported()) {
                change(m);
                break;
            }
    // A module does not process in the frame it was activated; its first Process comes with the
    // next Update.
    if (!changed && active) active->Process();
}

void EventSystem::RaycastAll(PointerEventData& data, std::vector<RaycastResult>& results) {
    results.clear();
    // Kept from call to call (the pointer is cast every frame); a raycaster may disable one.
    static std::vector<Ref<BaseRaycaster>> casters;
    casters.assign(Raycasters().begin(), Raycasters().end());
    for (auto& r : casters)
        if (BaseRaycaster* c = r.Get(); c && c->isActiveAndEnabled()) c->Raycast(data, results);
    // True when `a` belongs in front of `b`. Priorities are compared only between different
    // raycasters, and depth only within one, since depth counts positions in that raycaster's own
    // list of graphics. Two hits from one canvas at depths 7 and 3 put 7 first; the same depths
    // from two canvases of equal priority and sorting fall through to distance and then index.
    auto before = [](const RaycastResult& a, const RaycastResult& b) {
        if (a.module != b.module) {
            int pa = a.module ? a.module->sortOrderPriority() : INT_MIN;
            int pb = b.module ? b.module->sortOrderPriority() : INT_MIN;
            if (pa != pb) return pa > pb;
            pa = a.module ? a.module->renderOrderPriority() : INT_MIN;
            pb = b.module ? b.module->renderOrderPriority() : INT_MIN;
            if (pa != pb) return pa > pb;
        }
        if (a.sortingLayer != b.sortingLayer) return a.sortingLayer > b.sortingLayer;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        if (a.depth != b.depth && a.module == b.module) return a.depth > b.depth;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.index < b.index;
    };
    // Stable, in place: a few hits, and std::stable_sort would allocate its buffer.
    for (size_t i = 1; i < results.size(); ++i)
        for (size_t k = i; k > 0 && before(results[k], results[k - 1]); --k)
            std::swap(results[k], results[k - 1]);
}

// ---- raycasters ----

void BaseRaycaster::OnEnable() {
    Raycasters().push_back(this);
}
void BaseRaycaster::OnDisable() {
    std::erase(Raycasters(), this);
}
const std::vector<BaseRaycaster*>& BaseRaycaster::All() {
    return Raycasters();
}

// The canvas's own order is the first key and the root canvas's order the second, so nested
// canvases with equal orders are then separated by their roots. Without a canvas both give INT_MIN
// and sort last.
int GraphicRaycaster::sortOrderPriority() const {
    auto* c = GetComponent<Canvas>();
    return c ? c->sortingOrder : INT_MIN;
}
int GraphicRaycaster::renderOrderPriority() const {
    auto* c = GetComponent<Canvas>();
    return c ? c->rootCanvas()->sortingOrder : INT_MIN;
}

void GraphicRaycaster::VisitFields(FieldVisitor& v) {
    v("ignoreReversedGraphics", ignoreReversedGraphics);
}

// Tests the canvas's graphics one by one and appends the hits to `out`, keeping what other
// raycasters put there. The position in the collected list serves as depth, so that order decides
// which graphic is on top.
void GraphicRaycaster::Raycast(PointerEventData& e, std::vector<RaycastResult>& out) {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->isActiveAndEnabled()) return;
    Canvas* root = canvas->rootCanvas();
    // Kept from call to call: the pointer is cast every frame.
    static std::vector<Graphic*> graphics;
    graphics.clear();
    UiSystem::CollectGraphics(*canvas, graphics);
    struct Hit {
        Graphic* g;
        int depth;
    };
    static std::vector<Hit> hits;
    hits.clear();
    for (size_t i = 0; i < graphics.size(); ++i) {
        Graphic* g = graphics[i];
        if (!g->raycastTarget) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt || !rt->ContainsScreenPoint(e.position)) continue;
        if (!CanvasGroup::BlocksRaycastsAt(g->gameObject())) continue;
        // Turns the forward axis by the graphic's rotation and looks at its z. Unrotated it is 1
        // and the graphic stays; half a turn about y gives -1 and it is skipped.
        if (ignoreReversedGraphics && (g->transform().rotation() * Vector3(0, 0, 1)).z < 0)
            continue;
        hits.push_back({g, int(i)});
    }
    // Depths are distinct list positions, so there are no ties and an unstable sort is enough.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.depth > b.depth; });
    for (const Hit& h : hits) {
        RaycastResult r;
        r.gameObject = &h.g->gameObject();
        r.module = this;
        r.distance = 0;
        // The number of hits already in the list, which makes it the last tie-breaker in
        // RaycastAll: earlier additions win.
        r.index = float(out.size());
        r.depth = h.depth;
        r.sortingLayer = 0;
        r.sortingOrder = root->sortingOrder;
        r.worldPosition = {e.position.x, e.position.y, 0};
        r.worldNormal = {0, 0, -1};
        r.screenPosition = e.position;
        out.push_back(r);
    }
}

// ---- BaseInputModule ----

RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& results) {
    for (const RaycastResult& r : results)
        if (r.gameObject) return r;
    return {};
}

namespace {
// The nearest object that is `a` or an ancestor of it and also `b` or an ancestor of it. Null when
// either is null or they share no root.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
    if (!a || !b) return nullptr;
    for (Transform* t = &a->transform(); t; t = t->parent())
        if (&b->transform() == t || b->transform().IsChildOf(t)) return &t->gameObject();
    return nullptr;
}
bool Contains(const std::vector<Ref<GameObject>>& list, GameObject* go) {
    for (auto& r : list)
        if (r.Get() == go) return true;
    return false;
}
}  // namespace

// Sends exits from the old target upwards and then enters from the new one upwards, both stopping
// below the common ancestor. If A and B are children of Panel, moving from A to B exits A and
// enters B, while Panel hears nothing. Moving from A to Panel only exits A.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
    GameObject* oldEnter = data.pointerEnter.Get();
    if (!newEnter || !oldEnter) {
        // A copy, because an exit handler may change data.hovered while this loop runs.
        std::vector<Ref<GameObject>> hovered = data.hovered;
        for (auto& h : hovered)
            ExecuteEvents::Execute<IPointerExitHandler>(h.Get(), data,
                                                        &IPointerExitHandler::OnPointerExit);
        data.hovered.clear();
        if (!newEnter) {
            data.pointerEnter = nullptr;
            return;
        }
    }
    if (oldEnter == newEnter && newEnter) return;
    GameObject* common = CommonRoot(oldEnter, newEnter);
    if (oldEnter) {
        for (Transform* t = &oldEnter->transform(); t && &t->gameObject() != common;
             t = t->parent()) {
            ExecuteEvents::Execute<IPointerExitHandler>(&t->gameObject(), data,
                                                        &IPointerExitHandler::OnPointerExit);
            std::erase_if(data.hovered,
                          [&](const Ref<GameObject>& r) { return r.Get() == &t->gameObject(); });
        }
    }
    // Set before the enter events, so their handlers already see the new target. With no old
    // target the common ancestor is null and the loop enters the whole chain up to the root.
    data.pointerEnter = newEnter;
    for (Transform* t = &newEnter->transform(); t && &t->gameObject() != common; t = t->parent()) {
        ExecuteEvents::Execute<IPointerEnterHandler>(&t->gameObject(), data,
                                                     &IPointerEnterHandler::OnPointerEnter);
        if (!Contains(data.hovered, &t->gameObject())) data.hovered.emplace_back(&t->gameObject());
    }
}

// ---- PointerInputModule ----

bool PointerInputModule::MouseState::AnyPressesThisFrame() const {
    for (auto& b : buttons)
        if (b.PressedThisFrame()) return true;
    return false;
}
bool PointerInputModule::MouseState::AnyReleasesThisFrame() const {
    for (auto& b : buttons)
        if (b.ReleasedThisFrame()) return true;
    return false;
}

// Gives the record for `id`, making one if `create` is set; otherwise `data` becomes null. The map
// owns the record, so the raw pointer is good only until the record is removed.
bool PointerInputModule::GetPointerData(int id, PointerEventData*& data, bool create) {
    auto it = records.find(id);
    if (it != records.end()) {
        data = it->second.get();
        return false;
    }
    if (!create) {
        data = nullptr;
        return false;
    }
    auto fresh = std::make_shared<PointerEventData>(eventSystem());
    fresh->pointerId = id;
    data = fresh.get();
    records.emplace(id, std::move(fresh));
    return true;
}

std::shared_ptr<PointerEventData> PointerInputModule::SharedPointerData(
    const PointerEventData* data) const {
    if (!data) return nullptr;
    auto it = records.find(data->pointerId);
    // The address is compared too, because after a removal the same id may belong to a newer
    // record.
    return it != records.end() && it->second.get() == data ? it->second : nullptr;
}

void PointerInputModule::RemovePointerData(PointerEventData* data) {
    if (!data) return;
    records.erase(data->pointerId);
}

// Both edges can fall in one frame, when a click is shorter than the frame, so that case is tested
// first; otherwise the release would be lost.
PointerInputModule::FramePressState PointerInputModule::StateForMouseButton(int b) {
    bool pressed = Input::GetMouseButtonDown(b), released = Input::GetMouseButtonUp(b);
    if (pressed && released) return FramePressState::PressedAndReleased;
    if (pressed) return FramePressState::Pressed;
    if (released) return FramePressState::Released;
    return FramePressState::NotChanged;
}

PointerEventData* PointerInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed,
                                                               bool& released) {
    PointerEventData* data = nullptr;
    bool created = GetPointerData(touch.fingerId, data, true);
    data->Reset();
    pressed = created || touch.beganThisFrame;
    released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    if (created) data->position = touch.position;
    // A new press has no movement, even if the record still holds an older position. Otherwise
    // (10, 10) followed by (14, 13) gives (4, 3).
    data->delta = pressed ? Vector2(0) : touch.position - data->position;
    data->position = touch.position;
    data->button = InputButton::Left;
    data->scrollDelta = Vector2(0);
    // A cancelled touch is over nothing, so the object last under it is not taken as the place of
    // release.
    if (touch.phase == TouchPhase::Canceled) {
        data->pointerCurrentRaycast.Clear();
    } else if (EventSystem* es = eventSystem()) {
        es->RaycastAll(*data, raycastResultCache);
        data->pointerCurrentRaycast = FindFirstRaycast(raycastResultCache);
        raycastResultCache.clear();
    }
    return data;
}

PointerInputModule::MouseState& PointerInputModule::GetMousePointerEventData(int) {
    PointerEventData* left = nullptr;
    bool created = GetPointerData(kMouseLeftId, left, true);
    left->Reset();
    Vector2 pos(Input::mousePosition());
    if (created) left->position = pos;
    left->delta = pos - left->position;
    left->position = pos;
    left->scrollDelta = Input::mouseScrollDelta();
    left->button = InputButton::Left;
    if (EventSystem* es = eventSystem()) {
        es->RaycastAll(*left, raycastResultCache);
        left->pointerCurrentRaycast = FindFirstRaycast(raycastResultCache);
        raycastResultCache.clear();
    }
    // Right and middle reuse the left record's position, movement and hit, so the mouse is cast
    // once per call, yet each button keeps its own press and drag state.
    auto copy = [&](int id, InputButton b) {
        PointerEventData* d = nullptr;
        GetPointerData(id, d, true);
        d->Reset();
        d->position = left->position;
        d->delta = left->delta;
        d->scrollDelta = left->scrollDelta;
        d->pointerCurrentRaycast = left->pointerCurrentRaycast;
        d->pointerEnter = left->pointerEnter;
        d->button = b;
        return d;
    };
    PointerEventData* right = copy(kMouseRightId, InputButton::Right);
    PointerEventData* middle = copy(kMouseMiddleId, InputButton::Middle);
    // GetButtonState indexes this array by the value of InputButton, so the order here has to
    // match that enum.
    mouseState.buttons[0] = {StateForMouseButton(0), left};
    mouseState.buttons[1] = {StateForMouseButton(1), right};
    mouseState.buttons[2] = {StateForMouseButton(2), middle};
    return mouseState;
}

bool PointerInputModule::ShouldStartDrag(Vector2 press, Vector2 current, float threshold,
                                         bool useThreshold) {
    if (!useThreshold) return true;
    Vector2 d = press - current;
    // Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 100 >= 100
    // and starts the drag; (6, 7) gives 85 and does not.
    return glm::dot(d, d) >= threshold * threshold;
}

void PointerInputModule::ProcessMove(PointerEventData& data) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
}

// Needs a drag target and movement in this frame. Once the threshold is passed, OnBeginDrag and
// the first OnDrag are sent in the same call; after that `dragging` skips the threshold, so
// returning to the start point does not stop the drag.
void PointerInputModule::ProcessDrag(PointerEventData& data) {
    if (!data.IsPointerMoving() || !data.pointerDrag) return;
    EventSystem* es = eventSystem();
    float threshold = es ? float(es->pixelDragThreshold) : 10;
    if (!data.dragging &&
        ShouldStartDrag(data.pressPosition, data.position, threshold, data.useDragThreshold)) {
        ExecuteEvents::Execute<IBeginDragHandler>(data.pointerDrag.Get(), data,
                                                  &IBeginDragHandler::OnBeginDrag);
        data.dragging = true;
    }
    if (!data.dragging) return;
    // A drag takes over from the press: the pressed object gets its up now and no click.
    if (data.pointerPress() != data.pointerDrag.Get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress(), data,
                                                  &IPointerUpHandler::OnPointerUp);
        data.eligibleForClick = false;
        data.SetPointerPress(nullptr);
        data.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.Get(), data, &IDragHandler::OnDrag);
}

void PointerInputModule::DeselectIfSelectionChanged(GameObject* over, BaseEventData& data) {
    EventSystem* es = eventSystem();
    if (!es) return;
    // Looks up the object that would handle selection for `over`, so pressing a part of the
    // selected control keeps it selected.
    GameObject* handler = ExecuteEvents::GetEventHandler<ISelectHandler>(over);
    if (handler != es->currentSelectedGameObject()) es->SetSelectedGameObject(nullptr, &data);
}

void PointerInputModule::ClearSelection() {
    std::vector<PointerEventData*> all;
    for (auto& [id, d] : records) all.push_back(d.get());
    // Exits go out before the records are erased, since the hovered objects are listed in them.
    for (PointerEventData* d : all) HandlePointerExitAndEnter(*d, nullptr);
    records.clear();
    if (EventSystem* es = eventSystem()) es->SetSelectedGameObject(nullptr);
}

}  // namespace wm
