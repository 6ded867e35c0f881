// The game's key set: registered as the services' one AdKeys subclass, read from the shipped key
// file, never quoted in the log; and what its empty tokens mean to the attribution service.

#include "game/flow/ad_keys_prototype.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/resources.h"
#include "game/flow/register.h"
#include "tests/framework/services/service_test.h"
#include "tests/framework/services/services_fixture.h"

namespace {

using Drumo::AdKeys;
using Drumo::AdKeysFromFile;
using Key = std::optional<std::string>;

// The order must match AdKeys::KeyNames(), as the tests use one index for both. An absent key is
// nullopt and differs from a key that is present but empty; slot 10, the purchase token, is the
// one where this matters.
std::vector<Key> AllKeys(const AdKeys& k) {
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

// The resource root and the registered subclasses outlive a single test, so each test sets them up
// and clears them again.
class GameKeySet : public ::testing::Test {
protected:
    void SetUp() override {
        wm::Resources::SetRoot(WM_ASSET_DIR);
        RegisterGameFlowTypes();
    }
    void TearDown() override {
        // Takes the registration back, so that the next SetUp registers the type afresh rather
        // than a second time.
        Drumo::ClearDerivativesForTesting<AdKeys>();
        wm::Resources::SetRoot("");
    }
    test::LogCapture log;
};

TEST_F(GameKeySet, TheServicesCreateTheGamesKeysFromTheShippedFile) {
    std::unique_ptr<AdKeys> keys = AdKeys::Instantiate();
    ASSERT_TRUE(keys);
    // Dereferencing gives the object's dynamic type, so this demands exactly the game's class and
    // not just some AdKeys.
    EXPECT_EQ(typeid(*keys), typeid(AdKeysPrototype));
    // The same file read through the plain file class serves as the reference; only slot 10 is
    // then changed, because the game's class reports no purchase token whatever the file holds.
    std::vector<Key> expected = AllKeys(AdKeysFromFile("Config/AdKeys"));
    expected[10] = std::nullopt;  // no purchase event
    std::vector<Key> actual = AllKeys(*keys);
    // Compared one by one so that a failure names the slot, never the key.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(actual[i] == expected[i]) << AdKeys::KeyNames()[i];
    for (size_t i : {0, 1, 2, 3, 4})
        EXPECT_TRUE(actual[i] && !actual[i]->empty()) << AdKeys::KeyNames()[i];
    // These slots must hold an empty string, not nullopt. With 0 to 4 above and the purchase slot
    // 10 they account for all twelve.
    for (size_t i : {5, 6, 7, 8, 9, 11}) EXPECT_EQ(actual[i], "") << AdKeys::KeyNames()[i];
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(GameKeySet, NoKeyValueReachesTheLog) {
    // Also when the services make the set several times, as each wrapper start does.
    std::vector<Key> keys;
    for (int i = 0; i < 3; ++i) keys = AllKeys(*AdKeys::Instantiate());
    // Creates the keys along the attribution path too, then removes the key source so that it does
    // not stay set for later tests.
    Drumo::HyperCasual::UseAdKeysForAttribution();
    Drumo::HyperCasual::InstantiateAttributionKeys();
    Drumo::HyperCasual::SetAttributionKeySource(nullptr);
    for (const Key& k : keys) {
        // An empty string is contained in every line, so searching for one would fail as soon as
        // anything was logged.
        if (!k || k->empty()) continue;
        // AnyContains yields only a bool, so a failure here does not print the key itself.
        EXPECT_FALSE(log.AnyContains(*k));
    }
}

TEST_F(GameKeySet, APurchaseTokenInTheFileIsIgnored) {
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/wm_game_keys_XXXXXX";
    std::filesystem::path root = mkdtemp(pattern);
    std::filesystem::create_directories(root / "Config");
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the keys are read from it.
    std::ofstream(root / "Config" / "AdKeys.json")
        << R"({"AdjustAppToken": "abcdefabcdef", "AdjustPurchaseEventToken": "buy001"})";
    wm::Resources::SetRoot(root.string());
    // The getters are called after the folder is gone, so the test also needs the file to have
    // been read by the time this returns.
    std::unique_ptr<AdKeys> keys = AdKeys::Instantiate();
    wm::Resources::SetRoot("");
    std::filesystem::remove_all(root);
    // Shows that the temporary file really was read; otherwise the missing purchase token below
    // would prove nothing.
    EXPECT_EQ(keys->AdjustAppToken(), "abcdefabcdef");
    EXPECT_EQ(keys->AdjustPurchaseEventToken(), std::nullopt);
}

/// The attribution wrapper started with the game's keys.
class GameKeysForAttribution : public Drumo::HyperCasual::testing::ServicesFixture {
protected:
    // The base fixture is set up first and torn down last, so its services are there while the
    // keys are registered and removed.
    void SetUp() override {
        ServicesFixture::SetUp();
        wm::Resources::SetRoot(WM_ASSET_DIR);
        RegisterGameFlowTypes();
        Drumo::HyperCasual::UseAdKeysForAttribution();
    }
    void TearDown() override {
        Drumo::ClearDerivativesForTesting<AdKeys>();
        wm::Resources::SetRoot("");
        ServicesFixture::TearDown();
    }
};

TEST_F(GameKeysForAttribution, NoTokenEventIsSentButGenericEventsGoOutWithTheEmptyToken) {
    Drumo::HyperCasual::AdjustWrapper* adjust = MakeAdjust();
    adjust->engagementEventInterval = 1;
    adjust->ManualStart();  // session start
    adjust->OnLevelStart();
    adjust->OnLevelEnd(false);
    adjust->OnLevelEnd(true);       // level end and loop
    for (int i = 0; i < 60; ++i) {  // 3 s: three engagement intervals
        // Each turn advances the scene by 0.05 s and then updates the wrapper by hand, as the test
        // drives it directly.
        scene->Frame(0.05);
        adjust->ManualUpdate();
    }
    adjust->SendEvent(Drumo::HyperCasual::Analytics::Event("zu_level_start", {}));

    auto start = wm::testing::Records("attribution", "call", "start");
    ASSERT_EQ(start.size(), 1u);
    // The record holds the token's length, so the check can be made without the token appearing in
    // the test.
    EXPECT_EQ(start[0]["app_token_length"], 12) << "started with the game's app token";
    // A single record shows that the session, level and engagement events above sent nothing,
    // though each had its occasion.
    auto events = wm::testing::Records("attribution", "call", "track_event");
    ASSERT_EQ(events.size(), 1u) << "only the generic event";
    EXPECT_EQ(events[0]["event_token"], "");
    EXPECT_EQ(events[0]["callback_parameters"][0]["value"], "zu_level_start");
}

}  // namespace
