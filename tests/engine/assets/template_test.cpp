/*
 * Checks how JSON template files turn into live objects, and how damaged files are refused. The
 * tests write files below the asset root, load them with Resources::Load into shared Template
 * objects, and build copies from those with Instantiate. Loading does the checking: syntax,
 * structure, references, nested templates and field values are all judged there, and a failure
 * gives null with one error message. Building a copy then fills in fields and references before
 * the components wake. Loaded templates stay in the cache, so the table of damaged files has to
 * reset the root between cases that reuse a file name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "test_types.h"

namespace wm::test {
namespace {

using TemplateLoading = AssetTest;

// Looks up a descendant by a slash-separated path of names relative to go, and gives null when
// there is none. Inactive objects are found too, as the tests rely on for Arm and Renamed.
GameObject* Child(GameObject* go, const char* path) {
    Transform* t = go->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
}

// One large template uses each kind of field that Spring offers here, so that a single copy shows
// values, defaults, references and the order of construction together.
TEST_F(TemplateLoading, BuildsObjectsFieldsAndReferencesBeforeAwake) {
    // Neither the root nor its child has a name, which exercises both fallback names further down.
    Write("Prefabs/Effect.prefab.json", R"({"children": [{}]})");
    // The layer is given once by name and once by number, and the scale as a single number instead
    // of three. A "ref" is a path from the template's root, where the empty path means the root
    // itself. The Rig's Spring refers to objects listed after it in the file, so references can be
    // bound only once all objects exist.
    Write("Prefabs/Rig.prefab.json", R"({
      "name": "Rig", "tag": "Player", "layer": "Body", "comment": "notes for who tunes it",
      "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
      "components": [{"type": "Spring", "comment": "why 2.5", "fields": {
        "spring": 2.5, "count": -7, "precise": 0.125, "flag": true, "label": "hi", "mode": 2,
        "size": [1, 2], "offset": [0, 1, 0], "plane": [1, 2, 3, 4], "turn": [0, 0, 0, 1],
        "color": "#FF000080", "limits": {"high": 9},
        "weights": [0.5, 1.5], "stages": [{"low": 1}, {"low": 2, "high": 3}],
        "target": {"ref": "Arm/Hand"},
        "mover": {"ref": "Arm", "component": "Mover"},
        "anchor": {"ref": "Arm/Hand"},
        "items": [{"ref": ""}, {"ref": "Arm"}, null],
        "effect": {"asset": "Prefabs/Effect"}}}],
      "children": [
        {"name": "Arm", "active": false, "layer": 9, "position": [0, 0, 1],
         "components": [{"type": "Mover", "enabled": false, "fields": {"speed": 4}}],
         "children": [{"name": "Hand"}]},
        {"name": "Leg"}]
    })");
    auto t = Resources::Load<Template>("Prefabs/Rig");
    ASSERT_TRUE(t);
    // Rig, Arm, Hand and Leg. The Effect template does not count, because it is referred to as an
    // asset and not nested.
    EXPECT_EQ(t->objectCount(), 4u);

    GameObject* rig = Instantiate(t);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->name, "Rig");
    EXPECT_EQ(rig->tag, "Player");
    EXPECT_EQ(rig->layer, LayerMask::NameToLayer("Body"));
    EXPECT_TRUE(rig->activeSelf());
    // A quarter turn about y turns +z towards +x.
    Vector3 fwd = rig->transform().forward();
    // The rotation goes through floating-point trigonometry, so the results are compared with a
    // tolerance.
    EXPECT_NEAR(fwd.x, 1, 1e-5);
    EXPECT_NEAR(fwd.z, 0, 1e-5);
    // The single number 2 applies to all three axes.
    EXPECT_EQ(rig->transform().localScale(), Vector3(2));
    // Arm sits 1 forward in Rig's frame: scaled by 2, turned onto +x, offset by (1, 2, 3).
    GameObject* arm = Child(rig, "Arm");
    ASSERT_TRUE(arm);
    // Worked through: (0, 0, 1) scaled by 2 is (0, 0, 2), the quarter turn makes it (2, 0, 0), and
    // adding (1, 2, 3) gives (3, 2, 3).
    Vector3 armPos = arm->transform().position();
    EXPECT_NEAR(armPos.x, 3, 1e-5);
    EXPECT_NEAR(armPos.y, 2, 1e-5);
    EXPECT_NEAR(armPos.z, 3, 1e-5);
    EXPECT_FALSE(arm->activeSelf());
    EXPECT_EQ(arm->layer, 9);
    // Children keep the order they have in the file.
    ASSERT_EQ(rig->transform().childCount(), 2);
    EXPECT_EQ(rig->transform().GetChild(0)->gameObject().name, "Arm");
    EXPECT_EQ(rig->transform().GetChild(1)->gameObject().name, "Leg");

    auto* s = rig->GetComponent<Spring>();
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->spring, 2.5f);
    EXPECT_EQ(s->count, -7);
    EXPECT_DOUBLE_EQ(s->precise, 0.125);
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->label, "hi");
    // Enum fields are written as their number; 2 is Fly.
    EXPECT_EQ(s->mode, Mode::Fly);
    EXPECT_EQ(s->size, Vector2(1, 2));
    EXPECT_EQ(s->plane, Vector4(1, 2, 3, 4));
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(s->color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(s->color.r, 1);
    EXPECT_FLOAT_EQ(s->limits.low, 0);  // absent: default kept
    EXPECT_FLOAT_EQ(s->limits.high, 9);
    EXPECT_EQ(s->weights, (std::vector<float>{0.5f, 1.5f}));
    // List items are records with defaults of their own. The first item gives no "high" and keeps
    // 1, while the second sets it to 3.
    ASSERT_EQ(s->stages.size(), 2u);
    EXPECT_FLOAT_EQ(s->stages[0].high, 1);
    EXPECT_FLOAT_EQ(s->stages[1].high, 3);

    GameObject* hand = Child(rig, "Arm/Hand");
    // The type of the field decides what a reference yields. The same "Arm/Hand" gives the object
    // for target and its Transform for anchor, while mover names the component it wants on Arm.
    EXPECT_EQ(s->target.Get(), hand);
    EXPECT_EQ(s->mover.Get(), arm->GetComponent<Mover>());
    EXPECT_EQ(s->anchor.Get(), &hand->transform());
    // A null item keeps its place in the list as an empty reference and is not dropped.
    ASSERT_EQ(s->items.size(), 3u);
    EXPECT_EQ(s->items[0].Get(), rig);
    EXPECT_EQ(s->items[1].Get(), arm);
    EXPECT_FALSE(s->items[2]);
    ASSERT_TRUE(s->effect);
    EXPECT_EQ(s->effect->resourcePath, "Prefabs/Effect");
    // An asset field shares the cached template, so a separate load gives the very same pointer.
    EXPECT_EQ(s->effect, Resources::Load<Template>("Prefabs/Effect"));
    // Unnamed: the root after its file, the others "GameObject".
    GameObject* effect = Instantiate(s->effect);
    EXPECT_EQ(effect->name, "Effect");
    EXPECT_EQ(effect->transform().GetChild(0)->gameObject().name, "GameObject");

    // The Spring noted what it saw when it woke. Awake ran once, and by then both the plain value
    // and the reference were in place; waking it earlier would have shown an empty target and the
    // default spring.
    EXPECT_EQ(s->awakeCalls, 1);
    EXPECT_TRUE(s->awakeSawTarget);
    EXPECT_FLOAT_EQ(s->awakeSawSpring, 2.5f);
    auto* mover = arm->GetComponent<Mover>();
    EXPECT_FLOAT_EQ(mover->speed, 4);
    // The disabled flag belongs to the component and is separate from Arm being inactive.
    EXPECT_FALSE(mover->enabled());

    // A second copy refers to its own objects.
    GameObject* second = Instantiate(*t, nullptr, Vector3(0, 5, 0), Quaternion(1, 0, 0, 0));
    ASSERT_TRUE(second);
    // References are bound anew for each copy. If they were kept as pointers from the first one,
    // this target would lie inside the first Rig.
    EXPECT_EQ(second->GetComponent<Spring>()->target.Get(), Child(second, "Arm/Hand"));
    EXPECT_EQ(second->transform().position(), Vector3(0, 5, 0));
}

// Builds one template from two instances of another, one changed and one plain, and then a
// variant, to show that changes stay with the instance that makes them.
TEST_F(TemplateLoading, NestedInstancesTakeOverridesAndKeepTheirOwnReferences) {
    // A reference that starts with "." or ".." is taken from the object carrying the component;
    // others start at the template's root. From Block1, "../Block2" is its sibling, "." is itself,
    // and "../.." climbs through Blocks to Goal.
    Write("Prefabs/Goal.prefab.json", R"({
      "name": "Goal", "tag": "Goal",
      "children": [{"name": "Blocks", "children": [
        {"name": "Block1", "components": [{"type": "Spring", "fields": {"spring": 1, "target": {"ref": "../Block2"},
          "anchor": {"ref": "Blocks/Block2"}, "items": [{"ref": "."}, {"ref": "../.."}]}}]},
        {"name": "Block2"}]}]
    })");
    // Keys in "overrides" are paths inside the nested template under its original names, so Block2
    // is addressed by that name even as it is renamed. Components and children listed on the
    // instance are added to what the template brings. Player reaches into the instance through the
    // name given here, Goal2.
    Write("Prefabs/Level.prefab.json", R"({
      "name": "Level",
      "children": [
        {"template": "Prefabs/Goal", "name": "Goal2", "position": [0, 0, 10],
         "overrides": {
           "Blocks/Block1": {"tag": "Ground", "components": {"Spring": {"fields": {"spring": 5, "label": "x"}}}},
           "Blocks/Block2": {"active": false, "name": "Renamed"}},
         "components": [{"type": "Mover"}],
         "children": [{"name": "Extra"}]},
        {"template": "Prefabs/Goal"},
        {"name": "Player", "components": [{"type": "Spring", "fields": {
           "target": {"ref": "Goal2/Blocks/Block1"},
           "mover": {"ref": "Goal2", "component": "Mover"}}}]}]
    })");
    // The root is itself an instance, so this file takes everything from Goal and changes just the
    // name and scale.
    Write("Prefabs/BigGoal.prefab.json",
          R"({"template": "Prefabs/Goal", "name": "BigGoal", "scale": [2, 2, 2]})");

    GameObject* level = Instantiate(Resources::Load<Template>("Prefabs/Level"));
    ASSERT_TRUE(level);
    GameObject* goal2 = Child(level, "Goal2");
    ASSERT_TRUE(goal2);
    // The instance gives no tag, so the one from the nested template stays.
    EXPECT_EQ(goal2->tag, "Goal");
    EXPECT_EQ(goal2->transform().localPosition(), Vector3(0, 0, 10));
    // Blocks comes from the template and Extra from the instance, which is appended after it.
    ASSERT_EQ(goal2->transform().childCount(), 2);
    EXPECT_EQ(goal2->transform().GetChild(1)->gameObject().name, "Extra");
    ASSERT_TRUE(goal2->GetComponent<Mover>());

    GameObject* block1 = Child(goal2, "Blocks/Block1");
    // In the finished copy the object answers to its new name.
    GameObject* renamed = Child(goal2, "Blocks/Renamed");
    ASSERT_TRUE(block1 && renamed);
    EXPECT_FALSE(renamed->activeSelf());
    EXPECT_EQ(block1->tag, "Ground");
    auto* s1 = block1->GetComponent<Spring>();
    EXPECT_FLOAT_EQ(s1->spring, 5);
    EXPECT_EQ(s1->label, "x");
    // The reference was written as "../Block2" and still reaches the object after its renaming,
    // because it is bound to the object and not looked up by the final name.
    EXPECT_EQ(s1->target.Get(), renamed);

    // The plain instance is untouched by the other one's overrides and points inside itself.
    GameObject* goal = Child(level, "Goal");
    ASSERT_TRUE(goal);
    // An override that wrote into the shared Goal template would show here as a spring of 5.
    auto* s = Child(goal, "Blocks/Block1")->GetComponent<Spring>();
    EXPECT_FLOAT_EQ(s->spring, 1);
    EXPECT_EQ(s->target.Get(), Child(goal, "Blocks/Block2"));
    EXPECT_EQ(s->anchor.Get(), &Child(goal, "Blocks/Block2")->transform());
    ASSERT_EQ(s->items.size(), 2u);
    EXPECT_EQ(s->items[0].Get(), Child(goal, "Blocks/Block1"));
    // The climb ends at this instance's root and does not go on to Level.
    EXPECT_EQ(s->items[1].Get(), goal);
    EXPECT_TRUE(Child(goal, "Blocks/Block2")->activeSelf());

    auto* player = Child(level, "Player")->GetComponent<Spring>();
    // A reference from outside can point at an object within a nested instance.
    EXPECT_EQ(player->target.Get(), block1);
    // This Mover was added by the instance and is not in Goal itself, so references must be
    // resolved after such additions.
    EXPECT_EQ(player->mover.Get(), goal2->GetComponent<Mover>());

    // A template whose root is an instance: a variant.
    GameObject* big = Instantiate(Resources::Load<Template>("Prefabs/BigGoal"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->name, "BigGoal");
    EXPECT_EQ(big->transform().localScale(), Vector3(2));
    // The reference written in Goal stays inside the variant's own copy.
    EXPECT_EQ(Child(big, "Blocks/Block1")->GetComponent<Spring>()->target.Get(),
              Child(big, "Blocks/Block2"));
}

struct DamagedCase {
    const char* what;
    // Pairs of a path below the asset root and the text to write there, for cases that need a
    // second template or asset.
    std::vector<std::pair<std::string, std::string>> otherFiles;
    std::string text;  // of Prefabs/Bad
    bool fieldLevel;   // caught by the field check rather than by the structure check
    std::vector<std::string> expected;  // in the one error message
};

// Builds a template whose "weights" value is the given number of arrays, one within another. The
// root object, the component list, the component and its fields already make four levels, so
// Deep(200) reaches 204 against the limit of 64. The brackets balance, which leaves the depth as
// the reason to refuse it.
std::string Deep(int levels) {
    return R"({"name": "A", "components": [{"type": "Spring", "fields": {"weights": )" +
           std::string(size_t(levels), '[') + std::string(size_t(levels), ']') + "}}]}";
}

// The root of the multiplying case: ten instances of L1, whose own files are made in the test
// below. The comma goes before each item but the first, since JSON allows none at the end.
std::string Exponential() {
    return R"({"name": "L0", "children": [)" + [] {
        std::string c;
        for (int i = 0; i < 10; ++i)
            c += std::string(i ? "," : "") + R"({"template": "Prefabs/L1"})";
        return c;
    }() + "]}";
}

// Long because it is one table: each row a damaged file and the message it must give.
TEST_F(TemplateLoading, DamagedFilesFailWithOneMessageNamingFileAndPlace) {
    const std::string bad = "assets/Prefabs/Bad.prefab.json";
    // L1 to L5 each nest the next layer ten times, and L6 is a leaf. An L2 therefore stands for 1
    // + 10 + 100 + 1000 + 10000 = 11,111 objects, and L1 for 1 + 10 × 11,111 = 111,111, past the
    // limit of 100000. The files themselves stay tiny, so a limit on size or depth would not stop
    // them.
    std::vector<std::pair<std::string, std::string>> layers;
    for (int i = 1; i <= 6; ++i) {
        std::string children;
        for (int k = 0; k < 10 && i < 6; ++k)
            children += std::string(k ? "," : "") + R"({"template": "Prefabs/L)" +
                        std::to_string(i + 1) + "\"}";
        layers.push_back({"Prefabs/L" + std::to_string(i) + ".prefab.json",
                          R"({"name": "L", "children": [)" + children + "]}"});
    }
    // Places are written as slash-separated keys and list indexes, so the empty override key,
    // meaning the instance's root, shows as a double slash in "/overrides//components". In the
    // syntax case, column 14 is the closing brace straight after the comma. A fault inside a
    // nested template is reported with both places: where it is nested and where it lies in its
    // own file. The unnamed root appears as "Bad", after its file.
    const DamagedCase cases[] = {
        {"bad syntax", {}, R"({"name": "A",})", false, {bad, "line 1, column 14"}},
        {"not an object", {}, "[1, 2]", false, {bad, "top level must be an object"}},
        {"empty file", {}, "", false, {bad, "line 1, column 1"}},
        {"absurd nesting", {}, Deep(200), false, {bad, "nesting deeper than 64"}},
        {"unknown key", {}, R"({"name": "A", "colour": 1})", false, {bad, "/colour: unknown key"}},
        {"wrong kind of name", {}, R"({"name": 5})", false, {bad, "/name: expected a string"}},
        {"comment that is no text",
         {},
         R"({"components": [{"type": "Spring", "comment": 3}]})",
         false,
         {bad, "/components/0/comment: expected a string"}},
        {"unknown layer",
         {},
         R"({"layer": "Nowhere"})",
         false,
         {bad, "/layer: unknown layer \"Nowhere\""}},
        {"short position",
         {},
         R"({"children": [{"position": [1, 2]}]})",
         false,
         {bad, "/children/0/position: expected an array of 3 numbers"}},
        {"unknown component type",
         {},
         R"({"components": [{"type": "Spring"}, {"type": "Nope"}]})",
         false,
         {bad, "/components/1/type: unknown component type \"Nope\""}},
        {"reference to no object",
         {},
         R"({"components": [{"type": "Spring", "fields": {"target": {"ref": "Missing"}}}]})",
         false,
         {bad, "/components/0/fields/target/ref: no object \"Missing\""}},
        {"relative reference above the root",
         {},
         R"({"components": [{"type": "Spring", "fields": {"target": {"ref": "../x"}}}]})",
         false,
         {bad, "/components/0/fields/target/ref: \"../x\" leads out of the template"}},
        {"reference to a missing component",
         {},
         R"({"components": [{"type": "Spring", "fields": {"mover": {"ref": "", "component": "Mover"}}}]})",
         false,
         {bad, "/components/0/fields/mover/component: object \"\" has no component Mover"}},
        {"asset that names nothing",
         {},
         R"({"components": [{"type": "Spring", "fields": {"effect": {"asset": "Prefabs/None"}}}]})",
         false,
         {bad, "/components/0/fields/effect/asset: \"Prefabs/None\" names no asset"}},
        {"asset outside the root",
         {},
         R"({"components": [{"type": "Spring", "fields": {"effect": {"asset": "../x"}}}]})",
         false,
         {bad, "/components/0/fields/effect/asset", "leaves the asset root"}},
        {"missing nested template",
         {},
         R"({"children": [{"template": "Prefabs/None"}]})",
         false,
         {bad, "/children/0/template: template \"Prefabs/None\"", "names nothing"}},
        {"template nests itself",
         {},
         R"({"children": [{"template": "Prefabs/Bad"}]})",
         false,
         {bad, "/children/0/template", "cycle: Prefabs/Bad -> Prefabs/Bad"}},
        {"templates nest each other",
         {{"Prefabs/B.prefab.json",
           R"({"children": [{"name": "x"}, {"template": "Prefabs/Bad"}]})"}},
         R"({"children": [{"template": "Prefabs/B"}]})",
         false,
         {bad, "/children/0/template", "assets/Prefabs/B.prefab.json: /children/1/template",
          "cycle: Prefabs/Bad -> Prefabs/B -> Prefabs/Bad"}},
        {"nested template damaged",
         {{"Prefabs/B.prefab.json", R"({"name": 1})"}},
         R"({"children": [{"template": "Prefabs/B"}]})",
         false,
         {bad, "/children/0/template", "assets/Prefabs/B.prefab.json: /name: expected a string"}},
        {"override of no object",
         {{"Prefabs/B.prefab.json", R"({"name": "B"})"}},
         R"({"children": [{"template": "Prefabs/B", "overrides": {"Nope": {"active": false}}}]})",
         false,
         {bad, "/children/0/overrides/Nope: no object \"Nope\" in template \"Prefabs/B\""}},
        {"override of no component",
         {{"Prefabs/B.prefab.json", R"({"name": "B"})"}},
         R"({"children": [{"template": "Prefabs/B", "overrides": {"": {"components": {"Spring": {}}}}}]})",
         false,
         {bad, "/children/0/overrides//components/Spring: the object has no component Spring"}},
        {"overrides on a plain object",
         {},
         R"({"overrides": {}})",
         false,
         {bad, "/overrides: overrides belong to a template instance"}},
        {"nesting that multiplies objects",
         layers,
         Exponential(),
         false,
         {"expands to more than 100000 objects"}},
        {"unknown field",
         {},
         R"({"components": [{"type": "Spring", "fields": {"sprung": 1}}]})",
         true,
         {bad, "/components/0/fields/sprung: unknown field"}},
        {"wrong kind of value",
         {},
         R"({"components": [{"type": "Spring", "fields": {"spring": "soft"}}]})",
         true,
         {bad, "/components/0/fields/spring: expected a number, not a string"}},
        {"integer out of range",
         {},
         R"({"components": [{"type": "Spring", "fields": {"count": 1e12}}]})",
         true,
         {bad, "/components/0/fields/count: integer out of range"}},
        {"float out of range",
         {},
         R"({"components": [{"type": "Spring", "fields": {"spring": 1e300}}]})",
         true,
         {bad, "/components/0/fields/spring: number out of range"}},
        {"unknown field in a record",
         {},
         R"({"components": [{"type": "Spring", "fields": {"stages": [{}, {"lo": 1}]}}]})",
         true,
         {bad, "/components/0/fields/stages/1/lo: unknown field"}},
        {"bad list item",
         {},
         R"({"children": [{"components": [{"type": "Spring", "fields": {"weights": [1, "x"]}}]}]})",
         true,
         {bad, "/children/0/components/0/fields/weights/1: expected a number"}},
        {"reference to an object without the component",
         {},
         R"({"components": [{"type": "Spring", "fields": {"mover": {"ref": ""}}}]})",
         true,
         {bad,
          "/components/0/fields/mover: object \"Bad\" has no component that is a "
          "wm::test::Mover"}},
        {"reference to a component of another type",
         {},
         R"({"components": [{"type": "Spring", "fields": {"mover": {"ref": "", "component": "Spring"}}}]})",
         true,
         {bad, "/components/0/fields/mover: the component referred to is not a wm::test::Mover"}},
        {"transform given for a component field",
         {},
         R"({"components": [{"type": "Spring", "fields": {"mover": {"ref": "", "component": "Transform"}}}]})",
         true,
         {bad, "/components/0/fields/mover: the component referred to is not a wm::test::Mover"}},
        {"asset of another kind",
         {{"Data/Thing.asset.json", R"({"type": "LevelList"})"}},
         R"({"components": [{"type": "Spring", "fields": {"effect": {"asset": "Data/Thing"}}}]})",
         true,
         {bad, "/components/0/fields/effect", "\"Data/Thing\" names nothing"}},
        {"bad value in an override names the overriding file",
         {{"Prefabs/B.prefab.json", R"({"name": "B", "components": [{"type": "Spring"}]})"}},
         R"({"children": [{"template": "Prefabs/B", "overrides": {"": {"components": {"Spring": {"fields": {"spring": []}}}}}}]})",
         true,
         {bad, "/children/0/overrides//components/Spring/fields/spring: expected a number"}},
    };
    for (const auto& c : cases) {
        // Names the row in any failure, since all rows run through the same checks.
        SCOPED_TRACE(c.what);
        // Nested files must be in place before the load, which follows them at once.
        for (auto& [path, text] : c.otherFiles) Write(path, text);
        Write("Prefabs/Bad.prefab.json", c.text);
        std::string message;
        {
            LogCapture log(LogLevel::Error);
            // Field errors too fail at load: each component's fields are read into a detached
            // instance of its type.
            auto t = Resources::Load<Template>("Prefabs/Bad");
            EXPECT_EQ(t, nullptr);
            // Also proves that a fault found in a nested file is folded into the outer message and
            // not logged a second time. When this fails it ends the whole test, so later rows do
            // not run.
            ASSERT_EQ(log.lines.size(), 1u) << log.All();
            message = log.lines[0];
        }
        // Each fragment may stand anywhere in the message; their order is not checked.
        for (auto& e : c.expected)
            EXPECT_NE(message.find(e), std::string::npos) << message << "\nlacks: " << e;
        // A failed copy is never woken and is gone after the frame.
        scene.Frame(0.02f);
        EXPECT_EQ(scene.objectCount(), 0u);
        Resources::SetRoot(root.string());  // forget cached files for the next case
        // Several rows write Prefabs/B with different text, so the files must go as well as the
        // cache; otherwise a row could pick up a neighbour's template.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
}

TEST_F(TemplateLoading, OversizedFileIsRefused) {
    // Spaces alone would also fail as JSON. One byte over the limit must be refused for its size,
    // which the message below confirms.
    Write("Prefabs/Big.prefab.json", std::string(json_limits::kMaxFileBytes + 1, ' '));
    LogCapture log(LogLevel::Error);
    EXPECT_EQ(Resources::Load<Template>("Prefabs/Big"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("more than the limit"), std::string::npos) << log.lines[0];
}

}  // namespace
}  // namespace wm::test
