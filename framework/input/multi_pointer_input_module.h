#pragma once
// The UI input module: every direct or stylus touch with its own record, or the mouse when there
// is no touch, becomes enter/exit, down, up, click (with a double-click count), drag and drop and
// scroll events. Pointer events only; no navigation. On desktops it processes nothing while the
// application has no focus, and a drag in progress then ends as a release.

#include <memory>
#include <optional>

#include "engine/core/application.h"
#include "engine/ui/event_system.h"

namespace Drumo::HyperCasual {

class MultiPointerInputModule final : public wm::PointerInputModule {
public:
    /// Presses closer together than this (unscaled seconds) count up the click count.
    static constexpr float kDoubleClickTime = 0.3f;

    void Process() override;
    bool ShouldActivateModule() override;
    void DeactivateModule() override;
    void ActivateModule() override;
    void UpdateModule() override;
    bool IsModuleSupported() override;

    wm::GameObject* GetCurrentFocusedGameObject() const { return currentFocusedGameObject.Get(); }
    /// macOS, Windows, Linux.
    static bool ShouldIgnoreEventsOnNoFocus();
    /// The platform the focus rule looks at; tests set it, none means the real one.
    static inline std::optional<wm::RuntimePlatform> platformOverride;

    wm::Vector2 lastMousePosition{0};
    wm::Vector2 mousePosition{0};

private:
    bool LacksFocus() const;
    void ProcessTouchPress(wm::PointerEventData& data, bool pressed, bool released);
    void ProcessMousePress(const MouseButtonEventData& data);
    void Press(wm::PointerEventData& data, wm::GameObject* over, bool touch);
    void ReleaseMouse(wm::PointerEventData& data, wm::GameObject* over);
    void Release(wm::PointerEventData& data, wm::GameObject* over, bool touch);
    bool ProcessTouchEvents();
    void ProcessMouseEvent(int id);
    void SendUpdateEventToSelectedObject();

    wm::Ref<wm::GameObject> currentFocusedGameObject;
    std::shared_ptr<wm::PointerEventData> inputPointerEvent;
};

}  // namespace Drumo::HyperCasual
