// Events wired in templates: {"ref": ..., "call": ...} to operations that take the arguments.

#include <gtest/gtest.h>

#include "engine/core/event.h"
#include "test_types.h"

namespace wm::test {
namespace {

// The argument that onContact carries. An operation wired to that event takes a const Contact& or,
// like Open, nothing at all.
struct Contact {
    float speed = 0;
};

// The names given to the visitor are the keys a template uses under "fields", and they return in
// error paths such as /fields/onClick, so renaming one breaks the JSON and the expected messages
// below.
class Emitter : public Component {
public:
    Event<> onClick;
    Event<const Contact&> onContact;
    void VisitFields(FieldVisitor& v) override {
        v("onClick", onClick);
        v("onContact", onContact);
    }
};

class Listener : public Component {
public:
    // Held by each instance, so a test can tell which copy of the template was called, and in what
    // order.
    std::vector<std::string> log;
    void Open() { log.push_back("open"); }
    // The cast drops the fraction, so a speed of 21 logs as "contact 21" and not "contact
    // 21.000000".
    void OnContact(const Contact& c) { log.push_back("contact " + std::to_string(int(c.speed))); }
    // Its int matches neither event of Emitter. Wiring it to onContact must fail just as an
    // unknown name does.
    void Count(int) {}
    const InvokeTable* GetInvokeTable() const override {
        // Built on the first call and shared by all Listeners; being static, it outlives the call
        // that returns its address. The strings are what "call" is matched against.
        static const InvokeTable t = InvokeTable::Of<Listener>({{"Open", &Listener::Open}})
                                         .With("OnContact", &Listener::OnContact)
                                         .With("Count", &Listener::Count);
        return &t;
    }
};

class EventWiring : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The type names must be known before a template that uses them is loaded.
        TypeRegistry::Instance().RegisterComponent<Emitter>("Emitter");
        TypeRegistry::Instance().RegisterComponent<Listener>("Listener");
    }
    // Puts `fields` into an Emitter whose child Hud has a Mover and a Listener, expects the load
    // to fail, and returns the errors logged meanwhile.
    std::string LoadError(const std::string& fields) {
        Write("Prefabs/W.prefab.json", R"({"components": [{"type": "Emitter", "fields": )" +
                                           fields + R"(}], "children": [{"name": "Hud",
               "components": [{"type": "Mover"}, {"type": "Listener"}]}]})");
        // Set up before the load, so that its errors are caught.
        LogCapture log(LogLevel::Error);
        auto t = Resources::Load<Template>("Prefabs/W");
        EXPECT_FALSE(t);
        return log.All();
    }
};

TEST_F(EventWiring, CallsReachTheWiredOperationsOfEachCopy) {
    // Hud lists Mover before Listener, so a call that names no component has to get past one
    // without the operation.
    Write("Prefabs/W.prefab.json", R"({"components": [{"type": "Emitter", "fields": {
        "onClick": {"ref": "Hud", "call": "Open"},
        "onContact": [{"ref": "Hud", "component": "Listener", "call": "OnContact"},
                      {"ref": "Hud", "call": "Open"}]}}],
      "children": [{"name": "Hud", "components": [{"type": "Mover"}, {"type": "Listener"}]}]})");
    auto t = Resources::Load<Template>("Prefabs/W");
    ASSERT_TRUE(t);
    GameObject* a = Instantiate(t);
    GameObject* b = Instantiate(t);
    ASSERT_TRUE(a && b);
    // Runs both wired calls in list order: "contact 21", then "open" from an operation that
    // ignores the argument. The click below adds the second "open".
    a->GetComponent<Emitter>()->onContact.Invoke(Contact{21});
    a->GetComponent<Emitter>()->onClick.Invoke();
    auto* la = a->transform().Find("Hud")->gameObject().GetComponent<Listener>();
    auto* lb = b->transform().Find("Hud")->gameObject().GetComponent<Listener>();
    EXPECT_EQ(la->log, (std::vector<std::string>{"contact 21", "open", "open"}));
    EXPECT_TRUE(lb->log.empty());  // each copy calls its own objects
}

TEST_F(EventWiring, BadCallsFailTheLoadNamingFileAndPlace) {
    struct Case {
        const char* what;
        const char* fields;
        // Place and reason. The path ends at the event when the call can't be matched, goes on to
        // /ref or /call when that entry itself is wrong, and counts list entries from 0, so /1 is
        // the second.
        const char* message;
    } cases[] = {
        {"unknown operation", R"({"onClick": {"ref": "Hud", "call": "Fly"}})",
         "/fields/onClick: object \"Hud\" has no component with an operation \"Fly\""},
        {"operation taking other arguments", R"({"onContact": {"ref": "Hud", "call": "Count"}})",
         "/fields/onContact: object \"Hud\" has no component with an operation \"Count\""},
        {"named component without it",
         R"({"onClick": {"ref": "Hud", "component": "Mover", "call": "Open"}})",
         "/fields/onClick: Mover has no operation \"Open\""},
        {"call on a transform",
         R"({"onClick": {"ref": "Hud", "component": "Transform", "call": "Open"}})",
         "/fields/onClick: a Transform has no operation \"Open\""},
        {"reference without a call", R"({"onClick": {"ref": "Hud"}})",
         "/fields/onClick: expected a call"},
        {"call that is not a name", R"({"onClick": {"ref": "Hud", "call": 3}})",
         "/fields/onClick/call: expected the name of an operation"},
        {"second of a list",
         R"({"onClick": [{"ref": "Hud", "call": "Open"}, {"ref": "Hud", "call": "X"}]})",
         "/fields/onClick/1: object \"Hud\""},
        {"missing object", R"({"onClick": {"ref": "Nowhere", "call": "Open"}})",
         "/fields/onClick/ref: no object \"Nowhere\""},
    };
    for (const Case& c : cases) {
        std::string log = LoadError(c.fields);
        EXPECT_NE(log.find("Prefabs/W.prefab.json"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
    }
}

TEST_F(EventWiring, NullClearsAndVisitorsWithoutEventsSkipThem) {
    Write("Prefabs/W.prefab.json",
          R"({"components": [{"type": "Emitter", "fields": {"onClick": null}}]})");
    auto t = Resources::Load<Template>("Prefabs/W");
    ASSERT_TRUE(t);
    GameObject* go = Instantiate(t);
    ASSERT_TRUE(go);
    // An explicit null is a valid value: the load succeeds and the event has no calls.
    EXPECT_EQ(go->GetComponent<Emitter>()->onClick.callCount(), 0);
    JsonFieldWriter writer;
    // VisitFields hands the writer both events, yet onClick leaves no key in the result, not even
    // a null.
    auto json = writer.Write([&](FieldVisitor& v) { go->GetComponent<Emitter>()->VisitFields(v); });
    EXPECT_FALSE(json.contains("onClick"));
}

}  // namespace
}  // namespace wm::test
