/*
 * Checks how resource paths become cached assets, using files that the tests write below an asset
 * root and load through Resources. A path is given without its extension; the requested type
 * decides which file it names, and a load that fails gives null and a log line. Load, LoadAsync
 * and the references between assets share one cache, so the tests compare pointers to see whether
 * something was read again. The root and the data path are state shared by the whole program, so a
 * test that changes them affects whatever loads next.
 */
#include <gtest/gtest.h>

#include <thread>

#include "test_types.h"

namespace wm::test {
namespace {

namespace fs = std::filesystem;
using ResourcePaths = AssetTest;

TEST_F(ResourcePaths, PathsThatLeaveTheRootOrNameNothingYieldNoneWithAWarning) {
    Write("Prefabs/A.prefab.json", R"({"name": "A"})");
    // These templates outside the root are valid, so the two link cases are refused for where the
    // links lead and not because the target is missing or damaged.
    std::ofstream(base / "Outside.prefab.json") << R"({"name": "Outside"})";
    fs::create_directories(base / "OutDir");
    std::ofstream(base / "OutDir/B.prefab.json") << R"({"name": "B"})";
    fs::create_directories(root / "Links");
    fs::create_symlink(base / "Outside.prefab.json", root / "Links/Out.prefab.json");
    fs::create_directory_symlink(base / "OutDir", root / "LinkDir");

    struct Case {
        std::string path;
        // A part of the warning that tells the reasons apart; the rest of its wording is left
        // open.
        std::string expected;
    };
    // "Prefabs/../../Outside" goes one folder down and two up, so it ends one above the root. The
    // absolute path to Prefabs/A is refused although that file lies inside the root. "Prefabs"
    // exists, but as a folder, and a template path must name a file.
    const Case cases[] = {
        {"../Outside", "leaves the asset root"},
        {"Prefabs/../../Outside", "leaves the asset root"},
        {"/etc/passwd", "is absolute"},
        {(root / "Prefabs/A").string(), "is absolute"},
        {"Links/Out", "leads out of the asset root through a link"},
        {"LinkDir/B", "leads out of the asset root through a link"},
        {"", "an empty resource path"},
        {"Prefabs\\A", "backslash"},
        {"Prefabs/Missing", "names nothing"},
        {"Prefabs", "names nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        {
            // The capture ends with this block, so the count of one belongs to the synchronous
            // load alone.
            LogCapture log(LogLevel::Warning);
            EXPECT_EQ(Resources::Load<Template>(c.path), nullptr);
            ASSERT_EQ(log.lines.size(), 1u) << log.All();
            EXPECT_NE(log.lines[0].find(c.expected), std::string::npos) << log.lines[0];
        }
        // A refused path must still finish its request, or the polling loop below would spin for
        // ever.
        auto request = Resources::LoadAsync<Template>(c.path);
        while (!request.isDone()) std::this_thread::yield();
        EXPECT_EQ(request.Get<Template>(), nullptr);
        EXPECT_EQ(Resources::Resolve(c.path, {Template::kExtension}), "");
    }
    // Failures leave no entry behind, so a file that appears later is not hidden by an earlier
    // miss.
    EXPECT_EQ(Resources::cachedCount(), 0u);

    // Dots that stay inside, and links that stay inside, are fine.
    fs::create_directory_symlink(root / "Prefabs", root / "Alias");
    // The path is normalised before it becomes the asset's name: "./Prefabs//A" is recorded as
    // "Prefabs/A".
    auto a = Resources::Load<Template>("./Prefabs//A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->resourcePath, "Prefabs/A");
    EXPECT_EQ(Resources::Load<Template>("Alias/A")->rootName(), "A");
}

TEST_F(ResourcePaths, LoadCachesUntilUnloadUnusedAssetsDropsWhatNothingHolds) {
    Write("Prefabs/A.prefab.json", R"({"name": "A"})");
    Write("Prefabs/B.prefab.json", R"({"name": "B"})");
    Write("Levels/Second.asset.json", R"({"type": "LevelList"})");
    Write("Levels/First.asset.json",
          R"({"type": "LevelList", "fields": {"next": {"asset": "Levels/Second"}}})");

    // The test holds A strongly and the others through weak pointers, so that apart from A the
    // cache and the assets themselves decide what stays alive.
    auto a = Resources::Load<Template>("Prefabs/A");
    EXPECT_EQ(a, Resources::Load<Template>("Prefabs/A"));
    std::weak_ptr<Template> b = Resources::Load<Template>("Prefabs/B");
    std::weak_ptr<LevelList> first = Resources::Load<LevelList>("Levels/First");
    // Locking works here because the cache still holds First.
    std::weak_ptr<LevelList> second = first.lock()->next;
    // Four, though three were asked for: loading First brought in Second through its "next" field.
    EXPECT_EQ(Resources::cachedCount(), 4u);

    // Second is held by First only; dropping First must release Second in the same call.
    Resources::UnloadUnusedAssets();
    EXPECT_EQ(Resources::cachedCount(), 1u);
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(a, Resources::Load<Template>("Prefabs/A"));

    // Reloading after an unload reads the file again.
    Write("Prefabs/B.prefab.json", R"({"name": "B2"})");
    EXPECT_EQ(Resources::Load<Template>("Prefabs/B")->rootName(), "B2");

    // One asset let go of: it lives while held, and a later load reads the file anew.
    std::weak_ptr<Template> weakA = a;
    // True means the cache gave the asset up; the second call finds nothing to give up and returns
    // false.
    EXPECT_TRUE(Resources::UnloadAsset(a));
    EXPECT_FALSE(Resources::UnloadAsset(a));
    EXPECT_FALSE(weakA.expired());
    Write("Prefabs/A.prefab.json", R"({"name": "A2"})");
    // The old and the new A exist side by side here, since the variable a still holds the old one.
    EXPECT_EQ(Resources::Load<Template>("Prefabs/A")->rootName(), "A2");
    a.reset();
    EXPECT_TRUE(weakA.expired());
}

TEST_F(ResourcePaths, AsyncLoadIsPolledToCompletionAndShared) {
    Write("Prefabs/A.prefab.json", R"({"name": "A", "children": [{"template": "Prefabs/B"}]})");
    Write("Prefabs/B.prefab.json", R"({"name": "B"})");
    Write("Prefabs/Bad.prefab.json", R"({"name": )");

    auto request = Resources::LoadAsync<Template>("Prefabs/A");
    // This text stops in the middle of a value, so the request ends in a parse failure.
    auto bad = Resources::LoadAsync<Template>("Prefabs/Bad");
    EXPECT_EQ(request.path(), "Prefabs/A");
    while (!request.isDone() || !bad.isDone()) std::this_thread::yield();
    auto t = request.Get<Template>();
    ASSERT_TRUE(t);
    // A itself and the nested B.
    EXPECT_EQ(t->objectCount(), 2u);
    EXPECT_EQ(t, Resources::Load<Template>("Prefabs/A"));
    EXPECT_EQ(bad.Get<Template>(), nullptr);
    EXPECT_EQ(request.asset(), t);  // asking again gives the same

    // A cached asset is there at once.
    auto cached = Resources::LoadAsync<Template>("Prefabs/B");
    // B entered the cache as part of A, so no polling is needed.
    EXPECT_TRUE(cached.isDone());
    EXPECT_EQ(cached.Get<Template>(), Resources::Load<Template>("Prefabs/B"));
    ASSERT_TRUE(Instantiate(t));
}

TEST_F(ResourcePaths, RootDefaultsToTheProgramsDataPathOrTheAssetsFolderBesideIt) {
    // An empty root asks for the default: the data path if one is set, otherwise "assets" next to
    // the executable.
    Resources::SetRoot("");
    auto exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(Resources::Root(), (exe.parent_path() / "assets").string());
    Application::dataPath = root.string();
    // The default is worked out again by this call, after the data path has changed.
    Resources::SetRoot("");
    EXPECT_EQ(Resources::Root(), root.string());
    // The data path is static and would otherwise carry this test's folder into later tests.
    Application::dataPath.clear();
}

TEST_F(ResourcePaths, TextFilesLoadAsTheyAreFromDotTxt) {
    // Carriage returns, a two-byte UTF-8 character and a doubled final newline would each show up
    // a conversion or a trim.
    const std::string text = "1.2.3\r\nsecond line \xc3\xa9\n\n";
    Write("Drumo/buildVersion.txt", text);
    Write("Drumo/Other.prefab.json", R"({"name": "Other"})");
    auto version = Resources::Load<TextAsset>("Drumo/buildVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text, text) << "nothing trimmed or converted";
    EXPECT_EQ(version->resourcePath, "Drumo/buildVersion");
    EXPECT_EQ(version, Resources::Load<TextAsset>("Drumo/buildVersion"));

    // Only .txt is text: the template beside it is not, nor is a name with its extension.
    LogCapture warnings;
    EXPECT_EQ(Resources::Load<TextAsset>("Drumo/Other"), nullptr);
    EXPECT_EQ(Resources::Load<TextAsset>("Drumo/buildVersion.txt"), nullptr);
    EXPECT_EQ(Resources::Load<Template>("Drumo/buildVersion"), nullptr);
    EXPECT_EQ(warnings.lines.size(), 3u) << warnings.All();

    // The size limit of every loader holds for text too.
    Write("Big.txt", "x");
    // Grows the file to one byte past the limit without writing that much data.
    fs::resize_file(root / "Big.txt", json_limits::kMaxFileBytes + 1);
    LogCapture errors(LogLevel::Error);
    EXPECT_EQ(Resources::Load<TextAsset>("Big"), nullptr);
    ASSERT_EQ(errors.lines.size(), 1u) << errors.All();
    EXPECT_NE(errors.lines[0].find("more than the limit"), std::string::npos) << errors.lines[0];
}

TEST_F(ResourcePaths, ShippedBuildVersionIsABuildNumberBesideTheVersion) {
    Resources::SetRoot(WM_SOURCE_ASSET_DIR);
    auto version = Resources::Load<TextAsset>("Drumo/buildVersion");
    ASSERT_TRUE(version);
    // Text assets keep their line ends, so the final ones are taken off a copy before the digits
    // are checked.
    std::string number = version->text;
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    // Must stop the test when it fails, because front() on an empty string is undefined.
    ASSERT_FALSE(number.empty());
    EXPECT_NE(number.front(), '0') << number;
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    // The program's own version stays dotted ("0.1.0+1a2b3c4").
    EXPECT_NE(Application::version().find('.'), std::string::npos) << Application::version();
}

}  // namespace
}  // namespace wm::test
