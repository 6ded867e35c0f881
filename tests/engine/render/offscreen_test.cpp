// Frames rendered offscreen (SDL's offscreen driver on Mesa) and read back.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "tests/support/offscreen_display.h"
#include "tests/support/files.h"

// Mesa's software rasterizer loses a small block each time multisampled buffers are freed; that is
// its own, and the leak check should look at ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:swrast_dri.so\n";
}

namespace wm {
namespace {

struct Rgb {
    int r, g, b;
    int Sum() const { return r + g + b; }
};

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    /// Row 0 at the top, as the file shows it.
    Rgb At(int x, int y) const {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    /// A screen point (pixels from the bottom-left) of a camera.
    Rgb AtScreen(Vector3 s) const { return At(int(s.x), height - 1 - int(s.y)); }
    int Count(bool (*pred)(Rgb)) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += pred(At(x, y));
        return n;
    }
};

class Offscreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { openError = test::KeepOffscreenDisplay(); }
    void SetUp() override {
        if (!Display::Current()) GTEST_SKIP() << "no GL context can be had here: " << openError;
        Time::Reset();
        Screen::Reset();
        QualitySettings::SetRenderPipeline(nullptr);
        RenderSettings::Reset();
        Random::InitState(1);
    }
    void TearDown() override {
        Screen::Reset();
        QualitySettings::SetRenderPipeline(nullptr);
    }

    /// A sun shining along `toward` and a grey lit plane at height 0 under it.
    GameObject* AddSunAndGround(Vector3 toward) {
        GameObject* sun = scene.CreateGameObject("Sun");
        sun->AddComponent<Light>();
        sun->transform().SetRotation(Quat::LookRotation(toward));
        return AddPrimitive(PrimitiveType::Plane, {0, 0, 0},
                            MakeMaterial(MaterialShader::Lit, {0.8f, 0.8f, 0.8f, 1}));
    }
    Camera* AddCamera(Vector3 position, Vector3 lookAt, Color background = {0, 0, 0, 1}) {
        GameObject* go = scene.CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        auto* cam = go->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = background;
        go->transform().SetPosition(position);
        if (lookAt != position) go->transform().LookAt(lookAt);
        return cam;
    }
    static std::shared_ptr<Material> MakeMaterial(MaterialShader shader, Color color) {
        auto m = std::make_shared<Material>();
        m->shader = shader;
        m->color = color;
        return m;
    }
    GameObject* AddPrimitive(PrimitiveType type, Vector3 position, std::shared_ptr<Material> m) {
        GameObject* go = CreatePrimitive(scene, type);
        go->transform().SetPosition(position);
        go->GetComponent<MeshRenderer>()->SetSharedMaterial(std::move(m));
        return go;
    }
    Image Draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) scene.Frame(1.0f / 60);
        Image image;
        image.pixels = Screenshot::Capture(image.width, image.height);
        return image;
    }

    static inline std::string openError;
    Scene scene;
};

bool IsBright(Rgb p) {
    return p.Sum() > 300;
}
bool IsPartial(Rgb p) {
    return p.r > 30 && p.r < 225;
}

TEST_F(Offscreen, LitCubeOverShadowedGround) {
    Camera* cam = AddCamera({0, 6, -7}, {0.5f, 0, 0});
    Vector3 toward = glm::normalize(Vector3(1, -1.5f, 0.3f));
    GameObject* ground = AddSunAndGround(toward);
    ground->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    AddPrimitive(PrimitiveType::Cube, {0, 0.5f, 0},
                 MakeMaterial(MaterialShader::Lit, {1, 1, 1, 1}));
    // Where the light passing over a point of the cube's top meets the ground.
    Vector3 shadowed = Vector3(0.2f, 1, 0) + toward * (1 / -toward.y);

    struct Case {
        int cascades;
        float shadowDistance;
        bool shadow;
    } cases[] = {{1, 50, true}, {2, 50, true}, {2, 10, true}, {1, 0.1f, false}};
    auto quality = std::make_shared<RenderPipelineAsset>();
    QualitySettings::SetRenderPipeline(quality);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cascades << " cascades to " << c.shadowDistance);
        quality->shadowCascadeCount = c.cascades;
        quality->shadowDistance = c.shadowDistance;
        Image image = Draw();
        Rgb top = image.AtScreen(cam->WorldToScreenPoint({0, 1, 0}));
        Rgb shade = image.AtScreen(cam->WorldToScreenPoint(shadowed));
        Rgb lit = image.AtScreen(cam->WorldToScreenPoint({-2.5f, 0, 0}));
        EXPECT_GT(lit.Sum(), 300);
        if (c.shadow) {
            EXPECT_GT(top.Sum(), shade.Sum() + 150) << "lit face against shadowed ground";
            EXPECT_LT(shade.Sum(), lit.Sum() * 3 / 4) << "ground in shadow against ground in light";
        } else {
            EXPECT_NEAR(shade.Sum(), lit.Sum(), 6) << "beyond the shadow distance";
        }
        const RenderStats& stats = scene.GetSubsystem<RenderSystem>().stats();
        EXPECT_EQ(stats.drawCalls, 2);
        // The cube in each cascade whose receivers in view its shadow can reach, the ground in
        // none.
        EXPECT_GE(stats.shadowDrawCalls, c.shadow ? 1 : 0);
        EXPECT_LE(stats.shadowDrawCalls, c.shadow ? c.cascades : 0) << "the ground does not cast";
    }
}

// Copies of one mesh with one material go out as one draw in each pass, every copy placed, turned
// and scaled by its own transform, casting its own shadow; another material draws apart.
TEST_F(Offscreen, AlikeMeshesShareOneDrawEachInItsPlace) {
    Camera* cam = AddCamera({0, 9, -6}, {0, 0, 0});
    Vector3 toward = glm::normalize(Vector3(1, -1.5f, 0.3f));
    GameObject* ground = AddSunAndGround(toward);
    ground->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    auto red = MakeMaterial(MaterialShader::Lit, {1, 0, 0, 1});
    std::vector<GameObject*> cubes;
    for (int i = 0; i < 9; ++i) {
        GameObject* cube = AddPrimitive(PrimitiveType::Cube,
                                        {float(i % 3 - 1) * 2.2f, 0.5f, float(i / 3 - 1) * 3}, red);
        // Lit whole: the copies then read the shadow map alike.
        cube->GetComponent<MeshRenderer>()->receiveShadows = false;
        cubes.push_back(cube);
    }
    // The middle one taller and turned.
    cubes[4]->transform().SetLocalScale({1, 2, 1});
    cubes[4]->transform().SetPosition({0, 1, 0});
    cubes[4]->transform().SetRotation(Quat::Euler(0, 45, 0));
    GameObject* green = AddPrimitive(PrimitiveType::Cube, {1.1f, 0.5f, -1.5f},
                                     MakeMaterial(MaterialShader::Lit, {0, 1, 0, 1}));
    green->GetComponent<MeshRenderer>()->receiveShadows = false;

    Image image = Draw();
    for (GameObject* cube : cubes) {
        Vector3 top =
            cube->transform().position() + Vector3(0, cube->transform().localScale().y / 2, 0);
        Rgb p = image.AtScreen(cam->WorldToScreenPoint(top));
        EXPECT_GT(p.r, 100) << cube->transform().position().x << ", "
                            << cube->transform().position().z;
        EXPECT_LT(p.g + p.b, 30);
    }
    // A corner of the turned one's top sticks out along x where an unturned cube has none.
    Rgb corner = image.AtScreen(cam->WorldToScreenPoint({0.65f, 2, 0}));
    EXPECT_GT(corner.r, 100);
    Rgb g = image.AtScreen(cam->WorldToScreenPoint({1.1f, 1, -1.5f}));
    EXPECT_GT(g.g, 100);
    EXPECT_LT(g.r, 30);
    // Each cube's shadow on the ground beside it, away from the sun.
    Rgb sunny = image.AtScreen(cam->WorldToScreenPoint({-1.1f, 0, -1.5f}));
    for (GameObject* cube : cubes) {
        if (cube == cubes[4]) continue;
        Vector3 at = cube->transform().position() + Vector3(0.2f, 0.5f, 0);
        Vector3 shade = at + toward * (at.y / -toward.y);
        EXPECT_LT(image.AtScreen(cam->WorldToScreenPoint(shade)).Sum(), sunny.Sum() * 3 / 4)
            << cube->transform().position().x << " " << cube->transform().position().z;
    }
    const RenderStats& stats = scene.GetSubsystem<RenderSystem>().stats();
    EXPECT_EQ(stats.meshesDrawn, 11);
    EXPECT_EQ(stats.drawCalls, 3) << "the ground, the red cubes, the green one";
    EXPECT_EQ(stats.shadowDrawCalls, 1) << "the cubes of both colours: one shape";
}

// The shadow map is drawn only where receivers in view can read it; casters out of view, between
// the sun and that ground, must still be in it.
TEST_F(Offscreen, CasterOutOfViewShadowsGroundInView) {
    Camera* cam = AddCamera({0, 6, -7}, {0, 0, 0});
    Vector3 toward = glm::normalize(Vector3(0.3f, -1.5f, 1));
    GameObject* ground = AddSunAndGround(toward);
    ground->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    ground->transform().SetLocalScale({4, 1, 4});
    // High up behind the camera, towards the sun from the middle of the view.
    Vector3 shadowed(0, 0, 0);
    GameObject* caster = AddPrimitive(PrimitiveType::Cube, shadowed - toward * 12.0f,
                                      MakeMaterial(MaterialShader::Lit, {1, 1, 1, 1}));
    caster->transform().SetLocalScale(Vector3(2));
    Vector3 onScreen = cam->WorldToScreenPoint(caster->transform().position());
    ASSERT_TRUE(onScreen.z < 0 || onScreen.x < 0 || onScreen.y < 0 ||
                onScreen.x > float(Screen::width()) || onScreen.y > float(Screen::height()))
        << "the caster must be out of view";
    Image image = Draw();
    Rgb shade = image.AtScreen(cam->WorldToScreenPoint(shadowed));
    Rgb lit = image.AtScreen(cam->WorldToScreenPoint({-3, 0, 3}));
    EXPECT_LT(shade.Sum(), lit.Sum() * 3 / 4) << "ground under the caster out of view";
    EXPECT_EQ(scene.GetSubsystem<RenderSystem>().stats().drawCalls, 1) << "only the ground drawn";
}

// The ground casts too (a plane: it shadows only what lies behind it). Each caster's shadow must
// show wherever it falls in view, from in view, from out of view, from a flat caster; a caster
// whose shadow cannot reach the view is left out of the map, and ground far from any shadow is
// drawn without reading the map.
TEST_F(Offscreen, ShadowsShowWhereTheyFallAndOnlyThereIsTheMapRead) {
    Camera* cam = AddCamera({0, 6, -7}, {0, 0, 0});
    Vector3 toward = glm::normalize(Vector3(1, -1.5f, 0.3f));
    GameObject* ground = AddSunAndGround(toward);
    ground->transform().SetLocalScale({4, 1, 4});
    Vector3 litPoint(-3, 0, 3);
    // Where the light through `p` meets the ground.
    auto onGround = [&](Vector3 p) { return p + toward * (p.y / -toward.y); };

    struct Case {
        const char* what;
        PrimitiveType type;
        Vector3 position, scale;
        Vector3 shadowThrough;  // a point of the caster whose shadow must show; none: no shadow
        bool inMap;
        bool groundInPieces;  // away from this shadow the ground is drawn without the lookups
    } cases[] = {
        {"cube in view", PrimitiveType::Cube, {0, 0.5f, 0}, Vector3(1), {0.2f, 1, 0}, true, true},
        {"cube out of view towards the sun", PrimitiveType::Cube, -toward * 12.0f, Vector3(2),
         -toward * 12.0f, true, false},
        {"flat tile over the ground",
         PrimitiveType::Plane,
         {-1, 2, 1},
         Vector3(0.15f),
         {-1, 2, 1},
         true,
         false},
        {"cube behind the camera",
         PrimitiveType::Cube,
         {0, 0.5f, -16},
         Vector3(1),
         Vector3(0),
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* caster =
            AddPrimitive(c.type, c.position, MakeMaterial(MaterialShader::Lit, {1, 1, 1, 1}));
        caster->transform().SetLocalScale(c.scale);
        Image image = Draw();
        const RenderStats& stats = scene.GetSubsystem<RenderSystem>().stats();
        Rgb lit = image.AtScreen(cam->WorldToScreenPoint(litPoint));
        EXPECT_GT(lit.Sum(), 300);
        if (c.inMap) {
            Vector3 at = onGround(c.shadowThrough);
            Vector3 screen = cam->WorldToScreenPoint(at);
            ASSERT_TRUE(screen.z > 0 && screen.x > 0 && screen.y > 0 &&
                        screen.x < float(Screen::width()) && screen.y < float(Screen::height()))
                << "the shadow must fall in view";
            EXPECT_LT(image.AtScreen(screen).Sum(), lit.Sum() * 3 / 4) << "ground in the shadow";
            EXPECT_GE(stats.shadowDrawCalls, 1);
        } else {
            // Nothing with thickness casts into view, so nothing is drawn into the map: not the
            // cube, and not the ground, which can shadow nothing in view.
            EXPECT_EQ(stats.shadowDrawCalls, 0);
            EXPECT_EQ(stats.shadowTexels, 0);
        }
        if (c.groundInPieces) {
            EXPECT_GT(stats.pieceDraws, 0);
        }
        caster->SetActive(false);
        scene.Destroy(caster);
    }
}

TEST_F(Offscreen, TransparentBlendsOverWhatIsBehindIt) {
    struct Case {
        float transparentZ;
        bool transparentFirst;
        Rgb expected;
    } cases[] = {
        {4, false, {128, 0, 128}},  // in front: half blue over red
        {4, true, {128, 0, 128}},   // order of creation does not matter
        {6, false, {255, 0, 0}},    // behind the opaque quad: hidden
    };
    AddCamera({0, 0, 0}, {0, 0, 1});
    for (const Case& c : cases) {
        auto addTransparent = [&] {
            return AddPrimitive(PrimitiveType::Quad, {0, 0, c.transparentZ},
                                MakeMaterial(MaterialShader::Sprite, {0, 0, 1, 0.5f}));
        };
        GameObject* t = c.transparentFirst ? addTransparent() : nullptr;
        GameObject* opaque = AddPrimitive(PrimitiveType::Quad, {0, 0, 5},
                                          MakeMaterial(MaterialShader::Unlit, {1, 0, 0, 1}));
        if (!t) t = addTransparent();
        t->transform().SetLocalScale(Vector3(3));
        opaque->transform().SetLocalScale(Vector3(3));
        Rgb p = Draw().At(270, 480);
        EXPECT_NEAR(p.r, c.expected.r, 3) << "z " << c.transparentZ;
        EXPECT_NEAR(p.g, c.expected.g, 3);
        EXPECT_NEAR(p.b, c.expected.b, 3);
        // Destruction completes at the end of the next frame; switched off they are gone at once.
        t->SetActive(false);
        opaque->SetActive(false);
        scene.Destroy(t);
        scene.Destroy(opaque);
    }
}

// Sprites that draw alike share one draw, which must blend them in their far-to-near order as
// separate draws would.
TEST_F(Offscreen, AlikeSpritesShareADrawAndBlendInOrder) {
    AddCamera({0, 0, 0}, {0, 0, 1});
    GameObject* back = AddPrimitive(PrimitiveType::Quad, {0, 0, 5},
                                    MakeMaterial(MaterialShader::Unlit, {1, 0, 0, 1}));
    back->transform().SetLocalScale(Vector3(3));
    SpriteRenderer* sprites[2];
    for (int i = 0; i < 2; ++i) {
        GameObject* go = scene.CreateGameObject("sprite");
        go->transform().SetPosition({0, 0, 4.0f - float(i)});
        sprites[i] = go->AddComponent<SpriteRenderer>();
        sprites[i]->pixelsPerUnit = 0.5f;  // the white texel as a 2 x 2 quad
    }
    sprites[0]->color = {0, 0, 1, 0.5f};
    sprites[1]->color = {0, 1, 0, 0.5f};
    struct Case {
        bool ownMaterial;  // the nearer one: then it cannot share
        int drawCalls;
    } cases[] = {{false, 2}, {true, 3}};
    for (const Case& c : cases) {
        if (c.ownMaterial) {
            auto m = MakeMaterial(MaterialShader::Sprite, {1, 1, 1, 1});
            sprites[1]->SetSharedMaterial(m);
        }
        Rgb p = Draw().At(270, 480);
        // Green at half over (blue at half over red).
        EXPECT_NEAR(p.r, 64, 3) << c.ownMaterial;
        EXPECT_NEAR(p.g, 128, 3);
        EXPECT_NEAR(p.b, 64, 3);
        EXPECT_EQ(scene.GetSubsystem<RenderSystem>().stats().drawCalls, c.drawCalls);
    }
}

TEST_F(Offscreen, EachSubMeshDrawsWithItsOwnMaterial) {
    // Three quads side by side in three sub-meshes; the renderer has two materials, so the third
    // sub-mesh takes the first.
    AddCamera({0, 0, -5}, {0, 0, 0});
    auto mesh = std::make_shared<Mesh>();
    std::shared_ptr<Mesh> quad = Mesh::Primitive(PrimitiveType::Quad);
    for (int i = 0; i < 3; ++i) {
        auto base = uint32_t(mesh->vertices.size());
        mesh->subMeshes.push_back(
            {uint32_t(mesh->triangles.size()), uint32_t(quad->triangles.size())});
        for (Vector3 v : quad->vertices) mesh->vertices.push_back(v + Vector3(float(i - 1), 0, 0));
        for (Vector3 n : quad->normals) mesh->normals.push_back(n);
        for (uint32_t t : quad->triangles) mesh->triangles.push_back(base + t);
    }
    mesh->RecalculateBounds();
    GameObject* go = scene.CreateGameObject("strip");
    go->AddComponent<MeshFilter>()->sharedMesh = mesh;
    auto* r = go->AddComponent<MeshRenderer>();
    r->sharedMaterials = {MakeMaterial(MaterialShader::Unlit, {1, 0, 0, 1}),
                          MakeMaterial(MaterialShader::Unlit, {0, 1, 0, 1})};
    Camera* cam = Camera::main();
    Image image = Draw();
    Rgb left = image.AtScreen(cam->WorldToScreenPoint({-1, 0, 0}));
    Rgb middle = image.AtScreen(cam->WorldToScreenPoint({0, 0, 0}));
    Rgb right = image.AtScreen(cam->WorldToScreenPoint({1, 0, 0}));
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.g, 15);
    EXPECT_GT(middle.g, 240);
    EXPECT_LT(middle.r, 15);
    EXPECT_GT(right.r, 240);
    EXPECT_EQ(scene.GetSubsystem<RenderSystem>().stats().drawCalls, 3);
}

TEST_F(Offscreen, ParticleBurstIsSeenThenItsObjectSwitchesOff) {
    AddCamera({0, 0, 0}, {0, 0, 1});
    GameObject* go = scene.CreateGameObject("Poof");
    go->transform().SetPosition({0, 0, 5});
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->looping = false;
    ps->duration = 0.1f;
    ps->rateOverTime = 0;
    ps->bursts = {{0, 30, 1, 0}};
    ps->shape = ParticleShape::Sphere;
    ps->shapeRadius = 1;
    ps->startSpeed = {0, 0};
    ps->startSize = {0.4f, 0.4f};
    ps->startLifetime = {0.5f, 0.5f};
    ps->stopAction = ParticleStopAction::Disable;

    Image during = Draw(2);
    EXPECT_EQ(ps->particleCount(), 30);
    EXPECT_GT(during.Count(IsBright), 1500);
    Image after = Draw(40);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(after.Count(IsBright), 0);
}

TEST_F(Offscreen, RenderSizeFollowsTheResolution) {
    struct Case {
        int setWidth, setHeight;
        float renderScale;
        int width, height;
    } cases[] = {{0, 0, 1, 540, 960},
                 {270, 480, 1, 270, 480},
                 {676, 1464, 1, 676, 1464},
                 {270, 480, 0.5f, 135, 240}};
    AddCamera({0, 0, 0}, {0, 0, 1});
    AddPrimitive(PrimitiveType::Cube, {0, 0, 5}, MakeMaterial(MaterialShader::Unlit, {1, 1, 1, 1}));
    for (const Case& c : cases) {
        if (c.setWidth)
            Screen::SetResolution(c.setWidth, c.setHeight, true);
        else
            Screen::Reset();
        auto quality = std::make_shared<RenderPipelineAsset>();
        quality->renderScale = c.renderScale;
        QualitySettings::SetRenderPipeline(quality);
        Image image = Draw();
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_TRUE(IsBright(image.At(c.width / 2, c.height / 2)))
            << "the picture is scaled, not cut";
        EXPECT_FALSE(IsBright(image.At(2, 2)));
    }
}

TEST_F(Offscreen, MsaaSoftensEdges) {
    AddCamera({0, 0, 0}, {0, 0, 1});
    GameObject* cube = AddPrimitive(PrimitiveType::Cube, {0, 0, 4},
                                    MakeMaterial(MaterialShader::Unlit, {1, 1, 1, 1}));
    cube->transform().SetRotation(Quat::Euler(0, 0, 30));
    auto quality = std::make_shared<RenderPipelineAsset>();
    QualitySettings::SetRenderPipeline(quality);
    int partial[2] = {};
    int samples[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        quality->msaaSampleCount = samples[i];  // switched between frames of one run
        partial[i] = Draw().Count(IsPartial);
        EXPECT_EQ(scene.GetSubsystem<RenderSystem>().stats().samples, samples[i]);
    }
    EXPECT_EQ(partial[0], 0) << "without multisampling an edge pixel is all in or all out";
    EXPECT_GT(partial[1], 200);
}

// A red and blue checkerboard seen from far off samples its small mip levels: a mix of the two.
// A chain that stops short of 1 x 1 (odd sizes) leaves the texture incomplete, and black.
TEST_F(Offscreen, MinifiedTexturesShowTheAverageOfTheirTexels) {
    struct Case {
        int width, height;
    } cases[] = {{64, 64}, {48, 20}};
    Camera* cam = AddCamera({0, 0, 0}, {0, 0, 1});
    auto mat = MakeMaterial(MaterialShader::Unlit, {1, 1, 1, 1});
    // A few pixels across: the 1 x 1 and next levels are what is drawn.
    GameObject* quad = AddPrimitive(PrimitiveType::Quad, {0, 0, 300}, mat);
    for (const Case& c : cases) {
        auto tex = std::make_shared<Texture>();
        tex->width = c.width;
        tex->height = c.height;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                bool red = (x + y) % 2 == 0;
                tex->pixels.insert(tex->pixels.end(), {red ? uint8_t(255) : uint8_t(0), 0,
                                                       red ? uint8_t(0) : uint8_t(255), 255});
            }
        mat->mainTexture = tex;
        Rgb mid = Draw().AtScreen(cam->WorldToScreenPoint(quad->transform().position()));
        EXPECT_GT(mid.r, 50) << c.width << " x " << c.height;
        EXPECT_LT(mid.r, 205) << c.width << " x " << c.height;
        EXPECT_GT(mid.b, 50) << c.width << " x " << c.height;
        EXPECT_LT(mid.b, 205) << c.width << " x " << c.height;
    }
}

TEST_F(Offscreen, TexturesShowTheirTopRowAtTheTop) {
    // A 1 x 2 image: red row on top, blue below.
    auto tex = std::make_shared<Texture>();
    tex->width = 1;
    tex->height = 2;
    tex->pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    tex->linearFilter = false;
    AddCamera({0, 0, 0}, {0, 0, 1});
    auto mat = MakeMaterial(MaterialShader::Unlit, {1, 1, 1, 1});
    mat->mainTexture = tex;
    GameObject* quad = AddPrimitive(PrimitiveType::Quad, {-1, 0, 5}, mat);
    GameObject* spriteObject = scene.CreateGameObject("Sprite");
    spriteObject->transform().SetPosition({1, 0, 5});
    auto* sprite = spriteObject->AddComponent<SpriteRenderer>();
    sprite->sprite = tex;
    sprite->pixelsPerUnit = 1;
    Camera* cam = Camera::main();
    for (bool flip : {false, true}) {
        sprite->flipY = flip;
        Image image = Draw();
        for (GameObject* go : {quad, spriteObject}) {
            Vector3 p = go->transform().position();
            Rgb top = image.AtScreen(cam->WorldToScreenPoint(p + Vector3(0, 0.25f, 0)));
            Rgb bottom = image.AtScreen(cam->WorldToScreenPoint(p + Vector3(0, -0.25f, 0)));
            bool redOnTop = !(go == spriteObject && flip);
            EXPECT_EQ(top.r > 200 && top.b < 50, redOnTop) << go->name << " flip " << flip;
            EXPECT_EQ(bottom.b > 200 && bottom.r < 50, redOnTop) << go->name << " flip " << flip;
        }
    }
}

TEST_F(Offscreen, SkinnedMeshFollowsItsBone) {
    AddCamera({0, 0, 0}, {0, 0, 1});
    auto mesh = Mesh::CreatePrimitive(PrimitiveType::Quad);
    mesh->boneWeights.assign(mesh->vertices.size(), BoneWeight{});
    mesh->bindposes = {Matrix4x4(1)};
    GameObject* bone = scene.CreateGameObject("Bone");
    GameObject* body = scene.CreateGameObject("Body");
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    skin->sharedMesh = mesh;
    skin->bones = {&bone->transform()};
    skin->SetSharedMaterial(MakeMaterial(MaterialShader::Unlit, {1, 1, 1, 1}));
    for (float x : {0.8f, -0.8f}) {
        bone->transform().SetPosition({x, 0, 5});
        Image image = Draw();
        long sum = 0, n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int px = 0; px < image.width; ++px)
                if (IsBright(image.At(px, y))) sum += px, ++n;
        ASSERT_GT(n, 1000);
        float expected = 270 + x / 5 / (540.0f / 960 * std::tan(30 * Mathf::Deg2Rad)) * 270;
        EXPECT_NEAR(float(sum) / float(n), expected, 3);
    }
}

TEST_F(Offscreen, SkyShadesFromTopToBottom) {
    Camera* cam = AddCamera({0, 0, 0}, {0, 0, 1});
    cam->clearFlags = CameraClearFlags::Skybox;
    auto sky = MakeMaterial(MaterialShader::Skybox, {1, 1, 1, 1});
    sky->topColor = {0, 0, 1, 1};
    sky->horizonColor = {1, 1, 1, 1};
    sky->bottomColor = {1, 0, 0, 1};
    RenderSettings::skybox = sky;
    Image image = Draw();
    Rgb top = image.At(270, 0), middle = image.At(270, 480), bottom = image.At(270, 959);
    EXPECT_GT(top.b, top.r + 100);
    EXPECT_GT(bottom.r, bottom.b + 100);
    EXPECT_GT(middle.Sum(), 700) << "white at the horizon";
}

TEST_F(Offscreen, ScreenshotWritesWhatWasRendered) {
    AddCamera({0, 0, 0}, {0, 0, 1}, {0.2f, 0.4f, 0.6f, 1});
    Image image = Draw();
    auto path = wm::test::ProcessTempPath("wm_render_test_shot") += ".png";
    std::string error;
    ASSERT_TRUE(Screenshot::Save(path.string(), error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_TRUE(std::equal(data, data + size_t(w) * size_t(h) * 4, image.pixels.begin()));
    EXPECT_NEAR(data[0], 51, 1);
    EXPECT_NEAR(data[2], 153, 1);
    stbi_image_free(data);
    std::filesystem::remove(path);

    EXPECT_FALSE(Screenshot::Save("/nonexistent-dir/shot.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/shot.png"), std::string::npos) << error;
}

// Full screen and back, twice: the window takes the display's size and then its own again, and
// the picture shown in it is the whole frame fitted into it, black bars beside.
TEST_F(Offscreen, FullScreenAndBackKeepThePictureFittedToTheWindow) {
    Display* d = Display::Current();
    const int w0 = d->windowWidth(), h0 = d->windowHeight();
    AddCamera({0, 0, 0}, {0, 0, 1}, {1, 0, 0, 1});
    for (bool full : {true, false, true, false}) {
        SCOPED_TRACE(full ? "full screen" : "window");
        d->SetFullScreen(full);
        Draw();
        Resolution mode = Screen::currentResolution();
        const int ew = full ? mode.width : w0, eh = full ? mode.height : h0;
        EXPECT_EQ(d->isFullScreen(), full);
        EXPECT_EQ(d->windowWidth(), ew);
        EXPECT_EQ(d->windowHeight(), eh);
        Image shown;
        shown.pixels = Screenshot::CaptureWindow(shown.width, shown.height);
        ASSERT_EQ(shown.width, ew);
        ASSERT_EQ(shown.height, eh);
        ImageRect fit = FitImage(Screen::width(), Screen::height(), ew, eh);
        for (auto [x, y] : {std::pair{fit.x + 1, fit.y + 1},
                            {fit.x + fit.width / 2, eh / 2},
                            {fit.x + fit.width - 2, fit.y + fit.height - 2}})
            EXPECT_GT(shown.At(x, y).r, 250) << "the frame at " << x << "," << y;
        if (fit.x > 1) {
            EXPECT_EQ(shown.At(fit.x - 2, eh / 2).Sum(), 0) << "a bar";
            EXPECT_EQ(shown.At(fit.x + fit.width + 1, eh / 2).Sum(), 0) << "a bar";
        }
    }
    d->SetFullScreen(false);
}

}  // namespace
}  // namespace wm
