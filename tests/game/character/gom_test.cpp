/*
 * Checks the elastic bands that draw the arms, first as one hand-built band and then as the mesh
 * seen on screen. For the second, vertices are skinned on the CPU, sorted by the band node they
 * follow, and reduced to a ring at each end. From those rings the tests judge where a band starts
 * and ends, how thick it is and whether it is round. The arm check then walks from shoulder to
 * hand, and each band must begin where the last one was drawn to end. The bands are measured at
 * rest, stretched and torn, and their colour under each tested skin.
 */
#include "game/character/gom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "tests/game/character/character_fixture.h"

using namespace wm;

namespace {

// A minimal band: Start holds Scale, which holds End, while the target stands apart at the root.
// The scene owns all the objects, so the raw pointers are good only as long as this struct lives.
struct Band {
    Scene scene;
    Gom* gom = nullptr;
    GameObject* target = nullptr;
    Band() {
        GameObject* start = scene.CreateGameObject("Start");
        GameObject* scale = scene.CreateGameObject("Scale", &start->transform());
        GameObject* end = scene.CreateGameObject("End", &scale->transform());
        target = scene.CreateGameObject("Target");
        gom = scene.CreateGameObject("Band")->AddComponent<Gom>();
        gom->startPos = &start->transform();
        gom->scale = &scale->transform();
        gom->endPos = &end->transform();
        gom->endObject = target;
    }
};

}  // namespace

TEST(Gom, ThinsAsItStretchesBeyondOneUnitAndNeverThickens) {
    struct Case {
        Vector3 target;
        Vector3 scale;
    };
    // Thickness is 1 divided by the length, capped at 1, and the z scale stays 1. A length of 4
    // gives 0.25, and (0, 3, 4) has length 5 and gives 0.2. Lengths 0.5 and 1 stay at full
    // thickness, as does length 0, where the band has no direction at all.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}},    {{0.6f, 0, 0.8f}, {1, 1, 1}},  // one unit: still at rest
        {{0, 0.5f, 0}, {1, 1, 1}}, {{0, 0, 4}, {0.25f, 0.25f, 1}}, {{0, 3, 4}, {0.2f, 0.2f, 1}},
    };
    for (const Case& c : cases) {
        // A new band for each case, so a scale left by the previous stretch cannot carry over.
        Band band;
        band.target->transform().SetPosition(c.target);
        band.gom->Update();
        EXPECT_EQ(band.gom->scale->localScale(), c.scale) << c.target.z;
        // The end hangs under the thickness node here: it is found on its object all the same.
        EXPECT_NEAR(Vec3::Distance(band.gom->endPos->position(), c.target), 0, 1e-5f);
    }
}

namespace character_test {
namespace {

// Measures to the endless line through a and b by dropping the part of p - a that runs along it.
// The two points must differ, or there is no direction to normalise; callers check this first.
float DistanceToLine(const Vector3& p, const Vector3& a, const Vector3& b) {
    Vector3 along = Vec3::Normalized(b - a);
    return Vec3::Magnitude(Vec3::ProjectOnPlane(p - a, along));
}

/// What a renderer draws of one band: the centres of its widest ring at each end (where the
/// tube meets its rounded ends) and the spread of both rings' distances from the line between.
struct DrawnBand {
    Vector3 start{0}, end{0};
    float radius = 0, thinnest = 0, thickest = 0;
    // Lets a caller tell a band without vertices from one that was found but could not be
    // measured, since both leave the radius at 0.
    size_t vertices = 0;
};

using Renderers = std::vector<SkinnedMeshRenderer*>;

/// The area of the triangles that the renderers draw on the band's nodes.
float DrawnArea(const Renderers& drawing, const Gom& band) {
    float area = 0;
    for (const SkinnedMeshRenderer* arms : drawing) {
        const Mesh& mesh = *arms->sharedMesh;
        auto onBand = [&](uint32_t k) {
            // A vertex belongs to the node in its first bone slot; its other bones and its weights
            // are not consulted.
            const Transform* bone = arms->bones[size_t(mesh.boneWeights[k].boneIndex[0])].Get();
            return bone == band.scale.Get() || bone == band.endPos.Get();
        };
        for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
            uint32_t a = mesh.triangles[i], b = mesh.triangles[i + 1], c = mesh.triangles[i + 2];
            // A triangle counts only if all three corners follow this band, so one that joins it
            // to a neighbour is credited to neither.
            if (!onBand(a) || !onBand(b) || !onBand(c)) continue;
            Vector3 pa = Skinned(*arms, a), pb = Skinned(*arms, b), pc = Skinned(*arms, c);
            // Half the cross product's length is the triangle's area. A band collapsed to a point
            // or a line therefore adds nothing, although its vertices still exist.
            area += 0.5f * Vec3::Magnitude(Vec3::Cross(pb - pa, pc - pa));
        }
    }
    return area;
}

DrawnBand Drawn(const Renderers& drawing, const Gom& band) {
    std::vector<Vector3> atStart, atEnd;
    // A vertex repeated (where a ring closes) would weigh its side twice.
    auto add = [](std::vector<Vector3>& to, const Vector3& p) {
        for (const Vector3& q : to)
            if (Vec3::Distance(p, q) < 1e-5f) return;
        to.push_back(p);
    };
    for (const SkinnedMeshRenderer* arms : drawing)
        for (size_t k = 0; k < arms->sharedMesh->vertices.size(); ++k) {
            const BoneWeight& w = arms->sharedMesh->boneWeights[k];
            const Transform* bone = arms->bones[size_t(w.boneIndex[0])].Get();
            if (bone == band.scale.Get()) add(atStart, Skinned(*arms, k));
            if (bone == band.endPos.Get()) add(atEnd, Skinned(*arms, k));
        }
    DrawnBand d;
    d.vertices = atStart.size() + atEnd.size();
    // Returns the vertex count with a radius of 0. The strict roundness comparison in the arm
    // check then fails, as 0 is not greater than 0.
    if (atStart.empty() || atEnd.empty()) return d;
    auto centre = [](const std::vector<Vector3>& v) {
        Vector3 sum(0);
        for (const Vector3& p : v) sum += p;
        return sum / float(v.size());
    };
    // A first estimate from all the vertices, rounded ends included. It is only good enough to
    // give an axis for picking out the rings.
    Vector3 a = centre(atStart), b = centre(atEnd);
    // Centres that coincide give no axis to measure from.
    if (Vec3::Distance(a, b) < 1e-4f) return d;

    auto widest = [&](const std::vector<Vector3>& v) {
        float most = 0;
        for (const Vector3& p : v) most = std::max(most, DistanceToLine(p, a, b));
        std::vector<Vector3> ring;
        for (const Vector3& p : v)
            if (DistanceToLine(p, a, b) >= 0.98f * most) ring.push_back(p);
        return ring;
    };
    std::vector<Vector3> startRing = widest(atStart), endRing = widest(atEnd);
    // Centres are taken again from the rings alone, because the cap vertices pull the first
    // estimate along the arm.
    d.start = centre(startRing);
    d.end = centre(endRing);
    d.thinnest = 1e9f;
    float sum = 0;
    int n = 0;
    for (const std::vector<Vector3>* ring : {&startRing, &endRing})
        for (const Vector3& p : *ring) {
            // Prefers the line between the ring centres, but goes back to the first estimate if
            // those two fall together.
            float r = Vec3::Distance(d.start, d.end) > 1e-4f ? DistanceToLine(p, d.start, d.end)
                                                             : DistanceToLine(p, a, b);
            d.thinnest = std::min(d.thinnest, r);
            d.thickest = std::max(d.thickest, r);
            sum += r;
            ++n;
        }
    // The count cannot be zero, since each ring holds at least its own widest vertex.
    d.radius = sum / float(n);
    return d;
}

class Arms : public CharacterScene {
protected:
    Player* player() const { return root->GetComponent<Player>(); }
    /// What draws the bands now: the character's shown renderers tagged "Gom".
    Renderers Drawing() const {
        Renderers found;
        // Skins bring their own band renderers, so what is found here depends on the skin worn at
        // the time.
        for (SkinnedMeshRenderer* r : root->GetComponentsInChildren<SkinnedMeshRenderer>())
            if (r->enabled() && r->sharedMesh && r->gameObject().CompareTag("Gom"))
                found.push_back(r);
        return found;
    }
    static Gom* BandOf(ManPart* part) {
        // Null when the part has no band object or that object has no band component, so callers
        // must check before use.
        return part->gom ? part->gom->GetComponent<Gom>() : nullptr;
    }
    static float Radius(ManPart* part) {
        auto* capsule = part->GetComponent<CapsuleCollider>();
        return capsule ? capsule->radius : 0;
    }
    // Ordered from the shoulder outwards, which the arm check relies on when it links one band to
    // the next.
    std::vector<ManPart*> Side(bool left) const {
        if (left)
            return {man->leftArmManPart.Get(), man->leftForearmManPart.Get(),
                    man->leftHandManPart.Get()};
        return {man->rightArmManPart.Get(), man->rightForearmManPart.Get(),
                man->rightHandManPart.Get()};
    }
    /// Where the upper arm hangs on the torso.
    static Vector3 Shoulder(ManPart* upperArm) {
        // The anchor is stored in the torso's local space and has to be brought into the world.
        // This works only while the arm's spring exists, and breaking a part removes its springs.
        auto* spring = upperArm->GetComponent<SpringJoint>();
        return spring->connectedBody->transform().TransformPoint(spring->connectedAnchor);
    }

    /// From the shoulder to the hand the three bands draw one round tube, each band starting
    /// where the one before ends, as thick as the arm (thinned by the band's own stretch).
    void ExpectOneArm(bool left, const std::string& when) {
        Renderers drawing = Drawing();
        std::vector<ManPart*> parts = Side(left);
        const std::string side = std::string(left ? "left" : "right") + " arm " + when;
        Vector3 reached = Shoulder(parts[0]);
        // The hand's band is measured against the forearm's radius, not the hand's own.
        const float thicknessOf[] = {Radius(parts[0]), Radius(parts[1]), Radius(parts[1])};
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string what = side + ", " + parts[i]->gameObject().name + "'s band";
            Gom* band = BandOf(parts[i]);
            ASSERT_TRUE(band) << what;
            DrawnBand d = Drawn(drawing, *band);
            ASSERT_GT(d.vertices, 0u) << what;
            EXPECT_LT(Vec3::Distance(d.start, reached), 0.05f)
                << what << " starts away from where the arm has got to";
            float length = Vec3::Distance(d.start, d.end);
            // The expected thickness follows the band's stretch rule: drawn over 3 units it is a
            // third of the limb's radius, and up to 1 unit it is the full radius.
            float arm = thicknessOf[i] / std::max(length, 1.0f);
            // A round tube has nearly equal distances all the way round; a flattened one spreads
            // well beyond 10% of the mean.
            EXPECT_GT(d.thinnest, 0.9f * d.radius) << what << ": a flat ribbon, not a tube";
            EXPECT_LT(d.thickest, 1.1f * d.radius) << what << ": a flat ribbon, not a tube";
            EXPECT_NEAR(d.radius, arm, 0.25f * arm) << what << " is not as thick as the arm";
            // Carries on from the drawn end, not from the node's position, so a gap between two
            // bands shows up.
            reached = d.end;
        }
        Vector3 hand = parts.back()->transform().position();
        EXPECT_LT(Vec3::Distance(reached, hand), 0.05f) << side << " ends short of the hand";
    }
};

TEST_F(Arms, EachArmIsOneRoundTubeFromTheShoulderToTheHandAtRestAndStretched) {
    // Gives the ragdoll 0.6 s to settle before it is measured.
    Frames(30);
    ExpectOneArm(true, "at rest");
    ExpectOneArm(false, "at rest");
    float rest = Vec3::Distance(Shoulder(Side(true)[0]), man->leftHand->position());

    // Both hands held far out, so that the body stays between them and the springs stretch.
    for (Rigidbody* hand : {man->leftHand.Get(), man->rightHand.Get()}) {
        // A kinematic hand stays where it is put, so the springs stretch and cannot pull it back.
        hand->isKinematic = true;
        float side = hand == man->leftHand.Get() ? -1.0f : 1.0f;
        Move(hand, hand->position() + Vector3(side * 4.5f, 1.5f, -1.0f));
    }
    Frames(40);
    float stretched = Vec3::Distance(Shoulder(Side(true)[0]), man->leftHand->position());
    // Proves the arm really was pulled out; otherwise the checks below would only repeat the ones
    // at rest.
    ASSERT_GT(stretched, 3 * rest);
    ExpectOneArm(true, "stretched");
    ExpectOneArm(false, "stretched");

    // A torn part's band draws nothing, and the arm it tore from still reaches the tear.
    bool right = RightArmBreakable();
    ManPart* forearm = Part(right ? "Right Forearm" : "Left Forearm");
    ManPart* upperOf = Part(right ? "Right Arm" : "Left Arm");
    forearm->damage = forearm->damageThreshold * 1.01f;
    forearm->ManualFixedUpdate();
    // The break has just slowed time, and the next frame should run at full speed.
    Time::timeScale = 1;
    ASSERT_TRUE(forearm->hasBroken);
    Frames(1);
    EXPECT_GT(DrawnArea(Drawing(), *BandOf(upperOf)), 0.1f);
    // Measured by area because the torn band's vertices may still be in the mesh; they just must
    // not span anything.
    EXPECT_LT(DrawnArea(Drawing(), *BandOf(forearm)), 1e-6f);
    DrawnBand kept = Drawn(Drawing(), *BandOf(upperOf));
    EXPECT_LT(Vec3::Distance(kept.start, Shoulder(upperOf)), 0.05f);
    // A loose bound, as the arm may still be stretched: a quarter of the radius allows a length of
    // almost 4 units.
    EXPECT_GT(kept.radius, 0.25f * Radius(upperOf));
}

TEST_F(Arms, EverySkinDrawsTheArmsOnTheBandsInItsOwnColour) {
    // Skin 0 comes last so that it is the one worn for the death colour check below.
    for (int skin : {1, 2, 0}) {
        player()->SetSkin(skin, true);
        GameObject* worn = player()->skinList[size_t(skin)].Get();
        // The suit: the skin's first renderer that is not a band's.
        SkinnedMeshRenderer* suit = nullptr;
        for (SkinnedMeshRenderer* r : worn->GetComponentsInChildren<SkinnedMeshRenderer>())
            if (!suit && !r->gameObject().CompareTag("Gom")) suit = r;
        ASSERT_TRUE(suit) << "skin " << skin;
        Renderers drawing = Drawing();
        ASSERT_FALSE(drawing.empty()) << "skin " << skin;
        float area = 0;
        for (SkinnedMeshRenderer* r : drawing) {
            EXPECT_EQ(r->sharedMaterial(), suit->sharedMaterial())
                << "skin " << skin << ": " << r->gameObject().name;
            // Summed over the renderers, since it is enough that they cover the left upper arm's
            // band between them.
            area += DrawnArea({r}, *BandOf(man->leftArmManPart.Get()));
        }
        EXPECT_GT(area, 0.1f) << "skin " << skin << " draws the arms";
    }
    // Skin 0's arms turn to the death colour with the body.
    Move(man->hips.Get(), {0, -501, 0});
    Frames(1);
    ASSERT_TRUE(man->IsDead());
    man->FixedUpdate();
    for (SkinnedMeshRenderer* r : Drawing()) EXPECT_EQ(r->sharedMaterial(), man->deathColor);
}

}  // namespace
}  // namespace character_test

using character_test::CharacterScene;

TEST_F(CharacterScene, EveryArmPartHasABandThatFollowsIt) {
    for (ManPart* p : {man->leftArmManPart.Get(), man->leftForearmManPart.Get(),
                       man->leftHandManPart.Get(), man->rightArmManPart.Get(),
                       man->rightForearmManPart.Get(), man->rightHandManPart.Get()}) {
        ASSERT_TRUE(p->gom) << p->gameObject().name;
        EXPECT_TRUE(p->gom->activeInHierarchy());
        Gom* band = p->gom->GetComponent<Gom>();
        ASSERT_TRUE(band);
        ASSERT_TRUE(band->endObject);
        // The target must sit within the part's own hierarchy, so that it moves with the part
        // without further code.
        EXPECT_TRUE(band->endObject->transform().IsChildOf(&p->transform()))
            << p->gameObject().name << ": the band ends on its part";
    }
    Frames(30);
    Gom* band = man->leftHandManPart->gom->GetComponent<Gom>();
    // The band is placed by its own update, so this compares where it ended after 0.6 s of motion
    // with where the hand is, allowing a small lag.
    EXPECT_NEAR(Vec3::Distance(band->endPos->position(), man->leftHand->transform().position()), 0,
                0.05f);
}
