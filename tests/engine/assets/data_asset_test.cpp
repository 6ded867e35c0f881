/*
 * Checks that JSON files under a test root load as typed assets, and that broken ones give null
 * with a single error telling where the trouble is. The fixture registers two small types, one
 * with a field and one with none, so that a file's "type" can be matched to them. The tests write
 * files, then load them by a path that leaves out the root and the .asset.json ending. Loading a
 * file also loads the asset it refers to, so both must be written first.
 */
#include <gtest/gtest.h>

#include "test_types.h"

namespace wm::test {
namespace {

class Tuning : public DataAsset {
public:
    float gravity = -9.81f;
    // The name passed here is the key looked up under "fields"; a file without it leaves the
    // initial value, so Tuning/Default keeps -9.81.
    void VisitFields(FieldVisitor& v) override { v("gravity", gravity); }
};

// Overrides no VisitFields, so a file that names just the type loads, while one that adds "fields"
// is refused.
class Plain : public Asset {};

class DataAssets : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        TypeRegistry::Instance().RegisterAsset<Tuning>("Tuning");
        TypeRegistry::Instance().RegisterAsset<Plain>("Plain");
    }
};

TEST_F(DataAssets, LevelTableLoadsByPathThroughTheRegistry) {
    Write("LevelTables/Main.asset.json", R"({"type": "LevelList", "fields": {
      "_levelMetaDataList": [
        {"loadPath": "Levels/Level1", "guid": "a1"},
        {"loadPath": "Levels/Level2"}],
      "next": {"asset": "LevelTables/Other"}}})");
    Write("LevelTables/Other.asset.json",
          R"({"type": "LevelList", "fields": {"_levelMetaDataList": []}})");
    Write("Tuning/Default.asset.json", R"({"type": "Tuning"})");
    Write("Tuning/Plain.asset.json", R"({"type": "Plain"})");

    auto table = Resources::Load<LevelList>("LevelTables/Main");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->resourcePath, "LevelTables/Main");
    ASSERT_EQ(table->_levelMetaDataList.size(), 2u);
    EXPECT_EQ(table->_levelMetaDataList[0].loadPath, "Levels/Level1");
    EXPECT_EQ(table->_levelMetaDataList[0].guid, "a1");
    EXPECT_EQ(table->_levelMetaDataList[1].loadPath, "Levels/Level2");
    EXPECT_EQ(table->_levelMetaDataList[1].guid, "");
    ASSERT_TRUE(table->next);
    // The reference and a direct load of the same path must compare equal, so a repeated load has
    // to give what the reference holds.
    EXPECT_EQ(table->next, Resources::Load<LevelList>("LevelTables/Other"));
    EXPECT_FLOAT_EQ(Resources::Load<Tuning>("Tuning/Default")->gravity, -9.81f);  // default kept
    EXPECT_TRUE(Resources::Load<Plain>("Tuning/Plain"));  // no fields: any registered asset
}

TEST_F(DataAssets, DamagedDataAssetsFailWithOneMessageNamingFileAndPlace) {
    const std::string file = "assets/LevelTables/Bad.asset.json";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> expected;
        // Text for LevelTables/Other; when empty, the loop does not write that file.
        std::string otherFile = "";
    };
    // The syntax error is placed at the last character of the unexpected token: "fields" with its
    // quotes fills columns 22 to 29. Pointers count list entries from 0, so /1/loadPath lies in
    // the second record.
    const Case cases[] = {
        {"bad syntax", R"({"type": "LevelList" "fields": {}})", {file, "line 1, column 29"}},
        {"unknown top-level key",
         R"({"type": "LevelList", "field": {}})",
         {file, "/field: unknown key"}},
        {"no type",
         R"({"fields": {}})",
         {file, "/type: expected the name of a registered asset type"}},
        {"unknown type", R"({"type": "Nope"})", {file, "/type: unknown asset type \"Nope\""}},
        {"another registered type",
         R"({"type": "Tuning"})",
         {file, "/type: a Tuning, not the LevelList asked for"}},
        {"unknown field",
         R"({"type": "LevelList", "fields": {"levels": []}})",
         {file, "/fields/levels: unknown field"}},
        {"wrong kind in a record",
         R"({"type": "LevelList", "fields": {"_levelMetaDataList": [{"loadPath": "a"}, {"loadPath": 3}]}})",
         {file, "/fields/_levelMetaDataList/1/loadPath: expected a string, not a number"}},
        {"list of the wrong kind",
         R"({"type": "LevelList", "fields": {"_levelMetaDataList": {}}})",
         {file, "/fields/_levelMetaDataList: expected an array, not an object"}},
        {"reference to a scene object",
         R"({"type": "LevelList", "fields": {"next": {"ref": "x"}}})",
         {file, "/fields/next: expected an asset"}},
        {"asset that names nothing",
         R"({"type": "LevelList", "fields": {"next": {"asset": "LevelTables/None"}}})",
         {file, "/fields/next", "names nothing"}},
        {"assets that refer to each other",
         R"({"type": "LevelList", "fields": {"next": {"asset": "LevelTables/Other"}}})",
         {file, "/fields/next", "cycle: LevelTables/Bad -> LevelTables/Other -> LevelTables/Bad"},
         R"({"type": "LevelList", "fields": {"next": {"asset": "LevelTables/Bad"}}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path, so each round must read the new text and not answer from an
        // earlier load.
        Resources::SetRoot(root.string());
        Write("LevelTables/Bad.asset.json", c.text);
        if (!c.otherFile.empty()) Write("LevelTables/Other.asset.json", c.otherFile);
        LogCapture log(LogLevel::Error);
        EXPECT_EQ(Resources::Load<LevelList>("LevelTables/Bad"), nullptr);
        // Stops the test when the count is wrong, since the checks below index the first line.
        ASSERT_EQ(log.lines.size(), 1u) << log.All();
        for (auto& e : c.expected)
            EXPECT_NE(log.lines[0].find(e), std::string::npos) << log.lines[0] << "\nlacks: " << e;
    }
    // The message must point at /fields itself, not at /fields/x, because the type takes no fields
    // whatever their names.
    Write("Tuning/Plain.asset.json", R"({"type": "Plain", "fields": {"x": 1}})");
    LogCapture log(LogLevel::Error);
    EXPECT_EQ(Resources::Load<Plain>("Tuning/Plain"), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(
        log.lines[0].find("assets/Tuning/Plain.asset.json: /fields: Plain declares no fields"),
        std::string::npos)
        << log.lines[0];
}

}  // namespace
}  // namespace wm::test
