#pragma once
// Closeness of vectors for the tests, component by component so that a failure names the axis.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/math.h"

namespace wm::test {

/// `what` tells the cases of a table apart in the failure message.
inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f,
                       std::string_view what = {}) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace wm::test
