#pragma once
// A scene with an event system running the multi-pointer module, a canvas and a full-screen
// handler, driven by queued input events one frame at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/input/multi_pointer_input_module.h"

namespace Drumo::test {

using namespace wm;

/// Writes every event it receives as a word: "down", "up", "click1", "begin", "drag", "end",
/// "drop", "enter", "exit", "scroll".
class Recorder final : public Component,
                       public IPointerDownHandler,
                       public IPointerUpHandler,
                       public IPointerClickHandler,
                       public IBeginDragHandler,
                       public IDragHandler,
                       public IEndDragHandler,
                       public IDropHandler,
                       public IPointerEnterHandler,
                       public IPointerExitHandler,
                       public IScrollHandler {
public:
    std::vector<std::string>* log = nullptr;
    std::string tag;
    void Put(const std::string& w) {
        if (log) log->push_back(tag + w);
    }
    void OnPointerDown(PointerEventData&) override { Put("down"); }
    void OnPointerUp(PointerEventData&) override { Put("up"); }
    void OnPointerClick(PointerEventData& e) override {
        Put("click" + std::to_string(e.clickCount));
    }
    void OnBeginDrag(PointerEventData&) override { Put("begin"); }
    void OnDrag(PointerEventData&) override { Put("drag"); }
    void OnEndDrag(PointerEventData&) override { Put("end"); }
    void OnDrop(PointerEventData&) override { Put("drop"); }
    void OnPointerEnter(PointerEventData&) override { Put("enter"); }
    void OnPointerExit(PointerEventData&) override { Put("exit"); }
    void OnScroll(PointerEventData&) override { Put("scroll"); }
};

class PointerScene : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::Reset();
        Input::Reset();
        Input::SetPointerSpaceHeight(960);
        Input::mousePresent = true;
        Application::SetFocus(true);
        HyperCasual::MultiPointerInputModule::platformOverride = RuntimePlatform::LinuxPlayer;
        scene.GetSubsystem<InputSystem>();
        GameObject* es = scene.CreateGameObject("EventSystem");
        system = es->AddComponent<EventSystem>();
        module = es->AddComponent<HyperCasual::MultiPointerInputModule>();
        handler = es->AddComponent<FullScreenInputHandler>();
        receiver = scene.CreateGameObject("Receiver");
        handler->receiver = receiver;
        handler->distanceFromCamera = 10;
        canvasObject = scene.CreateGameObject("Canvas");
        canvasObject->AddComponent<Canvas>();
        canvasObject->AddComponent<GraphicRaycaster>();
        button = AddTarget("Button", 100, 100, 100, 100);
    }
    void TearDown() override {
        HyperCasual::MultiPointerInputModule::platformOverride.reset();
        Application::SetFocus(true);
        Input::Reset();
    }
    /// An image at (x, y, w, h) in screen pixels from the bottom-left with a Recorder.
    Recorder* AddTarget(const char* name, float x, float y, float w, float h) {
        GameObject* go = scene.CreateGameObject(name, &canvasObject->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = Vector2(0);
        rt->sizeDelta = {w, h};
        rt->SetAnchoredPosition({x, y});
        go->AddComponent<Image>();
        auto* r = go->AddComponent<Recorder>();
        r->log = &log;
        return r;
    }
    // Event positions are from the top-left of a 960 high screen.
    static void Queue(InputEvent::Kind kind, int id, Vector2 bottomLeft,
                      TouchType type = TouchType::Direct) {
        InputEvent e;
        e.kind = kind;
        e.id = id;
        e.position = {bottomLeft.x, 959 - bottomLeft.y};
        e.touchType = type;
        Input::QueueEvent(e);
    }
    void Frame(float dt = 0.02f) { scene.Frame(dt); }
    /// The log since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;  // before the scene: exits are sent while it goes
    Scene scene;
    EventSystem* system = nullptr;
    HyperCasual::MultiPointerInputModule* module = nullptr;
    FullScreenInputHandler* handler = nullptr;
    GameObject* receiver = nullptr;
    GameObject* canvasObject = nullptr;
    Recorder* button = nullptr;
};

}  // namespace Drumo::test
