// Every template and data asset the game ships loads and builds without a warning: a broken
// reference, field or nested template in content fails here rather than in play.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/assets/data_asset.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;
namespace fs = std::filesystem;

/// Resource paths (no extension) of the shipped files ending in `suffix`.
std::vector<std::string> Shipped(const std::string& suffix) {
    std::vector<std::string> out;
    const fs::path root = WM_ASSET_DIR;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_regular_file() && rel.size() > suffix.size() &&
            rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(rel.substr(0, rel.size() - suffix.size()));
    }
    return out;
}

TEST_F(GameScene, EveryShippedTemplateBuildsAndEveryDataAssetLoads) {
    std::vector<std::string> templates = Shipped(".prefab.json");
    ASSERT_GT(templates.size(), 10u);
    for (const std::string& path : templates) {
        SCOPED_TRACE(path);
        log.Clear();
        auto t = Resources::Load<Template>(path);
        ASSERT_TRUE(t);
        // Built in a scene of its own, inactive, so that nothing starts or plays.
        auto s = std::make_unique<Scene>();
        GameObject* holder = s->CreateGameObject("Holder");
        holder->SetActive(false);
        EXPECT_TRUE(Instantiate(t, &holder->transform()));
        s.reset();
        EXPECT_EQ(log.Count(LogLevel::Warning, "") + log.Count(LogLevel::Error, ""), 0)
            << (log.lines.empty() ? "" : log.lines.front().message);
    }
    for (const std::string& path : Shipped(".asset.json")) {
        SCOPED_TRACE(path);
        log.Clear();
        std::string file = std::string(WM_ASSET_DIR) + "/" + path + ".asset.json";
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        EXPECT_TRUE(LoadDataAsset(text, file, std::type_index(typeid(void)), error)) << error;
    }
}

}  // namespace
}  // namespace flow_test
