// The skin menu in the shipped game scene, played through the pointer: built at each level load
// only with the skin variant, opened from the HUD's button, dragged, picked; the pick reaches Main,
// the level and the stored progress.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/player/player.h"
#include "game/ui/main_ui.h"
#include "game/ui/scene_setting.h"
#include "game/ui/skin_pack.h"
#include "game/ui/skin_table_element.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;
using K = InputEvent::Kind;

// Plays the real scene with queued pointer events. Start has to come first in each test, as it
// fills ui and pack; both are kept across level passes, while the Level is replaced and has to be
// asked for again.
class SkinMenuInGame : public GameScene {
protected:
    /// The scene after its first pass began, on level index `levelIndex`; no stored skin when
    /// `storedSkin` is negative.
    void Start(int skinVariant, int levelIndex, int storedSkin = -1) {
        scene->GetSubsystem<InputSystem>();  // the program's frame loop has one
        // The A/B groups and the stored progress must be in place before LoadScene, because
        // loading is when they are read. Without a stored skin the key stays absent, which lets
        // tests tell "never stored" from skin 0.
        StoreGroups(6, skinVariant);
        PlayerPrefs::SetInt("levelIndex", levelIndex);
        if (storedSkin >= 0) PlayerPrefs::SetInt("skinIndex", storedSkin);
        ASSERT_TRUE(LoadScene());
        Frames(2);
        ASSERT_TRUE(CurrentLevel());
        ui = main->mainUi.Get();
        pack = main->skinPack.Get();
        ASSERT_TRUE(pack) << "the scene hands Main the HUD's skin list";
    }
    // The old level is gone for a while before the new one stands, hence the null check. The
    // previous pointer is only compared, never followed, as its object may already be destroyed.
    bool NextPass(Level* previous) {
        return FramesUntil([&] { return CurrentLevel() && CurrentLevel() != previous; });
    }
    // Reads the children as they are now. A level load rebuilds the list, so a vector taken before
    // it holds dead pointers and must be fetched again.
    std::vector<SkinTableElement*> Entries() const {
        std::vector<SkinTableElement*> out;
        for (int i = 0; i < pack->transform().childCount(); ++i)
            out.push_back(
                pack->transform().GetChild(i)->gameObject().GetComponent<SkinTableElement>());
        return out;
    }
    // Tests think in pixels from the bottom left, while events count rows from the top: on a
    // screen 960 pixels high, y = 500 becomes 959 - 500 = 459.
    static void Mouse(K kind, Vector2 bottomLeft) {
        InputEvent e;
        e.kind = kind;
        e.position = {bottomLeft.x, float(Screen::height() - 1) - bottomLeft.y};
        Input::QueueEvent(e);
    }
    // Press and release get a frame each, so the game sees the button held in between, as with a
    // real finger.
    void Tap(Vector2 at) {
        Mouse(K::MouseDown, at);
        Frames(1);
        Mouse(K::MouseUp, at);
        Frames(1);
    }
    // Corners 0 and 2 lie diagonally opposite, so their midpoint is the centre whatever the pivot.
    // The result goes straight into Tap as screen pixels.
    static Vector2 CentreOf(const GameObject& go) {
        Vector3 c[4];
        go.GetComponent<RectTransform>()->GetWorldCorners(c);
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    /// Which of the character's skin objects show, by index.
    std::vector<bool> SkinsShown() const {
        // An empty slot in the list counts as not shown, which keeps the result as long as the
        // skin list.
        std::vector<bool> shown;
        for (const Ref<GameObject>& skin : CurrentLevel()->player->skinList)
            shown.push_back(skin && skin->activeInHierarchy());
        return shown;
    }
    /// Skin-change smoke puffs on the character.
    int Puffs() const {
        // Looks at direct children only and matches the object name as it is spelled there;
        // renaming the effect would make this count 0.
        const Transform& character = CurrentLevel()->player->transform();
        int n = 0;
        for (int i = 0; i < character.childCount(); ++i)
            n += character.GetChild(i)->gameObject().name == "WearParicle";
        return n;
    }
    // Opens the menu the player's way, through the button, so it fails where the button is hidden.
    void OpenMenu() {
        ASSERT_TRUE(ui->skinButton->activeInHierarchy());
        Tap(CentreOf(*ui->skinButton));
        ASSERT_TRUE(ui->HasShowSkinMenu());
    }

    MainUi* ui = nullptr;
    SkinPack* pack = nullptr;
};

TEST_F(SkinMenuInGame, TheListIsRebuiltAtEveryLoadOnlyWithTheSkinVariant) {
    for (int variant : {0, 1}) {
        SCOPED_TRACE("Skinversion " + std::to_string(variant));
        // Each variant needs a scene of its own, so the fixture is torn down and set up again
        // inside the loop, even on the first round.
        TearDown();
        SetUp();
        // Level index 3 is level number 4, one short of skin 1's unlock at 5, so a single
        // completed level crosses the limit.
        Start(variant, 3);
        EXPECT_EQ(ui->skinButton->activeSelf(), variant == 1);
        if (variant == 0) {
            EXPECT_EQ(pack->transform().childCount(), 0) << "no menu is built";
            Tap(CentreOf(*ui->skinButton));
            EXPECT_FALSE(ui->HasShowSkinMenu()) << "the hidden button takes no press";
            Level* first = CurrentLevel();
            // Progress is stored when a pass ends; a death is enough to show that no skin index is
            // written without the variant.
            first->Death();
            ASSERT_TRUE(NextPass(first));
            EXPECT_EQ(PlayerPrefs::GetInt("skinIndex", -1), -1) << "no skin stored";
            continue;
        }
        std::vector<SkinTableElement*> entries = Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[1]->hasUnlock) << "level number 4, skin 1 from 5";
        Level* first = CurrentLevel();
        first->Complete();
        ASSERT_TRUE(NextPass(first));
        // The last pass's entries leave at the end of the frame. Counted too early, the list could
        // hold old and new ones together.
        Frames(1);
        entries = Entries();
        ASSERT_EQ(entries.size(), 3u) << "the last pass's entries are gone";
        EXPECT_FALSE(entries[1]->hasUnlock) << "level number 5";
        EXPECT_TRUE(entries[2]->hasUnlock);
        EXPECT_EQ(pack->main.Get(), main);
    }
}

TEST_F(SkinMenuInGame, ADraggedToSkinPickedByATapIsWornAndStoredWithTheProgress) {
    // Level index 4 is level number 5, the first at which skin 1 can be picked.
    Start(1, 4);
    OpenMenu();
    // Skin 1 sits 700 units, 350 pixels, right of the centre: drag it there, then tap it.
    Mouse(K::MouseDown, {450, 500});
    Frames(1);
    // Moving from 450 to 100 shifts the list by -350 pixels, or -700 units, which is exactly one
    // card.
    Mouse(K::MouseMove, {100, 500});
    Frames(1);
    Mouse(K::MouseUp, {100, 500});
    Frames(1);
    ASSERT_TRUE(ui->HasShowSkinMenu()) << "a drag picks nothing";
    Vector2 skin1 = CentreOf(Entries()[1]->gameObject());
    EXPECT_NEAR(skin1.x, 270, 0.01);
    EXPECT_EQ(SkinsShown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Puffs(), 0) << "the level's own skin comes without smoke";
    Tap(skin1);
    EXPECT_EQ(SkinsShown(), (std::vector<bool>{false, true, false}));
    // Only a pick by the player makes a puff; the skin put on at level load, before and after the
    // reload, leaves the count at 0.
    EXPECT_EQ(Puffs(), 1);
    EXPECT_FALSE(ui->HasShowSkinMenu());
    EXPECT_FALSE(ui->skinMenu->activeSelf());
    EXPECT_EQ(main->SkinIndex(), 1);
    EXPECT_EQ(CurrentLevel()->skinIndex(), 1);

    Level* first = CurrentLevel();
    EXPECT_EQ(PlayerPrefs::GetInt("skinIndex", -1), -1) << "stored at the end of the pass";
    first->Death();
    ASSERT_TRUE(NextPass(first));
    EXPECT_EQ(PlayerPrefs::GetInt("skinIndex", -1), 1);
    EXPECT_EQ(CurrentLevel()->skinIndex(), 1) << "worn again after the reload";
    EXPECT_EQ(SkinsShown(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Puffs(), 0);
}

TEST_F(SkinMenuInGame, ALockedSkinIgnoresTheTapAndTheMenuStaysOpen) {
    // Level number 4 keeps skin 1 locked. A locked card can still be dragged to the centre, so the
    // tap below really lands on it.
    Start(1, 3, 0);
    OpenMenu();
    Mouse(K::MouseDown, {450, 500});
    Frames(1);
    Mouse(K::MouseMove, {100, 500});
    Frames(1);
    Mouse(K::MouseUp, {100, 500});
    Frames(1);
    Tap(CentreOf(Entries()[1]->gameObject()));
    EXPECT_TRUE(ui->HasShowSkinMenu());
    EXPECT_EQ(main->SkinIndex(), 0);
    EXPECT_EQ(CurrentLevel()->skinIndex(), 0);
}

TEST_F(SkinMenuInGame, PickingTheWornSkinStillGoesThroughAndClosesTheMenu) {
    Start(1, 0, 0);
    ASSERT_EQ(main->SkinIndex(), 0);
    OpenMenu();
    // With no drag, skin 0 is at the centre as the menu opens. Picking the index already worn must
    // not be skipped as "no change", or the menu would stay open.
    Tap(CentreOf(Entries()[0]->gameObject()));
    EXPECT_EQ(Puffs(), 1) << "the smoke still plays";
    EXPECT_EQ(SkinsShown(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(ui->HasShowSkinMenu());
    EXPECT_FALSE(ui->skinMenu->activeSelf());
    EXPECT_TRUE(ui->skinButton->activeSelf()) << "the button stays for the next look";
    EXPECT_EQ(main->SkinIndex(), 0);
    EXPECT_EQ(CurrentLevel()->skinIndex(), 0);
}

}  // namespace
}  // namespace flow_test

namespace flow_test {
namespace {

TEST_F(SkinMenuInGame, TheMenuCoversTheHintsMarksTheWornSkinAndSettlesOnACard) {
    // Level index 9 is level number 10, where all three skins are available, so no lock interferes
    // with the pick below.
    Start(1, 9, 0);
    ASSERT_TRUE(ui->tutorial->activeInHierarchy()) << "before the first tap the belt shows";
    OpenMenu();
    Frames(2);
    EXPECT_FALSE(ui->tutorial->activeInHierarchy()) << "not through the dimmed backdrop";
    EXPECT_FALSE(main->sceneSetting->tutorialHand->activeInHierarchy());
    // Fetches the entries at each call, so the marks are read afresh after the menu is reopened.
    auto worn = [&] {
        std::vector<bool> w;
        for (SkinTableElement* e : Entries()) w.push_back(e->IsWorn());
        return w;
    };
    EXPECT_EQ(worn(), (std::vector<bool>{true, false, false}));

    // A swipe of 200 pixels, 400 units, ends between skins 0 and 1: the list glides on to 1.
    Mouse(K::MouseDown, {450, 500});
    Frames(1);
    Mouse(K::MouseMove, {250, 500});
    Frames(1);
    Mouse(K::MouseUp, {250, 500});
    // The release leaves the list at -400 units: 300 from skin 1's stop at -700 but 400 from skin
    // 0's at 0, so the nearer card wins. The frames give the glide time to finish.
    Frames(20);
    EXPECT_NEAR(CentreOf(Entries()[1]->gameObject()).x, 270, 0.5f) << "skin 1 in the middle";
    Tap(CentreOf(Entries()[1]->gameObject()));
    EXPECT_FALSE(ui->HasShowSkinMenu());
    OpenMenu();
    // The mark has to move to the new skin within the same level pass, without the list being
    // rebuilt by a load.
    EXPECT_EQ(worn(), (std::vector<bool>{false, true, false}));
    Frames(2);
    EXPECT_FALSE(ui->tutorial->activeInHierarchy());
}

}  // namespace
}  // namespace flow_test
