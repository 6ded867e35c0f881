#include "engine/slice/cap_triangulation.h"

#include <algorithm>
#include <cmath>

namespace wm::slice_internal {
namespace {

using P2 = glm::dvec2;

// Twice the signed area of (a, b, c); positive when counter-clockwise.
double Orient(const P2& a, const P2& b, const P2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double SignedArea2(const std::vector<P2>& p, const std::vector<int>& loop) {
    double a = 0;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const P2 &u = p[size_t(loop[j])], &v = p[size_t(loop[i])];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

bool PointInLoop(const P2& q, const std::vector<P2>& p, const std::vector<int>& loop) {
    bool inside = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const P2 &a = p[size_t(loop[i])], &b = p[size_t(loop[j])];
        if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Crossing in the interior of both segments; touching and collinear overlap do not count.
bool SegmentsCross(const P2& a, const P2& b, const P2& c, const P2& d) {
    double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}

class Filler {
public:
    Filler(const std::vector<P2>& pts, std::vector<int>& out) : p(pts), tris(out) {
        double lo = INFINITY, hi = -INFINITY;
        for (const P2& q : p) {
            lo = std::min({lo, q.x, q.y});
            hi = std::max({hi, q.x, q.y});
        }
        // Corners that bend less than this from straight count as straight: the points where a
        // cut crossed an earlier cap lie on one line up to float noise, and there are many.
        tolerance = 1e-6 * (hi - lo);
    }

    // `outline` counter-clockwise, `holes` clockwise.
    void Fill(std::vector<int> outline, std::vector<std::vector<int>> holes) {
        // Rightmost holes first, so that a later hole's bridge may run to an earlier one.
        std::vector<std::pair<double, size_t>> order;
        for (size_t h = 0; h < holes.size(); ++h) {
            double maxX = -INFINITY;
            for (int i : holes[h]) maxX = std::max(maxX, p[size_t(i)].x);
            order.push_back({maxX, h});
        }
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<const std::vector<int>*> pending;
        for (auto& o : order) pending.push_back(&holes[o.second]);
        for (size_t h = 0; h < pending.size(); ++h) {
            Bridge(
                outline, *pending[h],
                std::vector<const std::vector<int>*>(pending.begin() + long(h) + 1, pending.end()));
        }
        if (holes.empty() && IsConvex(outline))
            SplitConvex(outline);
        else
            EarClip(outline);
    }

private:
    const std::vector<P2>& p;
    std::vector<int>& tris;
    double tolerance = 0;

    const P2& At(int i) const { return p[size_t(i)]; }

    // How a corner bends: +1 convex, 0 straight, -1 reflex.
    int Bend(const P2& a, const P2& b, const P2& c) const {
        // |o| / |c - a| is how far b lies off the line a-c.
        double o = Orient(a, b, c);
        P2 d = c - a;
        if (o * o <= tolerance * tolerance * (d.x * d.x + d.y * d.y)) return 0;
        return o > 0 ? 1 : -1;
    }

    bool IsConvex(const std::vector<int>& poly) const {
        size_t n = poly.size();
        for (size_t i = 0; i < n; ++i)
            if (Bend(At(poly[(i + n - 1) % n]), At(poly[i]), At(poly[(i + 1) % n])) < 0)
                return false;
        return true;
    }

    // Halves a convex outline by diagonals, again and again. A cap made of fans or strips is
    // crossed by the next cut in nearly every triangle, and each crossing becomes an outline
    // point of the next cap, so caps would grow from cut to cut; halving keeps the crossings
    // near log n.
    void SplitConvex(const std::vector<int>& outline) {
        thread_local std::vector<int> work;  // the parts still to split, one after another
        thread_local std::vector<std::pair<size_t, size_t>> parts;
        thread_local std::vector<int8_t> bend;  // of each corner of `work` within its part
        thread_local std::vector<int> corners;
        thread_local std::vector<size_t> cornerAt;
        work.assign(outline.begin(), outline.end());
        bend.resize(work.size());
        for (size_t k = 0, n = work.size(); k < n; ++k)
            bend[k] = int8_t(Bend(At(work[(k + n - 1) % n]), At(work[k]), At(work[(k + 1) % n])));
        parts.assign(1, {0, outline.size()});
        while (!parts.empty()) {
            // Plain names, not a structured binding: the lambdas below capture them (clang < 16).
            size_t start = parts.back().first, n = parts.back().second;
            parts.pop_back();
            if (n < 3) continue;
            if (n == 3) {
                tris.insert(tris.end(), {work[start], work[start + 1], work[start + 2]});
                continue;
            }
            // A diagonal may not run along a straight side: each part needs a corner, which on
            // a convex outline lies off the diagonal.
            corners.assign(n + 1, 0);  // corners before index k
            cornerAt.clear();
            for (size_t k = 0; k < n; ++k) {
                bool corner = bend[start + k] > 0;
                corners[k + 1] = corners[k] + corner;
                if (corner) cornerAt.push_back(k);
            }
            auto cornersBetween = [&](size_t a, size_t b) {  // strictly inside the arc a -> b
                return a < b ? corners[b] - corners[a + 1]
                             : corners[n] - corners[a + 1] + corners[b];
            };
            auto valid = [&](size_t a, size_t b) {
                return b != a && (b + 1) % n != a && (a + 1) % n != b && cornersBetween(a, b) > 0 &&
                       cornersBetween(b, a) > 0;
            };
            size_t bestA = n, bestB = n;
            auto search = [&](size_t a) {
                for (size_t step = 0; step <= n / 2; ++step)
                    for (size_t b : {(a + n / 2 + step) % n, (a + n / 2 + n - step) % n})
                        if (valid(a, b)) {
                            bestA = a;
                            bestB = b;
                            return true;
                        }
                return false;
            };
            // The point opposite some corner nearly always serves; search wider only if not.
            for (size_t c = 0; c < cornerAt.size() && bestA == n; ++c) {
                size_t a = cornerAt[c], b = (a + n / 2) % n;
                if (valid(a, b)) {
                    bestA = a;
                    bestB = b;
                }
            }
            for (size_t c = 0; c < cornerAt.size() && bestA == n; ++c) search(cornerAt[c]);
            if (bestA == n) {
                // On one line up to float noise: slivers of no area, which still close the
                // outline's edges.
                for (size_t k = 1; k + 1 < n; ++k)
                    tris.insert(tris.end(), {work[start], work[start + k], work[start + k + 1]});
                continue;
            }
            // Both parts go after what is there; reserve first so reading stays valid.
            size_t firstSize = (bestB + n - bestA) % n + 1, secondSize = n + 2 - firstSize;
            work.reserve(work.size() + n + 2);
            bend.reserve(work.size() + n + 2);
            // Inside each part a corner keeps its neighbours, so its bend; only the diagonal's
            // ends bend anew.
            auto append = [&](size_t from, size_t count) {
                size_t begin = work.size();
                for (size_t k = 0, i = start + from; k < count; ++k) {
                    work.push_back(work[i]);
                    bend.push_back(bend[i]);
                    if (++i == start + n) i = start;
                }
                size_t last = begin + count - 1;
                const P2 &first = At(work[begin]), &end = At(work[last]);
                bend[begin] = int8_t(Bend(end, first, At(work[begin + 1])));
                bend[last] = int8_t(Bend(At(work[last - 1]), end, first));
                parts.push_back({begin, count});
            };
            append(bestA, firstSize);
            append(bestB, secondSize);
        }
    }

    // Whether the direction from poly[k] to m points into the polygon's inside at that corner;
    // picks the right copy of a corner that an earlier bridge duplicated.
    bool InWedge(const std::vector<int>& poly, size_t k, const P2& m) const {
        size_t n = poly.size();
        const P2 &a = At(poly[(k + n - 1) % n]), &q = At(poly[k]), &c = At(poly[(k + 1) % n]);
        bool left1 = Orient(a, q, m) > 0, left2 = Orient(q, c, m) > 0;
        return Orient(a, q, c) >= 0 ? left1 && left2 : left1 || left2;
    }

    bool Crosses(const P2& m, const P2& q, const std::vector<int>& loop) const {
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const P2 &a = At(loop[j]), &b = At(loop[i]);
            if (a == m || a == q || b == m || b == q) continue;
            if (SegmentsCross(m, q, a, b)) return true;
        }
        return false;
    }

    // Joins a hole to the outline by a two-way cut from the hole's rightmost point to the nearest
    // outline point it sees, so the two become one polygon that ear clipping can handle.
    void Bridge(std::vector<int>& poly, const std::vector<int>& hole,
                const std::vector<const std::vector<int>*>& later) {
        size_t m = 0;
        for (size_t i = 1; i < hole.size(); ++i) {
            const P2 &a = At(hole[i]), &b = At(hole[m]);
            if (a.x > b.x || (a.x == b.x && a.y > b.y)) m = i;
        }
        const P2 M = At(hole[m]);
        std::vector<std::pair<double, size_t>> byDistance;
        byDistance.reserve(poly.size());
        for (size_t k = 0; k < poly.size(); ++k) {
            P2 d = At(poly[k]) - M;
            byDistance.push_back({d.x * d.x + d.y * d.y, k});
        }
        std::sort(byDistance.begin(), byDistance.end());
        size_t chosen = byDistance.front().second;
        size_t fallback = poly.size();
        for (auto& [dist, k] : byDistance) {
            if (dist == 0) {  // the hole touches the outline here
                chosen = k;
                break;
            }
            if (!InWedge(poly, k, M)) continue;
            if (fallback == poly.size()) fallback = k;
            const P2& q = At(poly[k]);
            bool blocked = Crosses(M, q, poly) || Crosses(M, q, hole);
            for (size_t i = 0; i < later.size() && !blocked; ++i)
                blocked = Crosses(M, q, *later[i]);
            if (!blocked) {
                fallback = k;
                break;
            }
        }
        if (byDistance.front().first != 0 && fallback < poly.size()) chosen = fallback;

        std::vector<int> merged;
        merged.reserve(poly.size() + hole.size() + 2);
        merged.insert(merged.end(), poly.begin(), poly.begin() + long(chosen) + 1);
        for (size_t i = 0; i <= hole.size(); ++i) merged.push_back(hole[(m + i) % hole.size()]);
        merged.insert(merged.end(), poly.begin() + long(chosen), poly.end());
        poly.swap(merged);
    }

    void EarClip(const std::vector<int>& poly) {
        size_t n = poly.size();
        if (n < 3) return;
        std::vector<size_t> prev(n), next(n);
        std::vector<int8_t> bend(n);  // +1 convex, 0 straight, -1 reflex
        for (size_t i = 0; i < n; ++i) {
            prev[i] = (i + n - 1) % n;
            next[i] = (i + 1) % n;
        }
        auto bendOf = [&](size_t i) {
            return int8_t(Bend(At(poly[prev[i]]), At(poly[i]), At(poly[next[i]])));
        };
        // Only a reflex corner can lie inside a candidate ear of a simple polygon.
        std::vector<size_t> reflex;
        for (size_t i = 0; i < n; ++i) {
            bend[i] = bendOf(i);
            if (bend[i] < 0) reflex.push_back(i);
        }
        std::vector<bool> gone(n, false);
        auto emit = [&](size_t a, size_t b, size_t c) {
            tris.push_back(poly[a]);
            tris.push_back(poly[b]);
            tris.push_back(poly[c]);
        };
        auto clip = [&](size_t i) {
            emit(prev[i], i, next[i]);
            next[prev[i]] = next[i];
            prev[next[i]] = prev[i];
            gone[i] = true;
            bend[prev[i]] = bendOf(prev[i]);
            bend[next[i]] = bendOf(next[i]);
        };
        auto isEar = [&](size_t i) {
            if (bend[i] <= 0) return false;
            size_t a = prev[i], c = next[i];
            const P2 &pa = At(poly[a]), &pb = At(poly[i]), &pc = At(poly[c]);
            for (size_t k = 0; k < reflex.size();) {
                size_t j = reflex[k];
                if (gone[j] || bend[j] >= 0) {  // no longer reflex: drop it from the list
                    reflex[k] = reflex.back();
                    reflex.pop_back();
                    continue;
                }
                ++k;
                if (j == a || j == c) continue;
                const P2& q = At(poly[j]);
                // Copies of the corners made by bridges lie on the ear without blocking it.
                if (q == pa || q == pb || q == pc) continue;
                if (Orient(pa, pb, q) >= 0 && Orient(pb, pc, q) >= 0 && Orient(pc, pa, q) >= 0)
                    return false;
            }
            return true;
        };
        size_t remaining = n, i = 0, misses = 0;
        while (remaining > 3) {
            if (isEar(i)) {
                size_t after = next[i];
                clip(i);
                --remaining;
                misses = 0;
                i = after;
                continue;
            }
            i = next[i];
            if (++misses < remaining) continue;
            // No clean ear (a nearly degenerate outline): cut the flattest corner that is not
            // reflex, which costs the least area, so the fill always completes.
            size_t pick = i;
            double best = INFINITY;
            for (size_t k = 0, j = i; k < remaining; ++k, j = next[j]) {
                double o = Orient(At(poly[prev[j]]), At(poly[j]), At(poly[next[j]]));
                if (o >= 0 && o < best) {
                    best = o;
                    pick = j;
                }
            }
            size_t after = next[pick];
            clip(pick);
            --remaining;
            misses = 0;
            i = after;
        }
        emit(prev[i], i, next[i]);
    }
};

}  // namespace

void TriangulateLoops(const std::vector<Vector2>& points,
                      const std::vector<std::vector<int>>& loops, std::vector<int>& triangles) {
    std::vector<P2> p(points.begin(), points.end());
    struct Info {
        size_t loop;
        double area;
    };
    std::vector<Info> info;
    double largest = 0;
    int outlineSign = 1;
    for (size_t l = 0; l < loops.size(); ++l) {
        if (loops[l].size() < 3) continue;
        double a = SignedArea2(p, loops[l]);
        if (a == 0) continue;
        info.push_back({l, a});
        if (std::fabs(a) > largest) {
            largest = std::fabs(a);
            outlineSign = a > 0 ? 1 : -1;
        }
    }
    if (info.empty()) return;
    // Work with counter-clockwise outlines; mirroring keeps the output winding of the loops.
    if (outlineSign < 0) {
        for (P2& q : p) q.y = -q.y;
        for (Info& i : info) i.area = -i.area;
    }
    std::vector<size_t> outlines;
    for (size_t i = 0; i < info.size(); ++i)
        if (info[i].area > 0) outlines.push_back(i);
    std::vector<std::vector<std::vector<int>>> holesOf(info.size());
    for (size_t i = 0; i < info.size(); ++i) {
        if (info[i].area > 0) continue;
        const std::vector<int>& hole = loops[info[i].loop];
        size_t owner = info.size();
        for (size_t o : outlines) {
            if (owner < info.size() && info[o].area >= info[owner].area) continue;
            // A hole may touch its outline at a point: any one point clearly inside decides.
            for (int v : hole)
                if (PointInLoop(p[size_t(v)], p, loops[info[o].loop])) {
                    owner = o;
                    break;
                }
        }
        if (owner < info.size()) holesOf[owner].push_back(hole);
    }
    Filler filler(p, triangles);
    for (size_t o : outlines) filler.Fill(loops[info[o].loop], std::move(holesOf[o]));
}

}  // namespace wm::slice_internal
