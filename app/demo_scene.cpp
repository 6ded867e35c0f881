/*
 * Builds a small showcase scene in code: lit shapes, an orbiting ball with a trail, a particle
 * fountain, a block that keeps breaking, two virtual cameras and a user interface. BuildDemoScene
 * creates the objects and wires their references, and afterwards small components animate them
 * from the game clock. Pointer events take a separate path: the hover relay sets a flag on the HUD
 * and the button's listener calls its click counter, while the HUD's own update turns the flag and
 * the pointer position into text.
 */
#include "app/demo_scene.h"

#include <fmt/format.h>

#include "engine/assets/resources.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/slice/slice.h"
#include "engine/ui/ui.h"
#include "engine/vcam/vcam.h"
#include "framework/input/full_screen_input_handler.h"
#include "framework/input/multi_pointer_input_module.h"
#include "game/ui/finger_cursor.h"

namespace demo {
namespace {

// Makes a new material on each call, so recolouring one object leaves the others alone.
std::shared_ptr<wm::Material> Lit(wm::Color c) {
    auto m = std::make_shared<wm::Material>();
    m->color = c;
    return m;
}

/// Bobs and circles its object so that the trail and the shadows move.
class Orbit final : public wm::Component {
public:
    float radius = 1.5f;
    void Update() override {
        float t = wm::Time::time;
        // The absolute value makes the height bounce between 1.2 and 1.8 instead of swinging below
        // 1.2. The circle takes 2 pi seconds, as the time is used directly as the angle.
        transform().SetPosition({std::sin(t) * radius, 1.2f + 0.6f * std::abs(std::sin(t * 2.5f)),
                                 std::cos(t) * radius});
    }
};

/// Every few seconds switches the close camera on or off and shakes the view.
class CameraTour final : public wm::Component {
public:
    wm::Ref<wm::GameObject> closeCamera;
    wm::Ref<wm::CameraImpulseSource> shake;
    float next = 3;
    void Update() override {
        if (wm::Time::time < next) return;
        // Advances from the planned time, not the current one, so the switches stay at 3, 6, 9
        // seconds however the frames fall. After a long stall the missed switches follow one per
        // frame.
        next += 3;
        if (closeCamera) closeCamera->SetActive(!closeCamera->activeSelf());
        if (shake) shake->GenerateImpulse();
    }
};

/// Moves its object at a steady velocity, as a shard flies off.
class Drift final : public wm::Component {
public:
    wm::Vector3 velocity{0};
    void Update() override { transform().Translate(velocity * wm::Time::deltaTime, true); }
};

/// Every few seconds breaks a fresh block into shards the way the goal breaks its blocks (cuts
/// through each piece's centre at a random angle, here five generations deep); the shards drift
/// apart until the next block.
class Shatter final : public wm::Component {
public:
    std::shared_ptr<wm::Material> material;
    // Game time of the next block: 1, 5, 9 seconds and so on.
    float next = 1;
    std::vector<wm::Ref<wm::GameObject>> shards;

    void Update() override {
        using namespace wm;
        if (Time::time < next) return;
        next += 4;
        // The previous shards go first, so at most one broken block is on show. The references are
        // tested because a shard may already have been destroyed elsewhere.
        for (auto& shard : shards)
            if (shard) Destroy(shard.Get());
        shards.clear();
        GameObject* block = CreatePrimitive(scene(), PrimitiveType::Cube, &transform());
        block->GetComponent<MeshRenderer>()->SetSharedMaterial(material);
        // The list starts with the block itself and Break appends each new piece, including the
        // intermediate ones that are cut again. It is walked only after Break has returned, since
        // appending during the walk would invalidate the iteration.
        std::vector<GameObject*> pieces{block};
        Break(block, 5, true, pieces);
        for (GameObject* piece : pieces) {
            if (!piece->activeSelf()) continue;  // cut again, so replaced
            shards.push_back(piece);
            Vector3 away =
                piece->GetComponent<MeshRenderer>()->bounds().center - transform().position();
            // The speed grows with the distance from the block's centre, so the cloud spreads
            // evenly: a shard centred 0.2 units out drifts at 0.3 units per second.
            piece->AddComponent<Drift>()->velocity = away * 1.5f;
        }
    }

private:
    // Cuts the target, then each resulting piece, until count generations are done. If every cut
    // yields two pieces, a count of 5 makes 31 cuts and leaves 32 final pieces. Only the first cut
    // passes keep as true; the deeper ones pass false. A cut that returns nothing ends its branch.
    void Break(wm::GameObject* target, int count, bool keep, std::vector<wm::GameObject*>& pieces) {
        using namespace wm;
        Bounds b = target->GetComponent<MeshRenderer>()->bounds();
        auto result = MeshSlicer::Cut(target, b.center, Random::onUnitSphere(), material, keep);
        for (GameObject* go : result)
            if (go != target) pieces.push_back(go);
        if (count > 1)
            for (GameObject* go : result) Break(go, count - 1, false, pieces);
    }
};

/// Shows where the pointer is and counts the button's clicks.
class DemoHud final : public wm::Component {
public:
    wm::Ref<wm::Text> pointerText;
    wm::Ref<wm::Text> buttonLabel;
    wm::Ref<wm::Button> button;
    int clicks = 0;
    // Written by HoverRelay on enter and exit, and read by Update in each frame.
    bool over = false;
    void OnClick() {
        ++clicks;
        if (wm::Text* label = buttonLabel.Get()) label->text = fmt::format("Clicked {}", clicks);
        wm::Log::Infof("Demo: button clicked {} time{}", clicks, clicks == 1 ? "" : "s");
    }
    void Update() override {
        wm::Vector3 p = wm::Input::mousePosition();
        wm::Text* t = pointerText.Get();
        // Without the text there is nothing to show, so the rest is skipped.
        if (!t) return;
        const char* state = wm::Input::GetMouseButton(0) ? "pressed" : "up";
        t->text = fmt::format("Pointer {:.0f}, {:.0f} ({})\n{}", p.x, p.y, state,
                              over ? "over the button" : "not over the button");
        t->color = over ? wm::Color(1, 0.55f, 0.1f, 1) : wm::Color(1, 1, 1, 1);
    }
};

/// Tells the HUD when the pointer is over its object.
class HoverRelay final : public wm::Component,
                         public wm::IPointerEnterHandler,
                         public wm::IPointerExitHandler {
public:
    wm::Ref<DemoHud> hud;
    void OnPointerEnter(wm::PointerEventData&) override {
        if (hud) hud->over = true;
    }
    void OnPointerExit(wm::PointerEventData&) override {
        if (hud) hud->over = false;
    }
};

// Creates a child with a layout rectangle under the parent. Where the anchors stretch, the size is
// an addition to the parent's: the title spans the full width with a size of -20, so on a canvas
// 540 wide it is 520 wide.
wm::RectTransform* UiChild(wm::Scene& scene, wm::GameObject* parent, const char* name,
                           wm::Vector2 anchorMin, wm::Vector2 anchorMax, wm::Vector2 pivot,
                           wm::Vector2 size, wm::Vector2 anchored) {
    wm::GameObject* go = scene.CreateGameObject(name, &parent->transform());
    auto* rt = go->AddComponent<wm::RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->sizeDelta = size;
    // Set last because the position is measured from the anchors and pivot assigned above.
    rt->SetAnchoredPosition(anchored);
    return rt;
}

wm::Text* AddText(wm::GameObject* go, const std::string& text, int size, wm::TextAnchor align) {
    auto* t = go->AddComponent<wm::Text>();
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    t->color = {1, 1, 1, 1};
    // Keeps text out of pointer hit tests, so the label does not take the pointer away from the
    // button beneath it.
    t->raycastTarget = false;
    return t;
}

// Builds the event system, the HUD canvas and the finger cursor's canvas. The camera is needed by
// the full-screen input handler, so it must exist before this is called.
void BuildDemoUi(wm::Scene& scene, wm::Camera* camera) {
    using namespace wm;
    GameObject* es = scene.CreateGameObject("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<Drumo::HyperCasual::MultiPointerInputModule>();
    auto* fullScreen = es->AddComponent<Drumo::FullScreenInputHandler>();
    fullScreen->attachedCamera = camera;
    fullScreen->receiver = scene.CreateGameObject("Stage");
    fullScreen->distanceFromCamera = 10;

    GameObject* hudObject = scene.CreateGameObject("HUD");
    hudObject->AddComponent<Canvas>();
    auto* scaler = hudObject->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {540, 960};
    // Weighs the width and height ratios equally. A 1080 by 1920 window is twice the reference
    // both ways, so the interface is drawn at scale 2.
    scaler->matchWidthOrHeight = 0.5f;
    hudObject->AddComponent<GraphicRaycaster>();
    auto* hud = hudObject->AddComponent<DemoHud>();

    RectTransform* title =
        UiChild(scene, hudObject, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {-20, 50}, {0, -16});
    AddText(&title->gameObject(), "WobbelMan", 36, TextAnchor::UpperCenter);
    RectTransform* pointer =
        UiChild(scene, hudObject, "Pointer", {0, 1}, {1, 1}, {0.5f, 1}, {-20, 70}, {0, -70});
    hud->pointerText = AddText(&pointer->gameObject(), "", 22, TextAnchor::UpperCenter);

    RectTransform* buttonRect =
        UiChild(scene, hudObject, "Button", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {280, 90}, {0, 110});
    auto* image = buttonRect->gameObject().AddComponent<Image>();
    image->sprite = Resources::Load<Sprite>("UI/ButtonSliced");
    image->type = ImageType::Sliced;
    image->color = {0.2f, 0.45f, 0.9f, 1};
    auto* button = buttonRect->gameObject().AddComponent<Button>();
    button->colors.highlightedColor = {1.25f, 1.25f, 1.25f, 1};
    button->colors.colorMultiplier = 1;
    auto* relay = buttonRect->gameObject().AddComponent<HoverRelay>();
    // The relay reports to the HUD through this reference, and ignores events while it is empty.
    relay->hud = hud;
    RectTransform* label = UiChild(scene, &buttonRect->gameObject(), "Label", {0, 0}, {1, 1},
                                   {0.5f, 0.5f}, {0, 0}, {0, 0});
    hud->buttonLabel = AddText(&label->gameObject(), "Press me", 30, TextAnchor::MiddleCenter);
    hud->button = button;
    // Captures a plain pointer, so the HUD component must live as long as the button can be
    // clicked. It sits on the canvas object, which is the button's parent.
    button->onClick.AddListener([hud] { hud->OnClick(); });

    // The finger cursor: off until its key (space) is released, so that a recorded run can show it.
    GameObject* fingerCanvas = scene.CreateGameObject("FingerCursor");
    // A high order puts the finger above the HUD, whose canvas keeps the default order.
    fingerCanvas->AddComponent<Canvas>()->sortingOrder = 900;
    // The pivot is about 30 units from the left and 84 from the bottom of the 64 by 96 box.
    // Positioning the root therefore places that point of the picture, not its middle.
    RectTransform* root = UiChild(scene, fingerCanvas, "FingerRoot", {0, 0}, {0, 0},
                                  {0.47f, 0.875f}, {64, 96}, {0, 0});
    // Both pictures stretch over the whole root with no size of their own, so they overlap exactly
    // and move with it.
    auto finger = [&](const char* name, const char* sprite) {
        RectTransform* r =
            UiChild(scene, &root->gameObject(), name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        auto* img = r->gameObject().AddComponent<Image>();
        img->sprite = Resources::Load<Sprite>(sprite);
        return img;
    };
    Image* normal = finger("CursorFinger", "UI/FingerNormal");
    Image* tap = finger("TapFinger", "UI/FingerTap");
    {
        Scene::ConstructionScope scope(scene);  // Awake once the fields are set
        auto* cursor = fingerCanvas->AddComponent<FingerCursor>();
        cursor->_fingerRoot = root;
        cursor->_cursorFinger = normal;
        cursor->_tapFinger = tap;
        cursor->_enableOnAwake = false;
    }
}

}  // namespace

// Assembles the world first, then the cameras that follow the ball, and the interface last, as
// each later part takes pointers to earlier objects. The components do their work in later frames.
void BuildDemoScene(wm::Scene& scene) {
    using namespace wm;
    scene.GetSubsystem<RenderSystem>();

    auto sky = std::make_shared<Material>();
    sky->shader = MaterialShader::Skybox;
    sky->topColor = {0.22f, 0.48f, 0.92f, 1};
    sky->horizonColor = {0.85f, 0.9f, 0.97f, 1};
    sky->bottomColor = {0.4f, 0.42f, 0.45f, 1};
    sky->sunSize = 3;
    // This is a static setting, not part of the scene passed in, so it replaces the sky for
    // whatever is drawn.
    RenderSettings::skybox = sky;

    GameObject* cameraObject = scene.CreateGameObject("Main Camera");
    cameraObject->tag = "MainCamera";
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->fieldOfView = 55;
    cameraObject->transform().SetPosition({0, 5, -8});
    // Comes after the position is set, because the direction is worked out from where the camera
    // stands.
    cameraObject->transform().LookAt({0, 0.8f, 1});

    GameObject* sun = scene.CreateGameObject("Directional Light");
    sun->AddComponent<Light>();
    sun->transform().SetRotation(Quat::Euler(50, -30, 0));

    GameObject* ground = CreatePrimitive(scene, PrimitiveType::Plane);
    ground->GetComponent<MeshRenderer>()->SetSharedMaterial(Lit({0.55f, 0.78f, 0.45f, 1}));

    const Color boxColors[] = {
        {0.95f, 0.55f, 0.25f, 1}, {0.35f, 0.6f, 0.95f, 1}, {0.95f, 0.85f, 0.3f, 1}};
    for (int i = 0; i < 3; ++i) {
        GameObject* box = CreatePrimitive(scene, PrimitiveType::Cube);
        // The height is half the scale set below, so the boxes rest on the ground at y 0: heights
        // 0.5, 0.75 and 1 go with sizes 1, 1.5 and 2.
        box->transform().SetPosition({-2.5f + 2.5f * float(i), 0.5f + 0.25f * float(i), 2.5f});
        box->transform().SetLocalScale(Vector3(1 + 0.5f * float(i)));
        box->transform().SetRotation(Quat::Euler(0, 20.0f * float(i), 0));
        box->GetComponent<MeshRenderer>()->SetSharedMaterial(Lit(boxColors[i]));
    }

    GameObject* shatter = scene.CreateGameObject("Shatter");
    shatter->transform().SetPosition({0.2f, 2.9f, 1.8f});
    // The material is filled in after the component is added, which is early enough because
    // Shatter first uses it in an update.
    shatter->AddComponent<Shatter>()->material = Lit({0.8f, 0.45f, 0.9f, 1});

    GameObject* ball = CreatePrimitive(scene, PrimitiveType::Sphere);
    ball->transform().SetLocalScale(Vector3(0.6f));
    ball->GetComponent<MeshRenderer>()->SetSharedMaterial(Lit({0.95f, 0.3f, 0.45f, 1}));
    ball->AddComponent<Orbit>();
    auto* trail = ball->AddComponent<TrailRenderer>();
    // The ball circles at 1.5 units per second, so 0.6 s leaves a trail covering about 0.9 units
    // of the circle, plus the bobbing.
    trail->time = 0.6f;
    trail->startWidth = 0.4f;
    trail->startColor = {1, 1, 1, 0.8f};

    GameObject* fountain = scene.CreateGameObject("Fountain");
    fountain->transform().SetPosition({1.6f, 0.1f, -1.5f});
    // Tips the forward axis to point straight up, so that the spray rises.
    fountain->transform().SetRotation(Quat::Euler(-90, 0, 0));
    auto* ps = fountain->AddComponent<ParticleSystem>();
    ps->startSpeed = {3, 4.5f};
    ps->startLifetime = {1.2f, 1.6f};
    ps->startSize = {0.12f, 0.22f};
    ps->startColor = {0.6f, 0.85f, 1, 1};
    ps->gravityModifier = 0.6f;
    // With lifetimes of 1.2 to 1.6 s, this rate keeps roughly 72 to 96 particles alive.
    ps->rateOverTime = 60;
    ps->shapeAngle = 12;
    ps->shapeRadius = 0.1f;
    ps->simulationSpace = ParticleSimulationSpace::World;
    ps->colorOverLifetime = true;

    // A wide camera that trails the ball and a close one that takes over now and then.
    cameraObject->AddComponent<CameraBrain>()->defaultBlendTime = 1.5f;
    // Makes a virtual camera that both follows and looks at the ball. The offset sets its distance
    // and the damping how far it lags; the impulse listener lets it receive the tour's shakes. The
    // object is returned so that the caller can switch it on and off.
    auto addCamera = [&](const char* name, Vector3 offset, float damping) {
        GameObject* go = scene.CreateGameObject(name);
        auto* cam = go->AddComponent<VirtualCamera>();
        cam->follow = cam->lookAt = &ball->transform();
        cam->fieldOfView = 55;
        auto* body = go->AddComponent<FollowBody>();
        body->followOffset = offset;
        body->xDamping = body->yDamping = body->zDamping = damping;
        go->AddComponent<AimComposer>()->screenPosition = {0.5f, 0.4f};
        go->AddComponent<CameraImpulseListener>();
        return go;
    };
    addCamera("Wide Camera", {0, 4, -8}, 1.2f);
    GameObject* close = addCamera("Close Camera", {1.5f, 1.5f, -3.5f}, 0.4f);
    // Starts off, so the first tour step at 3 s turns it on. The wide camera is not switched by
    // the tour and remains to return to, and the 1.5 s blend fits within the 3 s between switches.
    close->SetActive(false);
    auto* tour = scene.CreateGameObject("Camera Tour")->AddComponent<CameraTour>();
    tour->closeCamera = close;
    tour->shake = tour->gameObject().AddComponent<CameraImpulseSource>();

    BuildDemoUi(scene, camera);
}

}  // namespace demo
