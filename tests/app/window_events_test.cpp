// The window's news as the program answers it, over the shipped game scene drawn offscreen: a
// press arrives as one event with its button and its position and reaches the pointer the player
// reads; a size change reaches the screen, the canvas and the mapping of later presses; the keys
// and requests that quit or switch full screen do so. Events enter through the window system's
// own queue, as the platform puts them there.

#include "app/window_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "framework/input/full_screen_input_handler.h"
#include "tests/game/flow/game_scene_fixture.h"

namespace flow_test {
namespace {

using namespace wm;

class WindowEvents : public GameScene {
protected:
    void SetUp() override {
        GameScene::SetUp();
        display = Display::Current();
        if (!display) {
            DisplayOptions options;
            options.offscreen = true;
            std::string error;
            owned = Display::Open(options, error);
            display = owned.get();
            if (!display) GTEST_SKIP() << "no GL context here: " << error;
        }
        startSize = display->window().Size();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        display->RefreshScreenFacts();  // the fixture started the screen afresh
    }
    void TearDown() override {
        if (display) {
            display->SetFullScreen(false);
            display->window().Resize(startSize.width, startSize.height);
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            display->RefreshScreenFacts();
        }
        owned.reset();
        GameScene::TearDown();
    }
    /// The program's frame: the window's news first, then the scene.
    bool Frame() {
        bool keepRunning = app::AnswerWindowEvents(*display);
        Frames(1);
        return keepRunning;
    }
    /// Where a window point shows on the screen while the picture fills the window, in pixels from
    /// the bottom-left as the input reports them.
    static Vector2 OnScreen(Vector2 windowPoint, WindowSize size) {
        float x = windowPoint.x * float(Screen::width()) / float(size.width);
        float y = windowPoint.y * float(Screen::height()) / float(size.height);
        return {x, float(Screen::height() - 1) - y};
    }
    static void PushMouse(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    /// A key pressed and let go.
    static void PushKey(SDL_Keycode key, Uint16 mod, Uint8 repeat) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.repeat = 0;
        SDL_PushEvent(&e);
    }
    /// The game running with its 3D view below the window's size, so that positions must be
    /// scaled on their way from the window to the screen.
    void StartScaledGame() {
        StoreGroupsRenderedAt(80);
        scene->GetSubsystem<InputSystem>();
        scene->GetSubsystem<RenderSystem>();
        scene->GetSubsystem<SdkPump>();
        ASSERT_TRUE(LoadScene());
        ASSERT_TRUE(FramesUntil([&] { return CurrentLevel() != nullptr; }));
        ASSERT_LT(Screen::width(), display->windowWidth()) << "the view renders below full size";
    }
    static void ExpectNear(Vector2 got, Vector2 want, const char* what) {
        EXPECT_NEAR(got.x, want.x, 0.5f) << what;
        EXPECT_NEAR(got.y, want.y, 0.5f) << what;
    }

    Display* display = nullptr;
    std::unique_ptr<Display> owned;
    WindowSize startSize;
};

TEST_F(WindowEvents, APressReachesThePlayersPointerWithItsButtonAndPosition) {
    StartScaledGame();
    const WindowSize size = display->window().Size();
    struct Case {
        const char* name;
        Uint8 sdlButton;
        int button;
        Vector2 at;  // window points
    } cases[] = {
        {"left", SDL_BUTTON_LEFT, 0, {0.2f * float(size.width), 0.3f * float(size.height)}},
        {"right", SDL_BUTTON_RIGHT, 1, {0.7f * float(size.width), 0.8f * float(size.height)}},
        {"middle", SDL_BUTTON_MIDDLE, 2, {0.5f * float(size.width), 0.1f * float(size.height)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushMouse(SDL_MOUSEBUTTONDOWN, c.sdlButton, int(c.at.x), int(c.at.y));
        ASSERT_TRUE(Frame());
        const Vector2 want = OnScreen({float(int(c.at.x)), float(int(c.at.y))}, size);
        EXPECT_TRUE(Input::GetMouseButtonDown(c.button));
        for (int other = 0; other < 3; ++other) {
            if (other != c.button) {
                EXPECT_FALSE(Input::GetMouseButton(other)) << other;
            }
        }
        ExpectNear(Vector2(Input::mousePosition()), want, "the input's pointer");
        // What the player reads: the full-screen handler, fed by the event system.
        ExpectNear(main->inputHandler->ScreenPosition(), want, "the player's pointer");
        PushMouse(SDL_MOUSEBUTTONUP, c.sdlButton, int(c.at.x), int(c.at.y));
        ASSERT_TRUE(Frame());
        EXPECT_TRUE(Input::GetMouseButtonUp(c.button));
        EXPECT_FALSE(Input::GetMouseButton(c.button));
    }

    // A finger counts fractions of the window, and drives button 0. (This one is of no touch
    // screen the platform knows, so it reads as indirect, which the UI leaves to the mouse.)
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.75f;
    SDL_PushEvent(&e);
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Input::touchCount(), 1);
    const Vector2 want = OnScreen({0.25f * float(size.width), 0.75f * float(size.height)}, size);
    ExpectNear(Input::GetTouch(0).position, want, "the touch");
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    ExpectNear(Vector2(Input::mousePosition()), want, "the input's pointer");
}

TEST_F(WindowEvents, ASizeChangeReachesTheScreenTheCanvasAndLaterPresses) {
    StartScaledGame();
    for (auto [w, h] : {std::pair{360, 780}, {720, 1280}, {540, 960}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        display->window().Resize(w, h);  // as a script's `window W H` does
        ASSERT_TRUE(Frame());
        const WindowSize size = display->window().Size();
        EXPECT_EQ(size.width, w);
        EXPECT_EQ(Screen::drawableWidth(), size.drawableWidth);
        EXPECT_EQ(Screen::drawableHeight(), size.drawableHeight);
        auto* canvas = scene->FindObjectOfType<Canvas>();
        ASSERT_TRUE(canvas);
        canvas = canvas->rootCanvas();
        EXPECT_NEAR(canvas->size().x * canvas->scaleFactor, float(Screen::width()), 0.5f);
        EXPECT_NEAR(canvas->size().y * canvas->scaleFactor, float(Screen::height()), 0.5f);

        const Vector2 at{0.6f * float(size.width), 0.4f * float(size.height)};
        PushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, int(at.x), int(at.y));
        ASSERT_TRUE(Frame());
        EXPECT_TRUE(Input::GetMouseButtonDown(0));
        ImageRect fit =
            FitImage(Screen::width(), Screen::height(), size.drawableWidth, size.drawableHeight);
        if (fit.width == size.drawableWidth && fit.height == size.drawableHeight)
            ExpectNear(Vector2(Input::mousePosition()),
                       OnScreen({float(int(at.x)), float(int(at.y))}, size), "the press");
        PushMouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, int(at.x), int(at.y));
        ASSERT_TRUE(Frame());
    }
}

TEST_F(WindowEvents, QuitAndFullScreenAreThePrograms) {
    struct Case {
        const char* name;
        SDL_Keycode key;
        KeyCode code;  // None: the process is asked to end instead
        Uint16 mod;
        Uint8 repeat;
        bool quits, switches;
    } cases[] = {
        {"Escape", SDLK_ESCAPE, KeyCode::Escape, 0, 0, true, false},
        {"F11", SDLK_F11, KeyCode::F11, 0, 0, false, true},
        {"Alt+Enter", SDLK_RETURN, KeyCode::Return, KMOD_LALT, 0, false, true},
        {"Enter", SDLK_RETURN, KeyCode::Return, 0, 0, false, false},
        {"F11 held down", SDLK_F11, KeyCode::F11, 0, 1, false, false},
        {"F11 again", SDLK_F11, KeyCode::F11, 0, 0, false, true},
        {"the window closed", 0, KeyCode::None, 0, 0, true, false},
    };
    scene->GetSubsystem<InputSystem>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool full = display->isFullScreen();
        if (c.code != KeyCode::None) {
            PushKey(c.key, c.mod, c.repeat);
        } else {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
        EXPECT_EQ(Frame(), !c.quits);
        EXPECT_EQ(display->isFullScreen(), c.switches ? !full : full);
        EXPECT_EQ(Screen::drawableWidth(), display->window().Size().drawableWidth)
            << "the screen follows the window";
        // The key reaches the game as well; a held key's repeats do not.
        if (c.code != KeyCode::None) {
            EXPECT_EQ(Input::GetKeyDown(c.code), c.repeat == 0);
        }
        Frames(1);
    }
}

}  // namespace
}  // namespace flow_test
