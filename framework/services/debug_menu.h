#pragma once
// The developer menu the hidden tap code opens: build, resolution and test-group texts, switches
// for the frame-time view and the level jump buttons, the ad SDK's debuggers, the save-record
// reset, the in-app review and a close button.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace wm {
class GameObject;
class Text;
}  // namespace wm

namespace Drumo::HyperCasual {

class SystemService;

/// What the services need of a debug menu; a game may bring its own in `debugMenuPrefab`.
class DebugMenuBase : public wm::Component {
public:
    /// Once, right after the menu is made.
    virtual void ManualStart(SystemService& service) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
};

class DebugMenu final : public DebugMenuBase {
public:
    void ManualStart(SystemService& service) override;
    void Show() override;
    void Hide() override;
    bool Visible() const override;

    // For tests and tools: the menu's switches and actions as its buttons run them.
    void ToggleFpsView();
    void ToggleLevelButtons();
    bool fpsViewOn() const { return fpsOn; }
    bool levelButtonsOn() const { return levelOn; }
    /// The three info texts as shown.
    std::string InfoText() const;
    /// Saves the record of the run so far under a name of its own; the program sets it. Unset,
    /// the menu has no such button.
    static inline std::function<void()> saveRunRecord;

private:
    void Refresh();

    wm::Ref<SystemService> service;
    wm::Ref<wm::GameObject> panel;
    wm::Ref<wm::Text> info;
    wm::Ref<wm::Text> fpsLabel;
    wm::Ref<wm::Text> levelLabel;
    bool fpsOn = false;
    bool levelOn = false;
};

}  // namespace Drumo::HyperCasual
