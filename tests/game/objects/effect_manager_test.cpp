// The effect manager of the shipped template: its dust pool, one pool per burst template, shake.

#include <gtest/gtest.h>

#include "effects_fixture.h"

namespace {

using test::EffectsScene;
using wm::ParticleSystem;

// Checks how the shipped effect manager hands out particle effects and shakes the camera. The base
// fixture has already initialised the manager, so a test can ask for copies straight away: dust
// from the ground pool, bursts by template. A copy is free again once its object is switched off,
// either by the burst as it ends or by the test itself. The shake is read back from the scene's
// virtual camera system.
class Effects : public EffectsScene {
protected:
    // Parses a one-shot burst from text, so no asset file is needed. Minimum and maximum lifetime
    // are equal, which makes the moment it ends predictable.
    std::shared_ptr<wm::Template> Burst(const char* name) {
        std::string error;
        auto t = wm::Template::Parse(
            std::string(
                R"({"components": [{"type": "ParticleSystem", "fields": {"looping": false, "duration": 0.1,
                "rateOverTime": 0, "bursts": [{"time": 0, "count": 5}], "startLifetime": {"min": 0.2, "max": 0.2},
                "stopAction": 1}}]})"),
            std::string("Prefabs/") + name + ".prefab.json", error);
        EXPECT_TRUE(t) << error;
        return t;
    }
};

TEST_F(Effects, InitializeMakesTheDustPoolUnderTheManager) {
    ASSERT_TRUE(effects->GroundEffectPool());
    wm::Rigidbody* dust = effects->GroundEffectPool()->Get();
    ASSERT_TRUE(dust);
    EXPECT_EQ(dust->transform().parent(), &effects->transform());
    EXPECT_TRUE(dust->GetComponent<ParticleSystem>()->isPlaying());
    EXPECT_TRUE(effects->Trajectory()) << "the template's trajectory holder";
}

TEST_F(Effects, EachBurstTemplateHasItsOwnPool) {
    auto sparks = Burst("Sparks");
    auto smoke = Burst("Smoke");
    ParticleSystem* s1 = effects->GetEffectInstance(sparks);
    ParticleSystem* s2 = effects->GetEffectInstance(sparks);
    ParticleSystem* m1 = effects->GetEffectInstance(smoke);
    ASSERT_TRUE(s1 && s2 && m1);
    EXPECT_NE(s1, s2) << "the first is still in use";
    EXPECT_NE(m1, s1);
    EXPECT_NE(m1, s2);
    // Two templates, two pools: the second sparks copy came from the first one's pool, and the
    // ground dust pool is not counted.
    EXPECT_EQ(effects->effectPoolCount(), 2u);
    for (ParticleSystem* p : {s1, s2, m1})
        EXPECT_EQ(p->transform().parent(), &effects->transform());

    // Bursts of 0.2 s switch themselves off; each pool then hands back its own copy.
    for (int i = 0; i < 8; ++i) Frame();
    // Eight frames are 0.5 s, well past the 0.1 s duration and the 0.2 s particle lifetime.
    ASSERT_FALSE(s1->gameObject().activeSelf());
    ASSERT_FALSE(m1->gameObject().activeSelf());
    EXPECT_EQ(effects->GetEffectInstance(smoke), m1);
    EXPECT_EQ(effects->GetEffectInstance(sparks), s1);
    EXPECT_EQ(effects->effectPoolCount(), 2u);
}

TEST_F(Effects, TheSameTemplateLoadedTwiceSharesOnePool) {
    auto a = wm::Resources::Load<wm::Template>("Prefabs/Effects/GroundDust");
    auto b = wm::Resources::Load<wm::Template>("Prefabs/Effects/GroundDust");
    ParticleSystem* first = effects->GetEffectInstance(a);
    ASSERT_TRUE(first);
    // Frees the copy by hand. A separate pool for the second load would have to make a new copy
    // instead of returning this one.
    first->gameObject().SetActive(false);
    EXPECT_EQ(effects->GetEffectInstance(b), first);
    EXPECT_EQ(effects->effectPoolCount(), 1u);
}

TEST_F(Effects, ShakeCameraEmitsOneImpulseOfTheManagersSource) {
    auto& cameras = scene->GetSubsystem<wm::VirtualCameraSystem>();
    const size_t before = cameras.runningImpulseCount();
    effects->ShakeCamera();
    ASSERT_EQ(cameras.runningImpulseCount(), before + 1);
    // The template's shake: (0, 0.3, 0.1) at 15 Hz over 0.4 s. A sixtieth of a second in, the
    // sine is at sin(pi / 2) = 1 and the fade (1 - (1/60) / 0.4)^2 = (23/24)^2.
    const double now = wm::Time::timeAsDouble;
    // Asks for the displacement at a future time without running a frame, as 1/60 s is not a
    // multiple of the 1/16 s step. The fade is about 0.918, so y is near 0.2755 and z near 0.0918.
    const wm::Vector3 at = cameras.ImpulseDisplacement(now + 1.0 / 60);
    const float fade = (23.0f / 24) * (23.0f / 24);
    EXPECT_NEAR(at.x, 0, 1e-5);
    EXPECT_NEAR(at.y, 0.3f * fade, 1e-4);
    EXPECT_NEAR(at.z, 0.1f * fade, 1e-4);
}

}  // namespace
