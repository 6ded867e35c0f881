#include "sound_manager_test.h"

namespace {

using Drumo::SoundManager;
using test::SoundManagerTest;

class SoundManagerBgmTest : public SoundManagerTest {
protected:
    void SetUp() override {
        SoundManagerTest::SetUp();
        Start();
        AddClip("song", 1);
        AddClip("next", 10);
        AddClip("clap", 10);
    }
};

TEST_F(SoundManagerBgmTest, AReservedPieceStartsInTheUpdateAfterTheOneBeforeHasEnded) {
    clips->Hold("Sounds/song");
    manager->PlayBgm("song", 0, false);
    manager->ReserveBgm("next");
    EXPECT_TRUE(manager->bgmReserved());
    EXPECT_EQ(manager->BgmName(), "next");
    Step(0.25f);  // a piece still loading has not ended
    EXPECT_TRUE(Bgm(1).Paused());
    clips->Release("Sounds/song");
    Step(0.25f);  // the one-second song plays from now on
    ASSERT_TRUE(Bgm(0).Playing());
    for (float t : {0.75f, 1.0f, 1.25f}) {
        Step(0.25f);
        EXPECT_TRUE(Bgm(0).Playing()) << t;
        EXPECT_FALSE(Bgm(1).Playing()) << t;
        EXPECT_TRUE(Bgm(1).Paused()) << t;
    }
    Step(0.25f);  // the song is over: its channel frees and the reserved one is let go
    EXPECT_FALSE(Bgm(0).Busy());
    EXPECT_FALSE(Bgm(1).Paused());
    EXPECT_FALSE(Bgm(1).Playing());
    EXPECT_FALSE(manager->bgmReserved());
    Step(0.25f);
    EXPECT_TRUE(Bgm(1).Playing());
    EXPECT_TRUE(manager->BgmLooping());
}

TEST_F(SoundManagerBgmTest, StopAllFadesTheMusicAndCutsTheEffects) {
    manager->PlayBgm("next");
    manager->PlaySe("clap");
    manager->PlaySe("clap", 0, true);
    Step(0.1f);
    manager->StopAll(false);
    EXPECT_FALSE(Se(0).Busy());
    EXPECT_FALSE(Se(1).Busy());
    // -80 dB over 0.5 s: -160 dB per second.
    Step(0.25f);
    EXPECT_TRUE(manager->BgmPlaying());
    EXPECT_FLOAT_EQ(Bgm(0).FadedVolume(), -40);
    EXPECT_NEAR(Bgm(0).source()->volume(), 0.01f, 1e-6);
    Step(0.25f);
    EXPECT_FALSE(manager->BgmPlaying());
    EXPECT_EQ(manager->BgmName(), "");

    manager->PlayBgm("next");
    Step(0.1f);
    manager->StopAll(true);
    Step(0);
    EXPECT_FALSE(manager->BgmPlaying());
}

TEST_F(SoundManagerBgmTest, ANewPieceWaitsForTheFadeOutLessTheOverlap) {
    struct Case {
        float fadeOut, overlap;
        int waitingUpdates;  // updates of 1/8 s until the new piece plays
    };
    // The delay counts down in each update and the piece starts in the first update that finds
    // it no longer above zero.
    for (const Case c : {Case{0.5f, 0, 5}, Case{0.5f, 0.25f, 3}, Case{0.5f, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "fade out " << c.fadeOut << " overlap " << c.overlap);
        manager->StopBgm(0);
        Step(0.1f);
        manager->PlayBgm("song", 0, true);
        Step(0.1f);
        const int current = 1 - manager->nextBgmChannelIndex();
        manager->PlayBgm("next", 0, true, c.fadeOut, 0, c.overlap);
        int waited = 0;
        while (!Bgm(1 - current).Playing() && waited < 20) {
            Step(0.125f);
            ++waited;
        }
        EXPECT_EQ(waited, c.waitingUpdates);
    }
}

TEST_F(SoundManagerBgmTest, AFadeInEndsAtTheRequestedLevel) {
    manager->PlayBgm("next", -10, true, 0, 1);
    // From -80 dB to -10 dB in one second: 70 dB per second.
    Step(0.5f);
    EXPECT_FLOAT_EQ(Bgm(0).FadedVolume(), -45);
    Step(1);
    EXPECT_FLOAT_EQ(Bgm(0).FadedVolume(), -10);
    Step(1);
    EXPECT_FLOAT_EQ(Bgm(0).FadedVolume(), -10);
    EXPECT_NEAR(Bgm(0).source()->volume(), Linear(-10), 1e-6);
}

TEST_F(SoundManagerBgmTest, TheSamePieceIsIgnoredUnlessAskedOtherwise) {
    manager->PlayBgm("next");
    Step(0.1f);
    manager->PlayBgm("next");
    EXPECT_EQ(manager->nextBgmChannelIndex(), 1);
    manager->PlayBgm("next", 0, true, 0, 0, 0, false);
    EXPECT_EQ(manager->nextBgmChannelIndex(), 0);
    EXPECT_EQ(manager->BgmName(), "next");
    Step(0.1f);
    EXPECT_FALSE(Bgm(0).Busy());
    EXPECT_TRUE(Bgm(1).Playing());
}

// A reservation that is still waiting is withdrawn by the next change, so that stopping the
// music stops what is heard and a second reservation replaces the first.
TEST_F(SoundManagerBgmTest, AWaitingReservationGivesWayToTheNextChange) {
    manager->PlayBgm("next");
    Step(0.1f);
    manager->ReserveBgm("song");
    manager->StopBgm(0);
    Step(0.1f);
    EXPECT_FALSE(manager->BgmPlaying());
    EXPECT_FALSE(Bgm(0).Busy());
    EXPECT_FALSE(Bgm(1).Busy());

    AddClip("other", 1);
    manager->PlayBgm("song", 0, false);
    Step(0.1f);
    manager->ReserveBgm("next");
    manager->ReserveBgm("other");
    EXPECT_EQ(manager->BgmName(), "other");
    EXPECT_EQ(manager->clipManager()->Find("next")->referenceCount, 0);
    Step(0.1f);
    EXPECT_EQ(Bgm(1 - manager->nextBgmChannelIndex()).ClipName(), "other");
    EXPECT_TRUE(Bgm(manager->nextBgmChannelIndex()).Playing());  // the song plays on
    Step(1);
    Step(0.1f);
    EXPECT_TRUE(Bgm(1 - manager->nextBgmChannelIndex()).Playing());
}

}  // namespace
