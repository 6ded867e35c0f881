#pragma once
// The developer tool that tells the player the network is gone: a dimmed full-screen panel with
// one line, shown once the network has been unreachable for the tolerance. Made only by
// `SystemService::InitNoConnectionWindow`; the services advance it every frame and wait for it
// before an interstitial.

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace wm {
class GameObject;
}

namespace Drumo::HyperCasual {

class NoConnectionWindow final : public wm::Component {
public:
    static constexpr const char* kMessage = "No connection. Waiting for the network...";

    /// Builds the panel (hidden); `toleranceSeconds` of unreachable network before it shows.
    void ManualStart(float toleranceSeconds);
    /// Counts unreachable time (`dt`, unscaled seconds); shows or hides the panel.
    void ManualUpdate(float dt);
    /// Ends once the network is reachable; until then the panel shows (at once, whatever the
    /// tolerance) and the caller waits.
    wm::Routine CoShow();

    bool Visible() const;
    float ToleranceSeconds() const { return tolerance; }
    float OfflineSeconds() const { return offlineSeconds; }

private:
    static bool Reachable();
    void SetVisible(bool visible);

    wm::Ref<wm::GameObject> panel;
    float tolerance = 0;
    float offlineSeconds = 0;
};

}  // namespace Drumo::HyperCasual
