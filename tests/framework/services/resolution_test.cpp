// Render size, anti-aliasing and shadows from the stored quality state, against the shipped
// quality assets, and the decisions that step the quality down or up.

#include <algorithm>
#include <cmath>

#include "engine/assets/assets.h"
#include "engine/core/random.h"
#include "engine/render/register.h"
#include "service_test.h"

namespace test {
namespace {

using wm::LogLevel;
using wm::RenderPipelineAsset;

std::shared_ptr<RenderPipelineAsset> Shipped(const std::string& name) {
    std::string error;
    auto a = RenderPipelineAsset::LoadFile(
        std::string(WM_ASSET_DIR) + "/Quality/" + name + ".quality.json", error);
    EXPECT_TRUE(a) << error;
    return a;
}

std::shared_ptr<RenderPipelineAsset> WithShadowMap(int resolution) {
    auto a = std::make_shared<RenderPipelineAsset>();
    a->mainLightShadowmapResolution = resolution;
    return a;
}

/// A 1080 x 2340 phone screen of 400 dpi at 60 Hz, the shipped Low, Medium and High assets.
class Resolution : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        wm::Screen::SetPlatformFacts(1080, 2340, 400, {1080, 2340, {60, 1}});
        service->resolutionSettings.urpAssets = {Shipped("Low"), Shipped("Medium"),
                                                 Shipped("High")};
        service->ReadScreenFacts();
        service->LoadSaveData();
    }
    SystemService::SaveData& Live() { return const_cast<SystemService::SaveData&>(Record()); }
    void SetState(float dpi, int msaa, bool cascaded) {
        Live().urpDpi = dpi;
        Live().msaa = msaa;
        Live().shadowCascadeEnabled = cascaded;
    }
};

struct WorkedExample {
    float settingDpi;
    int width, height;
    float appliedDpi;
    int assetIndex;
};

TEST_F(Resolution, WorkedExamplesGiveTheirRenderSizeAndAppliedDpi) {
    const WorkedExample examples[] = {
        // 250 / 400 of 1080 x 2340 is 675 x 1462.5: up to whole pixels, then to multiples of 4.
        {250, 676, 1464, 250.0f, 0},
        // 150 / 400 gives a short side of 405 < 480: the short side becomes 480, the scale
        // 480 / 1080, the long side 1040, and the dpi applied 400 * 480 / 1080.
        {150, 480, 1040, 177.7778f, 0},
        // Above the physical dpi: full resolution, and the dpi applied is the physical one. The
        // unclamped long side, 3744, is past every shadow map: the largest.
        {640, 1080, 2340, 400.0f, 2},
    };
    for (const WorkedExample& e : examples) {
        SCOPED_TRACE(e.settingDpi);
        float applied = service->ApplyResolution(e.settingDpi, 1, false);
        EXPECT_NEAR(applied, e.appliedDpi, 1e-3);
        EXPECT_EQ(wm::Screen::width(), e.width);
        EXPECT_EQ(wm::Screen::height(), e.height);
        EXPECT_TRUE(wm::Screen::fullScreen());
        EXPECT_EQ(wm::QualitySettings::renderPipeline(),
                  service->resolutionSettings.urpAssets[size_t(e.assetIndex)]);
        EXPECT_EQ(wm::QualitySettings::renderPipeline()->renderScale, 1.0f);
    }
    EXPECT_EQ(log.Count(LogLevel::Info,
                        "SetReso: 676x1464 physicalDpi=400 settingDpi=250 "
                        "1080x2340 scale=0.625 shadow=1536 msaa=1 index=0 "
                        "cascadeS=False"),
              1);
}

TEST_F(Resolution, SamplesCascadesAndShadowDistanceGoOnTheChosenAsset) {
    struct Case {
        int msaa;
        bool cascaded;
        int samples, cascades;
        float distance;
    } cases[] = {{1, false, 1, 1, 64}, {2, false, 2, 1, 64}, {4, true, 4, 2, 256},
                 {3, false, 1, 1, 64}, {0, true, 1, 2, 256}, {8, false, 1, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msaa);
        service->ApplyResolution(250, c.msaa, c.cascaded);
        auto active = wm::QualitySettings::renderPipeline();
        EXPECT_EQ(active->msaaSampleCount, c.samples);
        EXPECT_EQ(active->shadowCascadeCount, c.cascades);
        EXPECT_EQ(active->shadowDistance, c.distance);
    }
}

TEST_F(Resolution, TheAssetIsTheSmallestShadowMapAboveTheLongSideElseTheLargest) {
    struct Case {
        std::vector<int> shadowMaps;
        int chosen;
        const char* index;  // as logged
    } cases[] = {
        {{1024, 2048, 4096}, 1, "index=1 "},
        {{4096, 2048, 2048, 1024}, 1, "index=1 "},  // the first of equals
        {{1463, 1462}, 0, "index=0 "},              // strictly above 1462.5
        {{512, 1024, 1024}, 1, "index=-1 "},        // none above: the first of the largest
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<RenderPipelineAsset>> assets;
        for (int r : c.shadowMaps) assets.push_back(WithShadowMap(r));
        service->resolutionSettings.urpAssets = assets;
        log.Clear();
        service->ApplyResolution(250, 1, false);
        EXPECT_EQ(wm::QualitySettings::renderPipeline(), assets[size_t(c.chosen)]);
        EXPECT_EQ(log.Count(LogLevel::Info, c.index), 1) << c.index;
    }
}

TEST_F(Resolution, NoQualityAssetIsAnErrorTheGameCannotGoOnFrom) {
    service->resolutionSettings.urpAssets.clear();
    try {
        service->ApplyResolution(250, 1, false);
        FAIL() << "no error raised";
    } catch (const SystemService::NoQualityAssetError& e) {
        EXPECT_STREQ(e.what(), "解像度がありえない: 1462.5");
    }
}

TEST_F(Resolution, StartUpStoresTheDpiTheScreenGaveWhenItDiffers) {
    SetState(640, 1, false);
    service->ApplySavedResolution();
    EXPECT_EQ(StoredOnDisk()["urpDpi"], 400.0);
    EXPECT_EQ(wm::Screen::width(), 1080);

    Relaunch();
    wm::PlayerPrefs::DeleteAll();
    ASSERT_TRUE(wm::PlayerPrefs::Save());
    service->resolutionSettings.urpAssets = {Shipped("Medium")};
    service->ReadScreenFacts();
    service->LoadSaveData();
    service->ApplySavedResolution();  // 250 is applied as 250: nothing to store
    EXPECT_TRUE(StoredOnDisk().is_null());
}

struct StepCase {
    float dpi;
    int msaa;
    bool cascaded;
    bool settingsAllowCascades;
    float dpiAfter;
    int msaaAfter;
    bool cascadedAfter;
};

TEST_F(Resolution, OneStepUpRaisesDpiThenSamplesThenCascades) {
    const StepCase cases[] = {
        {200, 1, false, false, 220, 1, false},
        {380, 1, false, false, 400, 1, false},  // capped at the physical dpi
        {400, 1, false, false, 400, 2, false},
        {400, 2, false, false, 400, 4, false},
        {400, 4, false, true, 400, 4, true},
        {400, 4, false, false, 400, 4, false},  // cascades not allowed: no change
        {400, 4, true, true, 400, 4, true},
    };
    for (const StepCase& c : cases) {
        service->resolutionSettings.shadowCascadeEnabled = c.settingsAllowCascades;
        float dpi = c.dpi;
        int msaa = c.msaa;
        bool cascaded = c.cascaded;
        service->UpResolution(dpi, msaa, cascaded);
        EXPECT_FLOAT_EQ(dpi, c.dpiAfter) << c.dpi << " " << c.msaa;
        EXPECT_EQ(msaa, c.msaaAfter) << c.dpi << " " << c.msaa;
        EXPECT_EQ(cascaded, c.cascadedAfter) << c.dpi << " " << c.msaa;
    }
}

TEST_F(Resolution, OneStepDownDropsCascadesThenSamplesThenDpi) {
    const StepCase cases[] = {
        {400, 4, true, false, 400, 4, false},
        {400, 2, false, false, 400, 1, false},
        {400, 4, false, false, 400, 2, false},
        {220, 1, false, false, 200, 1, false},
    };
    for (const StepCase& c : cases) {
        float dpi = c.dpi;
        int msaa = c.msaa;
        bool cascaded = c.cascaded;
        service->DownResolution(dpi, msaa, cascaded);
        EXPECT_FLOAT_EQ(dpi, c.dpiAfter);
        EXPECT_EQ(msaa, c.msaaAfter);
        EXPECT_EQ(cascaded, c.cascadedAfter);
    }
}

TEST_F(Resolution, ScoresCountSamplesAndCascades) {
    EXPECT_FLOAT_EQ(service->CalcScoreDpi(200, 1, false), 200);
    EXPECT_FLOAT_EQ(service->CalcScoreDpi(200, 256, false), 400);  // 256^0.125 = 2
    EXPECT_FLOAT_EQ(service->CalcScoreDpi(200, 1, true), 210);
    // 30 of 60 fps at a score of 0.5^10 of the physical dpi: 0.5 * 0.5.
    EXPECT_FLOAT_EQ(service->CalcResoScore(30, 400.0f / 1024, 1, false, 60), 0.25f);
}

TEST_F(Resolution, TheFirstDecisionLearnsFromTheRefreshRateAndRemembersTheState) {
    SetState(200, 1, false);
    wm::Random::InitState(3);
    service->TryChangeResolution(20, true);  // 50 fps
    // Nothing measured before: the previous rate is the display's 60 and the previous score 0
    // (no samples), so dFpsPerReso = 0.5 * (50 - 60) / 200.
    EXPECT_FLOAT_EQ(Record().dFpsPerReso, -0.025f);
    EXPECT_FLOAT_EQ(Record().prevFps, 50);
    EXPECT_FLOAT_EQ(Record().prevUrpDpi, 200);
    EXPECT_EQ(Record().prevMsaa, 1);
    EXPECT_FALSE(Record().prevShadowCascadeEnabled);
}

TEST_F(Resolution, NoFrameTimeNoDecision) {
    SetState(200, 1, false);
    for (double t : {0.0, -5.0, std::nan("")}) {
        service->TryChangeResolution(t, false);
        EXPECT_EQ(Record().prevFps, 0);
        EXPECT_EQ(Record().dFpsPerReso, 0);
    }
}

/// A sharp choice makes the best-valued candidate all but certain. (Values near 1 only: far
/// below, a power of 1000 underflows every weight to 0.)
class ResolutionChoice : public Resolution {
protected:
    void SetUp() override {
        Resolution::SetUp();
        service->resolutionSettings.resoScorePower = 1000;
        wm::Random::InitState(7);
        // The previous decision saw this state, so nothing is learned from the score's change.
        SetState(200, 1, false);
        Live().prevUrpDpi = 200;
        Live().prevMsaa = 1;
        Live().prevFps = 60;
    }
};

TEST_F(ResolutionChoice, WithNothingLearnedTheHigherScoreWinsAndIsAppliedAndSaved) {
    // Every candidate is estimated at 60 fps, so value grows with score: up (220) is worth
    // 0.942, stay 0.933, down 0.924; to the power 1000, up is 14000 times stay.
    service->TryChangeResolution(1000.0 / 60, false);
    EXPECT_NEAR(Record().urpDpi, 220, 1e-3);
    EXPECT_NEAR(StoredOnDisk()["urpDpi"].get<double>(), 220, 1e-3);
    EXPECT_EQ(log.Count(LogLevel::Info, "TryApplyResolution: fps=60.00 dpi: 200 -> 2"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, " aa: 1 -> 1 shadow: False -> False"), 1);
}

TEST_F(ResolutionChoice, ADownOnlyDecisionNeverStepsUp) {
    service->TryChangeResolution(1000.0 / 60, true);
    EXPECT_EQ(Record().urpDpi, 200);
    EXPECT_TRUE(StoredOnDisk().is_null()) << "staying saves nothing";
    EXPECT_EQ(log.Count(LogLevel::Info, "TryApplyResolution"), 0);
}

TEST_F(ResolutionChoice, AFrameRateThatFallsWithResolutionStepsDown) {
    // 30 fps, losing 2.6 fps per dpi (1.3 after the decay): down is estimated at
    // 30 + 1.3 * 18.18 = 53.6 fps, up at 30 - 1.3 * 20 = 4 fps. Values 0.826 (down), 0.467
    // (stay), 0.063 (up); to the default power 16, down is some 9000 times the others.
    service->resolutionSettings.resoScorePower = 16;
    Live().dFpsPerReso = -2.6f;
    service->TryChangeResolution(1000.0 / 30, false);
    EXPECT_FLOAT_EQ(Record().dFpsPerReso, -1.3f);
    EXPECT_NEAR(Record().urpDpi, 200 / 1.1, 1e-3);
    EXPECT_NEAR(StoredOnDisk()["urpDpi"].get<double>(), 200 / 1.1, 1e-3);
}

TEST_F(Resolution, ARisingFrameRateWalksUpThroughEveryShippedStep) {
    // A sharp choice, so that the walk does not depend on the draw.
    service->resolutionSettings.resoScorePower = 1000;
    wm::Random::InitState(11);
    std::vector<std::string> walked;
    auto note = [&] {
        const auto& assets = service->resolutionSettings.urpAssets;
        const char* names[] = {"Low", "Medium", "High"};
        auto at = std::find(assets.begin(), assets.end(), wm::QualitySettings::renderPipeline());
        std::string name = at == assets.end() ? "none" : names[at - assets.begin()];
        if (walked.empty() || walked.back() != name) walked.push_back(name);
    };
    service->ApplySavedResolution();
    note();
    // Each decision sees a better frame rate than the last, at a higher resolution.
    for (int k = 0; k < 10 && Record().urpDpi < 400; ++k) {
        service->TryChangeResolution(1000.0 / (40.0 + 2.0 * k), false);
        note();
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_EQ(Record().urpDpi, 400);
}

TEST_F(ResolutionChoice, UpAtFullQualityChangesNothingWithoutSamplesOrCascades) {
    // At full dpi with msaa 4 and cascades not allowed, up is the current state.
    SetState(400, 4, false);
    Live().prevUrpDpi = 400;
    Live().prevMsaa = 4;
    // The up candidate passes on its score (4^0.125 * 400) as its dpi: the same state is applied
    // again, which brings the stored dpi back to the physical one and saves.
    service->TryChangeResolution(1000.0 / 60, false);
    EXPECT_FLOAT_EQ(Record().urpDpi, 400);
    EXPECT_EQ(Record().msaa, 4);
    EXPECT_EQ(StoredOnDisk()["urpDpi"], 400.0);
}

TEST_F(Resolution, ShadowDistanceOverrideWinsUntilCleared) {
    SetState(250, 1, true);
    service->ApplySavedResolution();
    EXPECT_EQ(wm::QualitySettings::renderPipeline()->shadowDistance, 256);
    service->SetShadowDistanceOverride(100);
    EXPECT_EQ(wm::QualitySettings::renderPipeline()->shadowDistance, 100);
    service->ApplyResolution(250, 1, false);
    EXPECT_EQ(wm::QualitySettings::renderPipeline()->shadowDistance, 100) << "kept when applied";
    service->ClearShadowDistanceOverride();
    EXPECT_EQ(wm::QualitySettings::renderPipeline()->shadowDistance, 256) << "the stored switch";
}

TEST_F(Resolution, TheSceneSetsTheTuningAndTheQualityAssetsByPath) {
    wm::RegisterRenderTypes();
    wm::RegisterAssetTypes();
    Drumo::HyperCasual::RegisterServiceTypes();
    wm::Resources::SetRoot(WM_ASSET_DIR);
    std::string error;
    auto t = wm::Template::Parse(R"({"name": "Services", "components": [{"type": "SystemService",
        "fields": {"resolutionSettings": {"urpAssets": [{"asset": "Quality/Low"},
            {"asset": "Quality/High"}], "minVmin": 720, "shadowCascadeEnabled": true}}}]})",
                                 "Services", error);
    ASSERT_TRUE(t) << error;
    wm::GameObject* go = wm::Instantiate(*t);
    ASSERT_TRUE(go);
    auto* s = go->GetComponent<SystemService>();
    ASSERT_TRUE(s);
    const SystemService::ResolutionSettings& rs = s->resolutionSettings;
    ASSERT_EQ(rs.urpAssets.size(), 2u);
    EXPECT_EQ(rs.urpAssets[1]->mainLightShadowmapResolution, 3072);
    EXPECT_EQ(rs.minVmin, 720);
    EXPECT_TRUE(rs.shadowCascadeEnabled);
    EXPECT_EQ(rs.defaultUrpDpi, 250) << "what the scene leaves out keeps its default";
    wm::Resources::SetRoot("");
}

}  // namespace
}  // namespace test
