#pragma once
// The frame-time view of the developer tools: a corner text with the smoothed unscaled frame
// time, made from the template "Drumo/Prefabs/FpsView" under the services' canvas.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace wm {
class Text;
}

namespace Drumo::HyperCasual {

class SystemService;

class FpsView final : public wm::Component {
public:
    /// Weight of the newest frame in the running average.
    static constexpr float kSmoothing = 0.1f;

    void Awake() override;
    void Update() override;

    void Show(SystemService& service);
    void Hide();
    /// The view shows (its text is enabled).
    bool TextEnabled() const;
    /// Milliseconds, smoothed.
    float SmoothedFrameTime() const { return smoothedMs; }
    wm::Text* text() const { return label.Get(); }

    /// The running average after a frame of `frameMs`; the first frame starts it.
    static float Smooth(float previousMs, float frameMs, bool first);

private:
    wm::Ref<wm::Text> label;
    wm::Ref<SystemService> service;
    float smoothedMs = 0;
    bool first = true;
};

}  // namespace Drumo::HyperCasual
