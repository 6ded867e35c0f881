/*
 * Turns touch and mouse state into pointer events on UI objects. Process updates the selected
 * object, then handles touches, and turns to the mouse only when there are none. Both paths share
 * Press and Release: Press stores the pressed object, click count and drag candidate in the
 * pointer's event data, and Release reads and clears them. The event last pressed or released
 * stays in inputPointerEvent, so that UpdateModule can end its drag when focus is lost.
 */
#include "framework/input/multi_pointer_input_module.h"

#include <limits>

#include "engine/core/time.h"
#include "engine/input/input.h"

namespace Drumo::HyperCasual {

using namespace wm;

bool MultiPointerInputModule::ShouldIgnoreEventsOnNoFocus() {
    // An override, when set, replaces the real platform; of all platforms just the three desktop
    // players ignore input without focus.
    RuntimePlatform p = platformOverride ? *platformOverride : Application::platform();
    return p == RuntimePlatform::OSXPlayer || p == RuntimePlatform::WindowsPlayer ||
           p == RuntimePlatform::LinuxPlayer;
}

bool MultiPointerInputModule::LacksFocus() const {
    EventSystem* es = eventSystem();
    // With no event system this reports false, so the module carries on as if focused.
    return es && !es->isFocused() && ShouldIgnoreEventsOnNoFocus();
}

void MultiPointerInputModule::UpdateModule() {
    if (LacksFocus()) {
        // A drag cut short by focus loss is released over the object last hit, so its handlers
        // still get pointer-up and end-drag. A press that never became a drag is dropped without
        // events.
        if (inputPointerEvent && inputPointerEvent->pointerDrag && inputPointerEvent->dragging)
            ReleaseMouse(*inputPointerEvent,
                         inputPointerEvent->pointerCurrentRaycast.gameObject.Get());
        // Must follow the release, because ReleaseMouse stores the event again.
        inputPointerEvent = nullptr;
        return;
    }
    lastMousePosition = mousePosition;
    mousePosition = Vector2(Input::mousePosition());
}

bool MultiPointerInputModule::IsModuleSupported() {
    return Input::mousePresent || Input::touchSupported;
}

bool MultiPointerInputModule::ShouldActivateModule() {
    if (!PointerInputModule::ShouldActivateModule()) return false;
    Vector2 d = mousePosition - lastMousePosition;
    // Any mouse movement between the last two updates is enough, as are a touch or a left press.
    return glm::dot(d, d) > 0 || Input::touchCount() > 0 || Input::GetMouseButtonDown(0);
}

void MultiPointerInputModule::ActivateModule() {
    if (LacksFocus()) return;
    PointerInputModule::ActivateModule();
    // Equal positions make the movement zero, so travel from before the activation is not counted.
    mousePosition = lastMousePosition = Vector2(Input::mousePosition());
    EventSystem* es = eventSystem();
    if (!es) return;
    GameObject* toSelect = es->currentSelectedGameObject();
    // An existing selection survives activation; the configured first object is just the fallback.
    if (!toSelect) toSelect = es->firstSelectedGameObject.Get();
    BaseEventData data(es);
    es->SetSelectedGameObject(toSelect, &data);
}

void MultiPointerInputModule::DeactivateModule() {
    PointerInputModule::DeactivateModule();
    ClearSelection();
}

void MultiPointerInputModule::Process() {
    if (LacksFocus()) return;
    SendUpdateEventToSelectedObject();
    if (!ProcessTouchEvents() && Input::mousePresent) ProcessMouseEvent(0);
}

void MultiPointerInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* es = eventSystem();
    GameObject* selected = es ? es->currentSelectedGameObject() : nullptr;
    if (!selected) return;
    BaseEventData data(es);
    ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, data,
                                                   &IUpdateSelectedHandler::OnUpdateSelected);
}

bool MultiPointerInputModule::ProcessTouchEvents() {
    const int n = Input::touchCount();
    for (int i = 0; i < n; ++i) {
        Touch touch = Input::GetTouch(i);
        if (touch.type == TouchType::Indirect) continue;
        bool pressed = false, released = false;
        PointerEventData* data = GetTouchPointerEventData(touch, pressed, released);
        auto keep = SharedPointerData(data);  // a handler may clear the records
        ProcessTouchPress(*data, pressed, released);
        // A lifted touch gets no move or drag, since Release has already sent its exit and ended
        // its drag; its record is removed instead.
        if (!released) {
            ProcessMove(*data);
            ProcessDrag(*data);
        } else {
            RemovePointerData(data);
        }
    }
    // Indirect touches count here although the loop skips them, so one of them alone still holds
    // back the mouse.
    return n > 0;
}

void MultiPointerInputModule::Press(PointerEventData& data, GameObject* over, bool touch) {
    data.eligibleForClick = true;
    data.delta = Vector2(0);
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // Runs before the pointer-down handlers, so a selection they make is not undone by this press.
    DeselectIfSelectionChanged(over, data);
    // A finger has no hover before it lands, so the enter events are sent here; for the mouse
    // ProcessMove takes care of hovering.
    if (touch && data.pointerEnter.Get() != over) {
        HandlePointerExitAndEnter(data, over);
        data.pointerEnter = over;
    }
    GameObject* pressedObject = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        over, data, &IPointerDownHandler::OnPointerDown);
    // An object that handles clicks but not pointer-down still becomes the pressed object;
    // otherwise Release could not match it and send the click.
    if (!pressedObject) pressedObject = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    double now = Time::unscaledTimeAsDouble;
    if (pressedObject && pressedObject == data.lastPress.Get()) {
        double diff = now - data.clickTime;
        // Three quick presses on one object count 1, 2, 3; a pause of kDoubleClickTime or longer,
        // or another object, starts again at 1. Unscaled time keeps this independent of the game's
        // time scale.
        data.clickCount = diff < kDoubleClickTime ? data.clickCount + 1 : 1;
    } else {
        data.clickCount = 1;
    }
    data.SetPointerPress(pressedObject);
    data.rawPointerPress = over;
    data.clickTime = now;
    // This is merely a candidate: dragging stays false here, and until it is set Release sends
    // neither drop nor end-drag.
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (GameObject* drag = data.pointerDrag.Get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

// Handlers run in a fixed order: pointer-up, then click or drop, then end-drag. The press fields
// are cleared before end-drag, while pointerDrag and dragging last until after it.
void MultiPointerInputModule::Release(PointerEventData& data, GameObject* over, bool touch) {
    ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress(), data,
                                              &IPointerUpHandler::OnPointerUp);
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    bool dragged = data.pointerDrag && data.dragging;
    // The click needs the handler under the release point to be the pressed object: pressing
    // button A and letting go over button B clicks neither. A drop is sent just when no click was
    // and a drag was under way.
    if (data.pointerPress() && data.pointerPress() == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(data.pointerPress(), data,
                                                     &IPointerClickHandler::OnPointerClick);
    else if (dragged)
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, data, &IDropHandler::OnDrop);
    data.eligibleForClick = false;
    data.SetPointerPress(nullptr);
    data.rawPointerPress = nullptr;
    // Tested afresh instead of reusing dragged, because a handler above may have destroyed the
    // dragged object or changed the data.
    if (data.pointerDrag && data.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag.Get(), data,
                                                &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
    if (touch) {
        // A lifted finger no longer hovers over anything, so it leaves its object without entering
        // another.
        ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(data.pointerEnter.Get(), data,
                                                             &IPointerExitHandler::OnPointerExit);
        data.pointerEnter = nullptr;
    } else if (over != data.pointerEnter.Get()) {
        // Leaving everything first makes the object now under the mouse receive a full enter, even
        // if part of its hierarchy was already hovered.
        HandlePointerExitAndEnter(data, nullptr);
        HandlePointerExitAndEnter(data, over);
    }
}

void MultiPointerInputModule::ProcessTouchPress(PointerEventData& data, bool pressed,
                                                bool released) {
    GameObject* over = data.pointerCurrentRaycast.gameObject.Get();
    if (pressed) {
        Press(data, over, true);
        inputPointerEvent = SharedPointerData(&data);
    }
    // Not an else: a tap that begins and ends within one frame has both flags set and must get its
    // press before its release.
    if (released) {
        Release(data, over, true);
        inputPointerEvent = SharedPointerData(&data);
    }
}

void MultiPointerInputModule::ReleaseMouse(PointerEventData& data, GameObject* over) {
    Release(data, over, false);
    inputPointerEvent = SharedPointerData(&data);
}

void MultiPointerInputModule::ProcessMousePress(const MouseButtonEventData& b) {
    PointerEventData& data = *b.buttonData;
    GameObject* over = data.pointerCurrentRaycast.gameObject.Get();
    if (b.PressedThisFrame()) {
        Press(data, over, false);
        inputPointerEvent = SharedPointerData(&data);
    }
    if (b.ReleasedThisFrame()) ReleaseMouse(data, over);
}

void MultiPointerInputModule::ProcessMouseEvent(int id) {
    MouseState& mouse = GetMousePointerEventData(id);
    const MouseButtonEventData& left = mouse.GetButtonState(InputButton::Left);
    // The left button's raycast stands for the mouse as a whole, for focus here and for scrolling
    // below.
    currentFocusedGameObject = left.buttonData->pointerCurrentRaycast.gameObject;
    ProcessMousePress(left);
    ProcessMove(*left.buttonData);
    ProcessDrag(*left.buttonData);
    // The other buttons press and drag but do not repeat ProcessMove, as hovering was already
    // handled with the left button's data.
    for (InputButton b : {InputButton::Right, InputButton::Middle}) {
        const MouseButtonEventData& other = mouse.GetButtonState(b);
        ProcessMousePress(other);
        ProcessDrag(*other.buttonData);
    }
    PointerEventData& l = *left.buttonData;
    float sq = glm::dot(l.scrollDelta, l.scrollDelta);
    // The threshold is a few of the smallest float steps above zero, so it filters out no scroll
    // at all: a delta of 0.1 squares to 0.01 and passes.
    if (sq >= 8 * std::numeric_limits<float>::denorm_min()) {
        GameObject* handler = ExecuteEvents::GetEventHandler<IScrollHandler>(
            l.pointerCurrentRaycast.gameObject.Get());
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(handler, l, &IScrollHandler::OnScroll);
    }
}

}  // namespace Drumo::HyperCasual
