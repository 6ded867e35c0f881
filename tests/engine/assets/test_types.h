/*
 * Supplies the asset tests with types to load and a throwaway directory to load them from. The
 * component and data types hand their fields to a FieldVisitor by name, and RegisterTestTypes
 * enters the components and the data asset in the TypeRegistry. AssetTest does that registration
 * in SetUp, then points Resources at an empty root, so a test can Write files there and load them
 * by relative path. LogCapture can be placed around a load to gather the messages it logs.
 */
#pragma once
// Small component and data-asset types for the asset tests, and a temporary asset root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/core.h"

namespace wm::test {

enum class Mode { Idle = 0, Run = 1, Fly = 2 };

struct Limits {
    float low = 0;
    float high = 1;
    void VisitFields(FieldVisitor& v) {
        v("low", low);
        v("high", high);
    }
};

class Mover : public Component {
public:
    float speed = 2;
    void VisitFields(FieldVisitor& v) override { v("speed", speed); }
};

// Mixes scalars, an enum, maths types, a nested struct, lists, references to objects and
// components, and a shared asset, so that one component takes the visitor through many kinds of
// field.
class Spring : public Component {
public:
    float spring = 1;
    int count = 0;
    double precise = 0;
    bool flag = false;
    std::string label;
    Mode mode = Mode::Idle;
    Vector2 size{0};
    Vector3 offset{0};
    Vector4 plane{0};
    Quaternion turn{1, 0, 0, 0};
    Color color;
    Limits limits;
    std::vector<float> weights;
    std::vector<Limits> stages;
    Ref<GameObject> target;
    Ref<Mover> mover;
    Ref<Transform> anchor;
    std::vector<Ref<GameObject>> items;
    std::shared_ptr<Template> effect;

    // What Awake saw: every field and reference must already be set.
    bool awakeSawTarget = false;
    float awakeSawSpring = 0;
    // Counted rather than flagged, so that a second Awake on the same component shows up.
    int awakeCalls = 0;

    void Awake() override {
        ++awakeCalls;
        awakeSawTarget = bool(target);
        awakeSawSpring = spring;
    }
    void VisitFields(FieldVisitor& v) override {
        v("spring", spring);
        v("count", count);
        v("precise", precise);
        v("flag", flag);
        v("label", label);
        v("mode", mode);
        v("size", size);
        v("offset", offset);
        v("plane", plane);
        v("turn", turn);
        v("color", color);
        v("limits", limits);
        v("weights", weights);
        v("stages", stages);
        v("target", target);
        v("mover", mover);
        v("anchor", anchor);
        v("items", items);
        v("effect", effect);
    }
};

class LevelList : public DataAsset {
public:
    struct Entry {
        std::string loadPath;
        std::string guid;
        void VisitFields(FieldVisitor& v) {
            v("loadPath", loadPath);
            v("guid", guid);
        }
    };
    std::vector<Entry> _levelMetaDataList;
    // This pointer owns its target, so two lists that name each other would keep both alive.
    std::shared_ptr<LevelList> next;
    void VisitFields(FieldVisitor& v) override {
        v("_levelMetaDataList", _levelMetaDataList);
        v("next", next);
    }
};

// Runs again before each AssetTest test, so within one process the same names are registered
// repeatedly.
inline void RegisterTestTypes() {
    auto& r = TypeRegistry::Instance();
    r.RegisterComponent<Spring>("Spring");
    r.RegisterComponent<Mover>("Mover");
    r.RegisterAsset<LevelList>("LevelList");
    RegisterAssetTypes();
}

/// Collects log lines of one level and above while alive.
class LogCapture {
public:
    explicit LogCapture(LogLevel min = LogLevel::Warning) {
        // The listener holds a pointer to this object, so the object must stay in place until the
        // destructor removes the listener; the deleted copy operations see to that.
        id = Log::AddListener(
            [this, min](LogLevel level, std::string_view message, std::string_view) {
                if (level >= min) lines.emplace_back(message);
            });
    }
    ~LogCapture() { Log::RemoveListener(id); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string All() const {
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }
    std::vector<std::string> lines;

private:
    int id;
};

/// A fresh asset root "<tmp>/assets" for each test, with a scene to instantiate into.
class AssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTypes();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal. The result points into the array, and base copies it before the
        // array goes away.
        char pattern[] = "/tmp/wm_assets_XXXXXX";
        base = mkdtemp(pattern);
        root = base / "assets";
        std::filesystem::create_directories(root);
        Resources::SetRoot(root.string());
    }
    void TearDown() override {
        // The root is reset before the directory is deleted, so Resources is not left pointing at
        // a path that no longer exists.
        Resources::SetRoot("");
        std::filesystem::remove_all(base);
    }
    void Write(const std::string& relative, const std::string& text) {
        auto path = root / relative;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file when Write returns.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::filesystem::path base, root;
    Scene scene;
};

}  // namespace wm::test
