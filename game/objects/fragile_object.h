#pragma once
// A prop that bursts at the first touch of anything: it switches its object off, leaves a pooled
// burst effect facing the camera, and may play a sound.

#include <memory>
#include <string>

#include "engine/assets/template.h"
#include "engine/core/component.h"
#include "engine/render/renderer.h"

class FragileObject final : public wm::Component {
public:
    // Scene-set fields; each may be none or empty.
    /// A particle effect, taken from the effect manager's pool for it.
    std::shared_ptr<wm::Template> effectPrefab;
    /// The burst takes the colour of this renderer's shared material.
    wm::Ref<wm::Renderer> syncEffectColorRenderer;
    std::string seName;

    /// The object is inactive afterwards, so nothing can enter a second time.
    void OnTriggerEnter(wm::Collider& other) override;
    void VisitFields(wm::FieldVisitor& v) override;
};
