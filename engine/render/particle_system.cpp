/*
 * Simulates particles on the CPU and answers where they are, how large and in what colour. Play
 * starts the clock and the random stream; Update passes the frame time to Simulate, which ages and
 * moves the live particles, removes the dead, and then emits new ones through EmitOne. When
 * emission has ended and the last particle is gone, Finish applies the stop action. Positions are
 * stored in the space that simulationSpace names, so readers go through WorldPosition.
 */
#include "engine/render/particle_system.h"

#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace wm {
namespace {
Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
}  // namespace

// The top 24 bits fit a float exactly, so the result lies in [0, 1): the largest is 16777215 /
// 16777216.
float ParticleSystem::Random01() {
    // splitmix64: each system has its own stream so that systems do not disturb each other.
    uint64_t z = (rng += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return float(z >> 40) / float(1 << 24);
}

float ParticleSystem::RandomRange(const MinMaxValue& r) {
    return r.min + (r.max - r.min) * Random01();
}

// Does nothing to a system that is still emitting. After a Stop it restarts the clock, the bursts
// and the random stream, while live particles stay.
void ParticleSystem::Play(bool withChildren) {
    if (withChildren)
        for (ParticleSystem* child : GetComponentsInChildren<ParticleSystem>())
            if (child != this) child->Play(false);
    if (playing && emitting) return;
    playing = emitting = true;
    playTime = 0;
    emitAccumulator = 0;
    burstCyclesDone.assign(bursts.size(), 0);
    rng = randomSeed ? randomSeed : Random::NextUInt();
}

void ParticleSystem::Stop(bool withChildren) {
    if (withChildren)
        for (ParticleSystem* child : GetComponentsInChildren<ParticleSystem>())
            if (child != this) child->Stop(false);
    emitting = false;
}

void ParticleSystem::Clear(bool withChildren) {
    if (withChildren)
        for (ParticleSystem* child : GetComponentsInChildren<ParticleSystem>(true))
            if (child != this) child->Clear(false);
    particles.clear();
}

void ParticleSystem::EmitOne() {
    // A full system drops the request; a negative maxParticles counts as 0.
    if (int(particles.size()) >= std::max(0, maxParticles)) return;
    Particle p;
    Vector3 dir{0, 0, 1}, offset{0};
    switch (shape) {
        case ParticleShape::Point:
            break;
        case ParticleShape::Sphere: {
            // Rejection sampling keeps the stream short and the directions uniform.
            Vector3 d;
            // Points outside the unit ball are drawn again, as are those so near the centre that
            // normalising them would divide by almost nothing.
            do d = Vector3(Random01(), Random01(), Random01()) * 2.0f - 1.0f;
            while (glm::dot(d, d) > 1 || glm::dot(d, d) < 1e-6f);
            dir = glm::normalize(d);
            offset = dir * shapeRadius * Random01();
            break;
        }
        case ParticleShape::Cone: {
            // The square root spreads the points evenly over the disc; a plain random radius would
            // crowd them at the centre.
            float a = Random01() * 2 * Mathf::PI, r = std::sqrt(Random01());
            // The lean grows with the distance from the axis and reaches shapeAngle at the rim: at
            // 45 degrees spread is 1, so r = 1 gives the direction (1, 0, 1) normalised. The clamp
            // keeps the tangent finite.
            float spread = std::tan(Mathf::Clamp(shapeAngle, 0.0f, 89.9f) * Mathf::Deg2Rad);
            offset = Vector3(std::cos(a), std::sin(a), 0) * (r * shapeRadius);
            dir = glm::normalize(Vector3(std::cos(a) * r * spread, std::sin(a) * r * spread, 1));
            break;
        }
    }
    // Above zero because CurrentColor and CurrentSize divide by it.
    p.lifetime = std::max(1e-3f, RandomRange(startLifetime));
    float speed = RandomRange(startSpeed);
    p.size = RandomRange(startSize);
    p.color = startColor;
    p.position = offset;
    p.velocity = dir * speed;
    // World particles are placed once, at birth, and do not follow the object later. The velocity
    // is rotated but not scaled.
    if (simulationSpace == ParticleSimulationSpace::World) {
        p.position = transform().TransformPoint(offset);
        p.velocity = transform().rotation() * p.velocity;
    }
    particles.push_back(p);
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    return simulationSpace == ParticleSimulationSpace::World
               ? p.position
               : transform().TransformPoint(p.position);
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
    if (!colorOverLifetime) return p.color;
    return Lerp(p.color, colorOverLifetimeEnd, Mathf::Clamp01(p.age / p.lifetime));
}

Bounds ParticleSystem::bounds() const {
    if (particles.empty()) return Renderer::bounds();
    Vector3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Particle& p : particles) {
        Vector3 c = WorldPosition(p);
        float half = CurrentSize(p) * 0.5f;
        lo = glm::min(lo, c - Vector3(half));
        hi = glm::max(hi, c + Vector3(half));
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    // The age ratio needs no clamp after Simulate, which removes particles whose age has reached
    // their lifetime.
    if (!sizeOverLifetime) return p.size;
    return p.size * Mathf::Lerp(sizeOverLifetimeStart, sizeOverLifetimeEnd, p.age / p.lifetime);
}

// Ages and removes before emitting, so that new particles start at age 0 and the dead make room
// under maxParticles. Velocity changes before position, so gravity already counts in the same
// step.
void ParticleSystem::Simulate(float dt) {
    if (dt < 0) dt = 0;
    Vector3 g = gravity * gravityModifier;
    if (simulationSpace == ParticleSimulationSpace::Local)
        g = transform().InverseTransformDirection(g);
    for (Particle& p : particles) {
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (playing && emitting) {
        float before = playTime;
        playTime += dt;
        // A system that does not loop emits up to its duration: with 5 seconds, a step from 4.9 to
        // 5.1 counts as 0.1.
        float end = looping ? playTime : std::min(playTime, duration);
        emitAccumulator += std::max(0.0f, rateOverTime) * std::max(0.0f, end - before);
        // The fraction is carried over: a rate of 10 and a step of 0.25 give 2.5, so 2 are emitted
        // and 0.5 waits.
        int n = int(emitAccumulator);
        emitAccumulator -= float(n);
        Emit(n);
        if (burstCyclesDone.size() != bursts.size()) burstCyclesDone.resize(bursts.size(), 0);
        for (size_t i = 0; i < bursts.size(); ++i) {
            const ParticleBurst& b = bursts[i];
            int cycles = std::max(1, b.cycles);
            // A looping system repeats its bursts every duration.
            float local = looping && duration > 0 ? std::fmod(playTime, duration) : playTime;
            // A smaller remainder than before means a new round began: with duration 5, a step
            // from 4.9 to 5.1 goes from 4.9 to 0.1.
            if (looping && duration > 0 && std::fmod(before, duration) > local)
                burstCyclesDone[i] = 0;
            // Catches up within one step: time 1, interval 0.5 and local 1.6 fire the cycles due
            // at 1.0 and 1.5.
            while (burstCyclesDone[i] < cycles &&
                   local + 1e-6f >=
                       b.time + float(burstCyclesDone[i]) * std::max(0.0f, b.repeatInterval)) {
                Emit(b.count);
                ++burstCyclesDone[i];
            }
        }
        if (!looping && playTime >= duration) emitting = false;
    }
    // Finish clears playing, so the stop action runs once per Play.
    if (playing && !emitting && particles.empty()) Finish();
}

void ParticleSystem::Finish() {
    playing = false;
    switch (stopAction) {
        case ParticleStopAction::None:
            break;
        case ParticleStopAction::Disable:
            gameObject().SetActive(false);
            break;
        case ParticleStopAction::Destroy:
            scene().Destroy(&gameObject());
            break;
    }
}

void ParticleSystem::Update() {
    Simulate(Time::deltaTime);
}

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    if (playOnAwake) {
        // Play returns early for an emitting system, so the flags are cleared first.
        playing = emitting = false;
        particles.clear();
        Play(false);
    }
}

void ParticleSystem::OnDisable() {
    Renderer::OnDisable();
    // A system switched off mid-way restarts from nothing when switched on again.
    particles.clear();
    playing = emitting = false;
}

void ParticleSystem::VisitFields(FieldVisitor& v) {
    Renderer::VisitFields(v);
    v("duration", duration);
    v("looping", looping);
    v("playOnAwake", playOnAwake);
    v("startLifetime", startLifetime);
    v("startSpeed", startSpeed);
    v("startSize", startSize);
    v("startColor", startColor);
    v("gravityModifier", gravityModifier);
    v("maxParticles", maxParticles);
    v("simulationSpace", simulationSpace);
    v("stopAction", stopAction);
    // The seed passes through the visitor as an int; one above 2147483647 shows as negative and
    // converts back unchanged.
    int seed = int(randomSeed);
    v("randomSeed", seed);
    randomSeed = uint32_t(seed);
    v("rateOverTime", rateOverTime);
    v("bursts", bursts);
    v("shape", shape);
    v("shapeAngle", shapeAngle);
    v("shapeRadius", shapeRadius);
    v("colorOverLifetime", colorOverLifetime);
    v("colorOverLifetimeEnd", colorOverLifetimeEnd);
    v("sizeOverLifetime", sizeOverLifetime);
    v("sizeOverLifetimeStart", sizeOverLifetimeStart);
    v("sizeOverLifetimeEnd", sizeOverLifetimeEnd);
}

}  // namespace wm
