#pragma once
// Billboard particles simulated on the CPU in Update (so that they also run headless, where the
// effect pools rely on finished systems switching their objects off).

#include <cstdint>
#include <vector>

#include "engine/render/renderer.h"

namespace wm {

/// A constant (min == max) or a random value between two constants.
struct MinMaxValue {
    float min = 1;
    float max = 1;
    void VisitFields(FieldVisitor& v) {
        v("min", min);
        v("max", max);
    }
};

struct ParticleBurst {
    float time = 0;
    int count = 10;
    int cycles = 1;
    float repeatInterval = 0.01f;
    void VisitFields(FieldVisitor& v) {
        v("time", time);
        v("count", count);
        v("cycles", cycles);
        v("repeatInterval", repeatInterval);
    }
};

enum class ParticleStopAction { None, Disable, Destroy };
enum class ParticleShape { Sphere, Cone, Point };
enum class ParticleSimulationSpace { Local, World };

class ParticleSystem final : public Renderer {
public:
    struct Particle {
        Vector3 position{0};
        Vector3 velocity{0};
        float age = 0;
        float lifetime = 1;
        float size = 1;
        Color color;
    };

    // Main.
    float duration = 5;
    bool looping = true;
    bool playOnAwake = true;
    MinMaxValue startLifetime{5, 5};
    MinMaxValue startSpeed{5, 5};
    MinMaxValue startSize{1, 1};
    Color startColor{1, 1, 1, 1};
    float gravityModifier = 0;
    int maxParticles = 1000;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    ParticleStopAction stopAction = ParticleStopAction::None;
    /// 0: drawn from the engine's random source at each Play, so runs with one seed repeat.
    uint32_t randomSeed = 0;

    // Emission.
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts;

    // Shape: the cone opens around the transform's +z.
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25;
    float shapeRadius = 1;

    // Over lifetime: a particle's colour goes linearly from its start colour to
    // `colorOverLifetimeEnd`; its size from start size x sizeOverLifetimeStart to x ...End.
    bool colorOverLifetime = false;
    Color colorOverLifetimeEnd{1, 1, 1, 0};
    bool sizeOverLifetime = false;
    float sizeOverLifetimeStart = 1;
    float sizeOverLifetimeEnd = 0;

    /// Gravity that `gravityModifier` scales (the physics layer may set its own).
    static inline Vector3 gravity{0, -9.81f, 0};

    void Play(bool withChildren = true);
    /// Stops emitting; live particles finish their lives.
    void Stop(bool withChildren = true);
    void Clear(bool withChildren = true);
    void Emit(int count);
    /// Advances by `dt` seconds, as Update does each frame.
    void Simulate(float dt);

    bool isPlaying() const { return playing; }
    bool isEmitting() const { return playing && emitting; }
    /// Played and not yet finished: emitting or with live particles.
    bool IsAlive() const { return playing || !particles.empty(); }
    int particleCount() const { return int(particles.size()); }
    float time() const { return playTime; }
    const std::vector<Particle>& GetParticles() const { return particles; }
    /// Position in the world of particle `p` (particles of local systems move with the object).
    Vector3 WorldPosition(const Particle& p) const;
    /// Colour and size now, with the over-lifetime changes.
    Color CurrentColor(const Particle& p) const;
    float CurrentSize(const Particle& p) const;
    /// Around the live particles (each as a cube of its size), or the object's position.
    Bounds bounds() const override;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void VisitFields(FieldVisitor& v) override;

private:
    float RandomRange(const MinMaxValue& r);
    float Random01();
    void EmitOne();
    void Finish();

    std::vector<Particle> particles;
    bool playing = false;
    bool emitting = false;
    float playTime = 0;
    float emitAccumulator = 0;
    std::vector<int> burstCyclesDone;
    uint64_t rng = 0x9e3779b97f4a7c15ull;
};

}  // namespace wm
