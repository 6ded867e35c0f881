/*
 * Checks that component fields turn into JSON and back through the one VisitFields that reader and
 * writer share. The first test fills a component, writes it, reads the result into a second
 * component and writes that again, expecting the same JSON. References to scene objects become
 * paths from a root transform, which the reader turns back into objects through callbacks the test
 * supplies. The second test reads the different spellings allowed for colors and rotations.
 */
#include <gtest/gtest.h>

#include "test_types.h"

namespace wm::test {
namespace {

using nlohmann::json;
using JsonFields = AssetTest;

TEST_F(JsonFields, WriterOutputReadsBackToTheSameFields) {
    Write("Prefabs/Effect.prefab.json", R"({"name": "Effect"})");
    GameObject* rig = scene.CreateGameObject("Rig");
    // Builds Rig/Arm/Hand. Paths are relative to the rig, so the hand is written as "Arm/Hand"
    // without the rig's own name.
    GameObject* hand = scene.CreateGameObject(
        "Hand", &scene.CreateGameObject("Arm", &rig->transform())->transform());
    auto* mover = hand->AddComponent<Mover>();
    auto* s = rig->AddComponent<Spring>();
    s->spring = 3.25f;
    s->count = 12;
    s->flag = true;
    s->label = "jump";
    s->mode = Mode::Run;
    s->offset = {1, 2, 3};
    s->turn = Quat::Euler(0, 45, 0);
    s->color = Color(0.5f, 0.25f, 1, 0.75f);
    s->stages = {{1, 2}, {3, 4}};
    s->weights = {0.5f};
    s->target = hand;
    s->mover = mover;
    s->anchor = &hand->transform();
    // Holds the root itself and a null, two entries that have no ordinary child path.
    s->items = {rig, nullptr};
    s->effect = Resources::Load<Template>("Prefabs/Effect");

    json written =
        JsonFieldWriter(&rig->transform()).Write([&](FieldVisitor& v) { s->VisitFields(v); });
    EXPECT_EQ(written["target"], json({{"ref", "Arm/Hand"}}));
    EXPECT_EQ(written["mover"], json({{"ref", "Arm/Hand"}, {"component", "Mover"}}));
    EXPECT_EQ(written["anchor"], json({{"ref", "Arm/Hand"}, {"component", "Transform"}}));
    EXPECT_EQ(written["effect"], json({{"asset", "Prefabs/Effect"}}));
    EXPECT_EQ(written["mode"], 1);

    // Read back: refs resolved by path from the same root, as a template does.
    auto* copy = scene.CreateGameObject("Copy")->AddComponent<Spring>();
    std::string file = "written";
    // The callback is given the place of a reference, not its content, so it looks that up in the
    // written JSON. For "/mover" it finds path "Arm/Hand" and component "Mover", walks there from
    // the rig and returns the Mover.
    JsonFieldReader reader(
        [&](const void*, const std::string& pointer, const ObjectRefSlot&,
            std::string& err) -> Object* {
            const json& ref = written.at(json::json_pointer(pointer));
            Transform* t = ref["ref"].get<std::string>().empty()
                               ? &rig->transform()
                               : rig->transform().Find(ref["ref"].get<std::string>());
            // The comma operator stores the message first and then yields the null that is
            // returned.
            if (!t) return err = "none", nullptr;
            if (ref.value("component", "") == "Transform") return t;
            if (ref.contains("component")) return t->gameObject().GetComponent<Mover>();
            return &t->gameObject();
        },
        [](std::type_index t, const std::string& path, std::string& err) {
            return Resources::TryLoad(t, path, err);
        });
    ASSERT_TRUE(reader.Read(written, file, "", [&](FieldVisitor& v) { copy->VisitFields(v); }))
        << reader.error();
    // Written from the rig again, not from the copy's own transform: the copy stands outside the
    // rig, and its references still point into it.
    EXPECT_EQ(
        JsonFieldWriter(&rig->transform()).Write([&](FieldVisitor& v) { copy->VisitFields(v); }),
        written);
    EXPECT_EQ(copy->target.Get(), hand);
    EXPECT_EQ(copy->mover.Get(), mover);
    EXPECT_EQ(copy->effect, s->effect);
    EXPECT_NEAR(copy->turn.y, s->turn.y, 1e-6);

    // Defaults of a fresh component, as tools report them.
    auto* fresh = scene.CreateGameObject("Fresh")->AddComponent<Spring>();
    // No root is given, as a fresh component refers to no objects; its empty target is written as
    // null, not left out.
    json defaults = JsonFieldWriter().Write([&](FieldVisitor& v) { fresh->VisitFields(v); });
    EXPECT_EQ(defaults["spring"], 1.0);
    EXPECT_TRUE(defaults["target"].is_null());
    EXPECT_EQ(defaults["limits"], json({{"low", 0.0}, {"high", 1.0}}));
}

TEST_F(JsonFields, AcceptedValueForms) {
    struct Case {
        const char* json;
        Color color;
        // Compares what the rotation does, because different quaternions, such as q and -q, can
        // stand for the same turn.
        Vector3 turnedForward;  // turn * +z
    };
    // In "#336699", 0x33 is 51 and 51/255 is 0.2; without alpha digits alpha is 1. Three turn
    // numbers are angles in degrees, four are x, y, z, w: 0.70710678 is the sine and cosine of 45
    // degrees, so the second row is the same 90 degree turn about y as the first.
    const Case cases[] = {
        {R"({"color": "#336699", "turn": [0, 90, 0]})", Color(0.2f, 0.4f, 0.6f, 1), {1, 0, 0}},
        {R"({"color": [1, 0, 0], "turn": [0, 0.70710678, 0, 0.70710678]})",
         Color(1, 0, 0, 1),
         {1, 0, 0}},
        {R"({"color": [0, 1, 0, 0.5], "turn": [0, 0, 0, 2]})", Color(0, 1, 0, 0.5f), {0, 0, 1}},
        {R"({"color": "#00000000", "turn": [-90, 0, 0]})", Color(0, 0, 0, 0), {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto* s = scene.CreateGameObject("S")->AddComponent<Spring>();
        // The cases hold no references or assets, so the reader needs neither callback.
        JsonFieldReader reader(nullptr, nullptr);
        std::string file = "case";
        ASSERT_TRUE(reader.Read(json::parse(c.json), file, "", [&](FieldVisitor& v) {
            s->VisitFields(v);
        })) << reader.error();
        EXPECT_NEAR(s->color.r, c.color.r, 1e-6);
        EXPECT_NEAR(s->color.g, c.color.g, 1e-6);
        EXPECT_NEAR(s->color.b, c.color.b, 1e-6);
        EXPECT_NEAR(s->color.a, c.color.a, 1e-6);
        Vector3 f = s->turn * Vec3::forward;
        EXPECT_NEAR(f.x, c.turnedForward.x, 1e-5);
        EXPECT_NEAR(f.y, c.turnedForward.y, 1e-5);
        EXPECT_NEAR(f.z, c.turnedForward.z, 1e-5);
    }
}

}  // namespace
}  // namespace wm::test
