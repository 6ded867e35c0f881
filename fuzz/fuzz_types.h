/*
 * Component and asset types whose VisitFields methods hand their fields to a visitor by name,
 * covering scalars, nested structs, nested vectors and references to objects and assets.
 * SetUpFuzzing registers them, writes a small asset tree into a new temporary folder and makes
 * that the asset root. It has to run before an input is loaded, since inputs refer to these types
 * and files by name.
 */
#pragma once
// Types and an asset root shared by the loader fuzz targets.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/core.h"

namespace wm::fuzz {

struct Range {
    float low = 0, high = 1;
    void VisitFields(FieldVisitor& v) {
        v("low", low);
        v("high", high);
    }
};

class Body : public Component {
public:
    float mass = 1;
    void VisitFields(FieldVisitor& v) override { v("mass", mass); }
};

class Probe : public Component {
public:
    int count = 0;
    bool flag = false;
    double precise = 0;
    std::string label;
    Vector2 size{0};
    Vector3 offset{0};
    Vector4 plane{0};
    Quaternion turn{1, 0, 0, 0};
    Color color;
    Range range;
    std::vector<Range> ranges;
    std::vector<std::vector<int>> grid;
    // Packs its bits and hands out proxies instead of bool references, so a visitor cannot treat
    // it like the other vectors.
    std::vector<bool> bits;
    Ref<GameObject> target;
    Ref<Body> body;
    Ref<Transform> anchor;
    std::vector<Ref<Component>> any;
    std::shared_ptr<Template> spawn;
    void VisitFields(FieldVisitor& v) override {
        v("count", count);
        v("flag", flag);
        v("precise", precise);
        v("label", label);
        v("size", size);
        v("offset", offset);
        v("plane", plane);
        v("turn", turn);
        v("color", color);
        v("range", range);
        v("ranges", ranges);
        v("grid", grid);
        v("bits", bits);
        v("target", target);
        v("body", body);
        v("anchor", anchor);
        v("any", any);
        v("spawn", spawn);
    }
};

class Table : public DataAsset {
public:
    std::vector<Range> entries;
    std::vector<std::string> names;
    // The owner's own type, so one table can name another and form a chain.
    std::shared_ptr<Table> next;
    std::shared_ptr<Template> level;
    void VisitFields(FieldVisitor& v) override {
        v("entries", entries);
        v("names", names);
        v("next", next);
        v("level", level);
    }
};

/// Registers the types and an asset root holding a few files that inputs may name.
inline void SetUpFuzzing() {
    Log::SetEcho(false);
    auto& r = TypeRegistry::Instance();
    r.RegisterComponent<Body>("Body");
    r.RegisterComponent<Probe>("Probe");
    r.RegisterAsset<Table>("Table");
    RegisterAssetTypes();
    // Static because the exit handler below captures nothing and still needs the path; constructed
    // before the handler is registered, so it is destroyed only after the handler has run.
    static std::filesystem::path base;
    char pattern[] = "/tmp/wm_fuzz_XXXXXX";
    base = mkdtemp(pattern);
    // The error_code overload keeps a failed removal from throwing out of an exit handler, which
    // would terminate the process.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    });
    std::filesystem::path root = base / "assets";
    std::filesystem::create_directories(root / "Prefabs");
    std::filesystem::create_directories(root / "Data");
    // The stream is a temporary, so the file is flushed and closed by the end of the statement.
    std::ofstream(root / "Prefabs/A.prefab.json")
        << R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Body"}]}]})";
    std::ofstream(root / "Data/T.asset.json") << R"({"type": "Table", "fields": {"names": ["x"]}})";
    Resources::SetRoot(root.string());
}

}  // namespace wm::fuzz
