#pragma once
// What every game component reaches through Main (the A/B variables and the effect service),
// below all of the game's libraries: Main installs itself as the provider when it awakes and
// withdraws when it is destroyed, so no component links up to the scene root.

#include "game/context/ab_tests.h"
#include "game/context/game_effects.h"

class GameContext {
public:
    /// The provider's A/B variables; none without a provider or before it built them.
    static ::AbTests* AbTests() { return provider ? provider->ContextAbTests() : nullptr; }
    /// The provider's effect service; none without a provider or without a service.
    static ::GameEffects* Effects() { return provider ? provider->ContextEffects() : nullptr; }

protected:
    virtual ::AbTests* ContextAbTests() const = 0;
    virtual ::GameEffects* ContextEffects() const = 0;

    /// Makes `p` the provider; Withdraw(p) ends it if `p` is still the one.
    static void Install(GameContext* p) { provider = p; }
    static void Withdraw(const GameContext* p) {
        if (provider == p) provider = nullptr;
    }
    ~GameContext() = default;

private:
    static inline GameContext* provider = nullptr;
};
