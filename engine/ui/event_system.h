#pragma once
// The UI event system: raycasters find what is under each pointer, the active input module turns
// pointers into events for handlers (event_data.h). The EventSystem runs in Update.

#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/input/input.h"
#include "engine/ui/event_data.h"

namespace wm {

class BaseInputModule;
class Camera;

class EventSystem final : public Component {
public:
    /// The last enabled event system, or null.
    static EventSystem* current();

    Ref<GameObject> firstSelectedGameObject;
    int pixelDragThreshold = 10;

    GameObject* currentSelectedGameObject() const { return selected.Get(); }
    /// Sends deselect to the old and select to the new selection; refused while selecting.
    void SetSelectedGameObject(GameObject* go, BaseEventData* data = nullptr);
    bool alreadySelecting() const { return selecting; }
    /// The application has focus (the window, on desktops).
    bool isFocused() const;
    BaseInputModule* currentInputModule() const { return module.Get(); }

    /// Every enabled raycaster's hits, best first: higher raycaster priority, then sorting layer
    /// and order, then depth (on top first), then distance, then the order they were added.
    void RaycastAll(PointerEventData& data, std::vector<RaycastResult>& results);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void VisitFields(FieldVisitor& v) override;

private:
    Ref<GameObject> selected;
    Ref<BaseInputModule> module;
    bool selecting = false;
};

/// Finds what lies under a pointer. Registered with the event system while enabled.
class BaseRaycaster : public Component {
public:
    virtual void Raycast(PointerEventData& eventData,
                         std::vector<RaycastResult>& resultAppendList) = 0;
    virtual Camera* eventCamera() const { return nullptr; }
    /// Between raycasters: higher first.
    virtual int sortOrderPriority() const { return INT_MIN; }
    virtual int renderOrderPriority() const { return INT_MIN; }

    void OnEnable() override;
    void OnDisable() override;

    /// The enabled raycasters in the order they were enabled.
    static const std::vector<BaseRaycaster*>& All();
};

/// Hits on the graphics of the Canvas on its object: raycast targets whose rectangle holds the
/// point, not under a canvas group that blocks no raycasts; the one drawn last first.
class GraphicRaycaster final : public BaseRaycaster {
public:
    bool ignoreReversedGraphics = true;
    void Raycast(PointerEventData& eventData,
                 std::vector<RaycastResult>& resultAppendList) override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;
    void VisitFields(FieldVisitor& v) override;
};

/// Base of input modules; the event system on the same object runs the active one.
class BaseInputModule : public Component {
public:
    virtual void Process() = 0;
    virtual bool ShouldActivateModule() { return isActiveAndEnabled(); }
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }

    EventSystem* eventSystem() const { return GetComponent<EventSystem>(); }

protected:
    /// Exit events for what the pointer left, enter events for what it entered, up to the common
    /// parent.
    void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnterTarget);
    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
    std::vector<RaycastResult> raycastResultCache;
};

/// Per-pointer records, raycasting, move and drag processing for pointer modules.
class PointerInputModule : public BaseInputModule {
public:
    static constexpr int kMouseLeftId = -1;
    static constexpr int kMouseRightId = -2;
    static constexpr int kMouseMiddleId = -3;

    enum class FramePressState { Pressed, Released, PressedAndReleased, NotChanged };
    struct MouseButtonEventData {
        FramePressState buttonState = FramePressState::NotChanged;
        PointerEventData* buttonData = nullptr;
        bool PressedThisFrame() const {
            return buttonState == FramePressState::Pressed ||
                   buttonState == FramePressState::PressedAndReleased;
        }
        bool ReleasedThisFrame() const {
            return buttonState == FramePressState::Released ||
                   buttonState == FramePressState::PressedAndReleased;
        }
    };
    struct MouseState {
        MouseButtonEventData buttons[3];
        MouseButtonEventData& GetButtonState(InputButton b) { return buttons[int(b)]; }
        bool AnyPressesThisFrame() const;
        bool AnyReleasesThisFrame() const;
    };

protected:
    /// True when the record was created.
    bool GetPointerData(int id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    /// The touch's record, moved and raycast; `pressed`/`released` this frame (both for a touch
    /// that began and ended in it).
    PointerEventData* GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released);
    /// The mouse's three button records, sharing the left one's position and raycast.
    MouseState& GetMousePointerEventData(int id = 0);
    static FramePressState StateForMouseButton(int button);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold,
                                bool useDragThreshold);
    /// Clears the selection when the press lands outside what is selected.
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& data);
    /// Exits every pointer, forgets the records and the selection.
    void ClearSelection();
    /// Keeps a record alive after RemovePointerData.
    std::shared_ptr<PointerEventData> SharedPointerData(const PointerEventData* data) const;
    const std::map<int, std::shared_ptr<PointerEventData>>& pointerData() const { return records; }

private:
    std::map<int, std::shared_ptr<PointerEventData>> records;
    MouseState mouseState;
};

}  // namespace wm
