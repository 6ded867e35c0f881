// The skin menu inside the shipped HUD: lock states and labels by level index, the list's drag
// limits, drags that are no taps, and what the player controller reads while the menu takes the
// taps. The HUD's canvas is 1080 units across a 540-pixel screen: one pixel is two units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "framework/input/multi_pointer_input_module.h"
#include "game/flow/level.h"
#include "game/ui/main_ui.h"
#include "game/ui/skin_button.h"
#include "game/ui/skin_level_text.h"
#include "game/ui/skin_manager.h"
#include "game/ui/skin_pack.h"
#include "game/ui/skin_table_element.h"
#include "tests/game/ui/hud_fixture.h"

namespace hud_test {
namespace {

using namespace wm;
using K = InputEvent::Kind;

/// Counts the presses that the player controller takes for a tap: button 0 went down this frame
/// and the level does not report the skin menu open. Created after the HUD and the event system,
/// as a level's player always is.
class TapProbe final : public Component {
public:
    // The probe goes through the level, as the player does, and counts nothing while no level is
    // set.
    Ref<Level> level;
    int taps = 0;
    void Update() override {
        // The order within the frame matters: the event system has already handled the press when
        // this runs, so a press that opened the menu is seen with the menu open.
        if (Input::GetMouseButtonDown(0) && level.Get() && !level->CheckHaShowSkinMenu()) ++taps;
    }
};

// The shipped HUD with a real event system and pointer module, but no game around it. Tests fill
// the list with ManualStart themselves and then drive it through queued mouse events.
class SkinMenu : public HudScene {
protected:
    void SetUp() override {
        HudScene::SetUp();
        scene.GetSubsystem<InputSystem>();
        // Created before the HUD and before any probe, so that pointer events reach the menu
        // before a player component looks at the same press.
        GameObject* es = scene.CreateGameObject("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<Drumo::HyperCasual::MultiPointerInputModule>();
        root = Load("Prefabs/UI/MainUi");
        ASSERT_TRUE(root);
        ui = root->GetComponent<MainUi>();
        Transform* skins = ui->skinMenu->transform().Find("Cards/Viewport/Skins");
        ASSERT_TRUE(skins);
        pack = skins->gameObject().GetComponent<SkinPack>();
        manager = ui->skinMenu->GetComponent<SkinManager>();
        ASSERT_TRUE(pack);
        ASSERT_TRUE(manager);
        // The manager drags the very transform the pack fills. If the template pointed it
        // elsewhere, drags would move nothing the player sees.
        ASSERT_EQ(manager->skinSelectParent.Get(), skins);
        Frames(1);  // the event system's first frame activates its module
    }
    void TearDown() override {
        // Checked before the base class tears the scene down; the message with front() is only
        // evaluated when the list is not empty.
        EXPECT_TRUE(problems.empty()) << problems.front();
        HudScene::TearDown();
    }

    Transform& List() const { return pack->transform(); }
    /// The entries built by the last ManualStart, once the older ones are gone.
    std::vector<SkinTableElement*> Entries() const {
        // Includes entries already marked for destruction, so call it after a frame has passed
        // since ManualStart, or old and new ones come back mixed.
        std::vector<SkinTableElement*> out;
        for (int i = 0; i < List().childCount(); ++i)
            out.push_back(List().GetChild(i)->gameObject().GetComponent<SkinTableElement>());
        return out;
    }
    static void Mouse(K kind, Vector2 bottomLeft) {
        InputEvent e;
        e.kind = kind;
        // Events count y from the top of the 960-pixel screen: 400 from the bottom becomes 959 -
        // 400 = 559.
        e.position = {bottomLeft.x, 959 - bottomLeft.y};
        Input::QueueEvent(e);
    }
    /// Down at `from`, one move to `to`, up there: a frame each.
    void Drag(Vector2 from, Vector2 to) {
        // The release happens where the last move ended, so it adds no movement of its own, and
        // the list's shift is twice the pixel distance between the two points.
        Mouse(K::MouseDown, from);
        Frames(1);
        Mouse(K::MouseMove, to);
        Frames(1);
        Mouse(K::MouseUp, to);
        Frames(1);
    }
    static Vector2 CentreOf(const GameObject& go) {
        Vector3 c[4];
        // Uses two opposite corners, so the centre is right for any pivot and follows the list as
        // it is dragged.
        go.GetComponent<RectTransform>()->GetWorldCorners(c);
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    // The level is given nothing but the HUD, which is all the menu check needs here. Call this
    // after the HUD is loaded, as SetUp ensures, so that the probe updates last.
    Level* AddLevelAndProbe() {
        auto* level = scene.CreateGameObject("Level")->AddComponent<Level>();
        level->mainUi = ui;
        probe = scene.CreateGameObject("Player")->AddComponent<TapProbe>();
        probe->level = level;
        return level;
    }

    GameObject* root = nullptr;
    MainUi* ui = nullptr;
    SkinPack* pack = nullptr;
    SkinManager* manager = nullptr;
    TapProbe* probe = nullptr;
};

// ---- lock states ----

TEST_F(SkinMenu, LockStatesAndLabelsFollowTheLevelIndex) {
    // The shipped skins unlock at level numbers 1, 5 and 10 (level index + 1).
    const int unlock[3] = {1, 5, 10};
    // The cases sit on both sides of each limit: index 3 and 4 around level number 5, index 8 and
    // 9 around level number 10. Index 250 shows that nothing locks again far beyond the last skin.
    struct Case {
        int levelIndex;
        bool locked[3];
    } cases[] = {
        {0, {false, true, true}},  {3, {false, true, true}},   {4, {false, false, true}},
        {8, {false, false, true}}, {9, {false, false, false}}, {250, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level index " + std::to_string(c.levelIndex));
        // No Main is passed, as these checks only look at the entries and pick nothing.
        pack->ManualStart(nullptr, c.levelIndex);
        Frames(1);  // the previous pass's entries are destroyed at the end of the frame
        std::vector<SkinTableElement*> entries = Entries();
        ASSERT_EQ(entries.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("skin " + std::to_string(i));
            SkinTableElement& e = *entries[size_t(i)];
            SkinLevelText& label = *e.skinLevelText;
            EXPECT_EQ(e.unlockLevel, unlock[i]);
            EXPECT_EQ(e.hasUnlock, c.locked[i]);
            // The unlock number is kept by the entry, by its label and in the label's text; all
            // three have to agree.
            EXPECT_EQ(label.unlockLevel(), unlock[i]);
            EXPECT_EQ(label.levelText->text, "Level" + std::to_string(unlock[i]));
            EXPECT_EQ(label.gameObject().activeSelf(), c.locked[i]) << "no label once available";
            if (c.locked[i]) {
                EXPECT_TRUE(label.unlockIcon->activeSelf()) << "the padlock";
            }
            // The shipped card image is plain white, so the 30 % darkening gives exactly 0.3 in
            // each channel.
            Color expected = c.locked[i] ? Color(0.3f, 0.3f, 0.3f, 1) : Color(1, 1, 1, 1);
            EXPECT_EQ(e.GetComponent<Image>()->color, expected);
            // A locked entry refuses taps by having no listener at all, rather than by a check
            // made when it is pressed.
            EXPECT_EQ(e.button->onClick.listenerCount(), c.locked[i] ? 0 : 1)
                << "a locked entry ignores taps";
        }
    }
}

TEST_F(SkinMenu, EntriesSitSevenHundredUnitsApartFromTheListsOrigin) {
    pack->ManualStart(nullptr, 0);
    pack->ManualStart(nullptr, 0);  // a second load in the same frame
    // Three entries from each of the two calls: destruction waits for the end of the frame, so the
    // list is briefly twice as long.
    EXPECT_EQ(List().childCount(), 6) << "the older entries go at the end of the frame";
    Frames(1);
    std::vector<SkinTableElement*> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(entries[size_t(i)]->transform().localPosition(),
                  Vector3(700.0f * float(i), 0, 0));
    ui->ShowSkinMenu();
    Frames(1);
    // On screen: skin 0 centred 100 units (50 pixels) above the middle of the screen, in the room
    // between the title and the hint; skin 1 350 pixels to its right.
    EXPECT_NEAR(CentreOf(entries[0]->gameObject()).x, 270, 0.01);
    EXPECT_NEAR(CentreOf(entries[0]->gameObject()).y, 480 + 50, 0.01);
    // 700 units are 350 pixels, so the second card's centre lies at 270 + 350 = 620, beyond the
    // right edge of the 540-pixel screen.
    EXPECT_NEAR(CentreOf(entries[1]->gameObject()).x, 620, 0.01);
}

TEST_F(SkinMenu, AnEntryHandsItsIndexToTheCallbackOnceHoweverOftenItIsPrepared) {
    GameObject* go = scene.CreateGameObject("Entry");
    auto* image = go->AddComponent<Image>();
    // Uneven channels and a half-transparent alpha, so that an untouched colour and a darkened,
    // opaque one cannot be mistaken for each other.
    image->color = {0.8f, 0.6f, 0.4f, 0.5f};
    auto* element = go->AddComponent<SkinTableElement>();
    element->button = go->AddComponent<Button>();
    element->unlockLevel = 3;
    std::vector<int> picked;
    auto record = [&](int index) { picked.push_back(index); };

    element->ManualStart(7, 2, record);  // level number 3: available
    // Prepared twice on purpose: a listener added without removing the earlier one would report
    // the index 7 twice for one press.
    element->ManualStart(7, 2, record);
    element->button->Press();
    EXPECT_EQ(picked, std::vector<int>{7});
    EXPECT_EQ(image->color, Color(0.8f, 0.6f, 0.4f, 0.5f)) << "an available entry keeps its colour";

    // Locking an entry that was available must also take its listener away, otherwise the press
    // below would still pick it.
    element->ManualStart(7, 1, record);  // level number 2: locked
    element->button->Press();
    EXPECT_EQ(picked, std::vector<int>{7}) << "the earlier listener went too";
    // 30 % of each channel, opaque.
    EXPECT_NEAR(image->color.r, 0.24f, 1e-6);
    EXPECT_NEAR(image->color.g, 0.18f, 1e-6);
    EXPECT_NEAR(image->color.b, 0.12f, 1e-6);
    EXPECT_EQ(image->color.a, 1);
}

TEST_F(SkinMenu, TheSkinButtonShowsItsUnlockLookBeforeLevelIndexTen) {
    auto* button = ui->skinButton->GetComponent<SkinButton>();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->SkinButtonDefault.Get() && button->SkinButtonUnlock.Get());
    EXPECT_FALSE(button->SkinButtonUnlock->activeSelf()) << "no code shows it by itself";
    // The limit here is on the level index itself, not on the level number: at index 9 the button
    // still has its unlock look, although a skin that unlocks at level number 10 is already
    // available.
    for (auto [levelIndex, unlockLook] :
         {std::pair{0, true}, {9, true}, {10, false}, {31, false}}) {
        // Switched off before each call, so that finding it on afterwards shows that SetSkinButton
        // did it.
        button->SkinButtonDefault->SetActive(false);
        button->SetSkinButton(levelIndex);
        EXPECT_TRUE(button->SkinButtonDefault->activeSelf()) << levelIndex;
        EXPECT_EQ(button->SkinButtonUnlock->activeSelf(), unlockLook) << levelIndex;
    }
}

// ---- dragging ----

TEST_F(SkinMenu, TheListDragsLeftOnlyAndStopsAtMinus1400) {
    pack->ManualStart(nullptr, 0);
    ui->ShowSkinMenu();
    Frames(1);
    EXPECT_FLOAT_EQ(manager->initialSkinSelectParentPosX, 270) << "the screen's centre";
    const Vector3 start = List().position();
    // Each step starts where the last one ended. From -1240, a pull of 230 pixels would reach
    // -1700 and is stopped at -1400, which is two cards of 700 units: the third card centred. At
    // the other end, -160 + 1040 = 880 is stopped at 0.
    struct Step {
        const char* what;
        float fromX, toX;
        float localX;  // after the drag
    } steps[] = {
        {"right from the start: stays", 200, 400, 0},
        {"left 100 pixels", 400, 300, -200},
        {"left 520 pixels more", 530, 10, -1240},
        {"left again: stops", 530, 300, -1400},
        {"right 100 pixels from the stop", 300, 400, -1200},
        {"right 520 pixels", 10, 530, -160},
        {"right again, past the start: stops there", 10, 530, 0},
    };
    for (const Step& s : steps) {
        // The pointer also climbs 20 pixels, to show that only the sideways part of a drag moves
        // the list.
        Drag({s.fromX, 400}, {s.toX, 420});
        EXPECT_FLOAT_EQ(List().localPosition().x, s.localX) << s.what;
        EXPECT_FLOAT_EQ(List().position().y, start.y) << s.what;
        EXPECT_FLOAT_EQ(List().position().z, start.z) << s.what;
        EXPECT_FALSE(manager->isDragging) << s.what;
    }
}

TEST_F(SkinMenu, TheListFollowsThePointerWhileHeldAndRestsWhileTheMenuIsClosed) {
    pack->ManualStart(nullptr, 0);
    ui->ShowSkinMenu();
    Frames(1);
    Mouse(K::MouseDown, {500, 400});
    Frames(1);
    EXPECT_TRUE(manager->isDragging);
    for (float x : {450.0f, 300.0f, 350.0f}) {
        Mouse(K::MouseMove, {x, 400});
        Frames(1);
        // The offset is measured from the press at 500, not from the last frame: 450, 300 and 350
        // give -100, -400 and -300, so the list also comes back with the finger.
        EXPECT_FLOAT_EQ(List().localPosition().x, 2 * (x - 500));
    }
    Mouse(K::MouseUp, {350, 400});
    Frames(1);
    ui->HideSkinMenu();
    Drag({500, 400}, {100, 400});
    // The last offset, -300, is kept through closing; a drag that still counted would have pulled
    // the list further left.
    EXPECT_FLOAT_EQ(List().localPosition().x, -300) << "no drag while closed";
}

TEST_F(SkinMenu, ADragThatStartsOnAnEntryPicksNothingButATapDoes) {
    pack->ManualStart(nullptr, 0);
    ui->ShowSkinMenu();
    Frames(1);
    Button& skin0 = *Entries()[0]->button;
    int clicks = 0;
    // Added beside the entry's own listener; skin 0 is available at level index 0, so its button
    // does react to taps.
    skin0.onClick.AddListener([&] { ++clicks; });
    Vector2 at = CentreOf(skin0.gameObject());
    Drag(at, {at.x - 60, at.y});
    EXPECT_EQ(clicks, 0) << "the card moved with the finger: still under it at the release";
    EXPECT_FLOAT_EQ(List().localPosition().x, -120);
    // The card has moved 60 pixels with the drag, so its centre must be read again before the tap.
    at = CentreOf(skin0.gameObject());
    Mouse(K::MouseDown, at);
    Frames(1);
    Mouse(K::MouseMove, {at.x - 4, at.y});  // under the drag threshold of 10 pixels
    Frames(1);
    Mouse(K::MouseUp, {at.x - 4, at.y});
    Frames(1);
    // One click in total: the drag gave none, and the small slip during the tap did not turn it
    // into a drag.
    EXPECT_EQ(clicks, 1);
}

// ---- what the player controller reads ----

TEST_F(SkinMenu, ThePressOnTheSkinButtonOpensTheMenuBeforeThePlayerLooks) {
    // With the HUD already loaded, the probe comes last in the update order, which is what this
    // test depends on.
    AddLevelAndProbe();
    ui->ShowSkinButton();
    Frames(1);
    Mouse(K::MouseDown, CentreOf(*ui->skinButton));
    Frames(1);
    EXPECT_TRUE(ui->HasShowSkinMenu()) << "open on the press, before any release";
    EXPECT_TRUE(ui->skinMenu->activeSelf());
    EXPECT_EQ(probe->taps, 0);
    // Holding the button over the open menu must not count either; the probe reacts only to the
    // frame in which the button goes down.
    Frames(3);
    Mouse(K::MouseUp, CentreOf(*ui->skinButton));
    Frames(1);
    EXPECT_TRUE(ui->HasShowSkinMenu());
    EXPECT_TRUE(ui->skinButton->activeSelf());
    EXPECT_EQ(probe->taps, 0);
}

TEST_F(SkinMenu, TapsThatCloseTheMenuAreNotTapsOnTheCourse) {
    Level* level = AddLevelAndProbe();
    GameObject& close = ui->skinMenu->transform().Find("CloseButton")->gameObject();
    struct Case {
        const char* what;
        bool oneFrame;  // press and release arrive in the same frame
    } cases[] = {{"press and release a frame apart", false}, {"both in one frame", true}};
    for (const Case& c : cases) {
        ui->ShowSkinMenu();
        Frames(1);
        Vector2 at = CentreOf(close);
        Mouse(K::MouseDown, at);
        // In the second case both events wait in the queue and are handled in a single frame, so
        // the menu is already closed when the probe sees the press.
        if (!c.oneFrame) Frames(1);
        Mouse(K::MouseUp, at);
        Frames(1);
        EXPECT_FALSE(ui->HasShowSkinMenu()) << c.what;
        // With a frame between them, the press is ignored because the menu is still open. In the
        // one-frame case the level has to keep reporting the menu for the rest of that frame,
        // although the HUD already says it is closed.
        EXPECT_EQ(probe->taps, 0) << c.what;
        // One more frame ends that grace, so that the next tap belongs to the player again.
        Frames(1);
        EXPECT_FALSE(level->CheckHaShowSkinMenu()) << c.what << ": only for that frame";
    }
    // The same one-frame tap with the menu closed, proving that the probe does notice such presses
    // and that the zeros above mean something.
    Mouse(K::MouseDown, {270, 300});
    Mouse(K::MouseUp, {270, 300});
    Frames(1);
    EXPECT_EQ(probe->taps, 1) << "with the menu closed a tap is the player's";
}

}  // namespace
}  // namespace hud_test
