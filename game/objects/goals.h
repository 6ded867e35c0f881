#pragma once
// A row of goal pieces laid out once, at creation: piece i moves i intervals along the course.

#include <vector>

#include "engine/core/component.h"

class Goals final : public wm::Component {
public:
    // Scene-set fields.
    std::vector<wm::Ref<wm::GameObject>> goalsList;
    /// World z between neighbours.
    int goalInterval = 0;

    void Awake() override;
    void VisitFields(wm::FieldVisitor& v) override;
};
