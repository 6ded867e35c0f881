// The key set: found as the one registered subclass, read from a key file, never logged.

#include "framework/services/ad_keys.h"

#include <fstream>
#include <regex>

#include "engine/assets/resources.h"
#include "service_test.h"

namespace test {
namespace {

using Drumo::AdKeys;
using Drumo::AdKeysFromFile;
using wm::LogLevel;

// Gathers the getters for the checks that expect no key at all. A getter missing from this list
// would go unchecked there.
std::vector<std::optional<std::string>> AllKeys(const AdKeys& k) {
    return {k.MaxSdkKey(),
            k.MaxInterstitialAdUnitId(),
            k.MaxRewardedAdUnitId(),
            k.MaxBannerAdUnitId(),
            k.AdjustAppToken(),
            k.AdjustEngagementEventToken(),
            k.AdjustGenericEventToken(),
            k.AdjustLevelEndEventToken(),
            k.AdjustLevelLoopEventToken(),
            k.AdjustLevelStartEventToken(),
            k.AdjustPurchaseEventToken(),
            k.AdjustSessionStartEventToken()};
}

// Overrides one getter; the others keep the base's answer, which is none.
class GameKeys final : public AdKeys {
public:
    std::optional<std::string> MaxSdkKey() const override { return "game"; }
};
class OtherKeys final : public AdKeys {
public:
    std::optional<std::string> MaxSdkKey() const override { return "other"; }
};

// Counts its constructions to show how often a key set is made. It also sets one key to a value,
// one to an empty string and leaves the rest none, the three states a caller can meet.
struct Counted final : AdKeys {
    Counted() { ++made; }
    std::optional<std::string> AdjustAppToken() const override { return "app"; }
    std::optional<std::string> AdjustGenericEventToken() const override { return ""; }
    static inline int made = 0;
};

class KeySetLookup : public ::testing::Test {
protected:
    // The registry is global, so a subclass left in it would be found by the next test, and the
    // one that expects no subclass would fail.
    void TearDown() override { Drumo::ClearDerivativesForTesting<AdKeys>(); }
    LogCapture log;
};

TEST_F(KeySetLookup, WithoutASubclassTheBaseIsUsedAndEveryKeyIsNone) {
    std::unique_ptr<AdKeys> keys = AdKeys::Instantiate();
    ASSERT_TRUE(keys);
    // typeid of a dereferenced pointer to a polymorphic class gives the type of the object itself,
    // so this tells the plain base from a subclass.
    EXPECT_EQ(typeid(*keys), typeid(AdKeys));
    for (const auto& k : AllKeys(*keys)) EXPECT_EQ(k, std::nullopt);
    EXPECT_EQ(log.Count(LogLevel::Error, "AdKeys の派生クラスが見当たりません。"), 1);
}

// Registering the same type twice counts as once and logs no error.
TEST_F(KeySetLookup, TheRegisteredSubclassIsCreatedAfreshOnEveryCall) {
    Drumo::RegisterDerivative<AdKeys, GameKeys>();
    Drumo::RegisterDerivative<AdKeys, GameKeys>();
    std::unique_ptr<AdKeys> a = AdKeys::Instantiate(), b = AdKeys::Instantiate();
    EXPECT_EQ(typeid(*a), typeid(GameKeys));
    EXPECT_EQ(typeid(*b), typeid(GameKeys));
    // Both objects are alive here, so different addresses prove two separate instances.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->MaxSdkKey(), "game");
    EXPECT_EQ(log.Count(LogLevel::Error, ""), 0);
}

// Registration order decides, not the class: OtherKeys comes first and its key is returned.
TEST_F(KeySetLookup, OfTwoSubclassesTheFirstRegisteredIsUsed) {
    Drumo::RegisterDerivative<AdKeys, OtherKeys>();
    Drumo::RegisterDerivative<AdKeys, GameKeys>();
    EXPECT_EQ(AdKeys::Instantiate()->MaxSdkKey(), "other");
}

// UseAdKeysForAttribution installs a source that builds a new key set for each request, so two
// requests raise the count to 2 rather than sharing one object.
TEST_F(KeySetLookup, AttributionWrappersGetTheKeysOfAFreshKeySetAtEachStart) {
    Drumo::RegisterDerivative<AdKeys, Counted>();
    Drumo::HyperCasual::UseAdKeysForAttribution();
    Drumo::HyperCasual::AttributionKeys a = Drumo::HyperCasual::InstantiateAttributionKeys();
    Drumo::HyperCasual::InstantiateAttributionKeys();
    // The source is global too and is removed before the checks, so that no later test gets its
    // keys from here.
    Drumo::HyperCasual::SetAttributionKeySource(nullptr);
    EXPECT_EQ(Counted::made, 2);
    EXPECT_EQ(a.adjustAppToken, "app");
    EXPECT_EQ(a.adjustGenericEventToken, "");
    EXPECT_EQ(a.adjustPurchaseEventToken, "") << "none is empty to the wrappers";
}

class KeyFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wm_keys_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root / "Config");
        wm::Resources::SetRoot(root.string());
    }
    void TearDown() override {
        wm::Resources::SetRoot("");
        std::filesystem::remove_all(root);
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a test constructs its AdKeysFromFile.
    void Write(const std::string& text) {
        std::ofstream(root / "Config" / "AdKeys.json", std::ios::binary) << text;
    }
    std::filesystem::path root;
    LogCapture log;
};

// None and empty must stay distinct: a member missing from the file reads as none, while one
// written as "" reads as an empty string.
TEST_F(KeyFile, AnAbsentMemberIsNoneAndAnEmptyOneIsEmpty) {
    Write(R"({"MaxSdkKey": "sdk-secret-1", "AdjustGenericEventToken": "",
              "AdjustAppToken": "tok-secret-2"})");
    AdKeysFromFile keys("Config/AdKeys");
    EXPECT_EQ(keys.MaxSdkKey(), "sdk-secret-1");
    EXPECT_EQ(keys.AdjustAppToken(), "tok-secret-2");
    EXPECT_EQ(keys.AdjustGenericEventToken(), "");
    EXPECT_EQ(keys.AdjustPurchaseEventToken(), std::nullopt);
    EXPECT_EQ(keys.MaxBannerAdUnitId(), std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

// A wrong type is an error and leaves that key none; an unknown name is a warning. Neither spoils
// the good member beside them. The log may carry member names, but none of the three values.
TEST_F(KeyFile, BadMembersAreNamedButTheirValuesNeverLogged) {
    Write(R"({"MaxSdkKey": 12345678, "MaxBannerAdUnitId": "banner-secret",
              "MaxSdkKeys": "typo-secret"})");
    AdKeysFromFile keys("Config/AdKeys");
    EXPECT_EQ(keys.MaxSdkKey(), std::nullopt);
    EXPECT_EQ(keys.MaxBannerAdUnitId(), "banner-secret");
    EXPECT_EQ(log.Count(LogLevel::Error, "\"MaxSdkKey\" is not a string"), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "\"MaxSdkKeys\" is no key"), 1);
    for (const char* secret : {"12345678", "banner-secret", "typo-secret"})
        EXPECT_FALSE(log.AnyContains(secret)) << secret;
}

TEST_F(KeyFile, AMissingOrDamagedFileLeavesEveryKeyNoneWithoutQuotingIt) {
    // A case without text has no file at all. The texts that are written contain the word secret,
    // so one search of the log shows whether any content was quoted.
    struct Case {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {{"missing", std::nullopt},
                 {"damaged", std::string(R"({"MaxSdkKey": "damaged-secret)")},
                 {"not an object", std::string(R"(["array-secret"])")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before; removing a file that does not exist is no error.
        std::filesystem::remove(root / "Config" / "AdKeys.json");
        if (c.text) Write(*c.text);
        log.Clear();
        AdKeysFromFile keys("Config/AdKeys");
        for (const auto& k : AllKeys(keys)) EXPECT_EQ(k, std::nullopt);
        EXPECT_EQ(log.Count(LogLevel::Error, "AdKeys: "), 1);
        EXPECT_FALSE(log.AnyContains("secret"));
    }
}

TEST(ShippedKeyFile, HoldsEveryKeyInItsFormAndNoPurchaseToken) {
    LogCapture log;
    wm::Resources::SetRoot(WM_ASSET_DIR);
    AdKeysFromFile keys("Config/AdKeys");
    // The constructor has read the file by now, so the root can be reset before the getters are
    // called.
    wm::Resources::SetRoot("");
    EXPECT_TRUE(log.lines.empty());

    struct Form {
        const char* name;
        std::optional<std::string> value;
        // regex_match must cover the whole value, so an empty pattern accepts nothing but an empty
        // string, and the repeat counts fix the exact length.
        const char* pattern;
    } forms[] = {
        {"MaxSdkKey", keys.MaxSdkKey(), "[A-Za-z0-9_-]{86}"},
        {"MaxInterstitialAdUnitId", keys.MaxInterstitialAdUnitId(), "[0-9a-f]{16}"},
        {"MaxRewardedAdUnitId", keys.MaxRewardedAdUnitId(), "[0-9a-f]{16}"},
        {"MaxBannerAdUnitId", keys.MaxBannerAdUnitId(), "[0-9a-f]{16}"},
        {"AdjustAppToken", keys.AdjustAppToken(), "[a-z0-9]{12}"},
        // No token events, and generic events go out with the empty token.
        {"AdjustEngagementEventToken", keys.AdjustEngagementEventToken(), ""},
        {"AdjustGenericEventToken", keys.AdjustGenericEventToken(), ""},
        {"AdjustLevelEndEventToken", keys.AdjustLevelEndEventToken(), ""},
        {"AdjustLevelLoopEventToken", keys.AdjustLevelLoopEventToken(), ""},
        {"AdjustLevelStartEventToken", keys.AdjustLevelStartEventToken(), ""},
        {"AdjustSessionStartEventToken", keys.AdjustSessionStartEventToken(), ""},
    };
    for (const Form& f : forms) {
        // Stops here when a key is none, since the next line dereferences the optional.
        ASSERT_TRUE(f.value) << f.name;
        EXPECT_TRUE(std::regex_match(*f.value, std::regex(f.pattern))) << f.name;
    }
    EXPECT_EQ(keys.AdjustPurchaseEventToken(), std::nullopt);
}

}  // namespace
}  // namespace test
