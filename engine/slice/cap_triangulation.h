#pragma once
// Private to engine/slice: filling the cut outlines of a slice.

#include <vector>

#include "engine/core/math.h"

namespace wm::slice_internal {

/// Triangulates the region bounded by closed `loops` (indices into `points`, no repeated last
/// point): the loops of one winding are outlines, those of the other winding holes, each hole
/// belonging to the smallest outline around it; the winding of the largest loop counts as the
/// outline's. Appends index triples that wind like the outlines. Degenerate loops (fewer than 3
/// points or no area) are skipped; a hole outside every outline is ignored.
void TriangulateLoops(const std::vector<Vector2>& points,
                      const std::vector<std::vector<int>>& loops, std::vector<int>& triangles);

}  // namespace wm::slice_internal
