#pragma once
// The game's A/B variables. Main creates one at start-up, registers the tests before the services
// start, and reads the player's groups back once; the values hold for the rest of the process.

#include <array>

#include "framework/services/ab_tests.h"

class AbTests final : public Drumo::HyperCasual::AbTestsBase {
public:
    /// A member's value is the test's position in the stored list of group values; 0 is unused.
    enum class Test { MoveTutorial = 1, Skin = 2, AutomaticPull = 3, Level = 4, LevelStreach = 5 };
    friend constexpr std::array<Drumo::HyperCasual::EnumMember<Test>, 5> EnumMembers(Test) {
        return {{{"MoveTutorial", Test::MoveTutorial},
                 {"Skin", Test::Skin},
                 {"AutomaticPull", Test::AutomaticPull},
                 {"Level", Test::Level},
                 {"LevelStreach", Test::LevelStreach}}};
    }

    /// Each variable from its test's stored group, or the test's first value when the player has
    /// none for it; a value that is no integer reads 0.
    void FetchAssigned(const Drumo::HyperCasual::AbTestValueList& values) override;

    /// No test sets these two: they read 0 for the whole run.
    int GoalGameVersion() const { return goalGameVersion; }
    int AirVersion() const { return airVersion; }
    int Skinversion() const { return skinversion; }
    /// Position in Main's level tables of the sequence played: 6 or 13.
    int LevelVersion() const { return levelVersion; }
    int AutomaticPullVersion() const { return automaticPullVersion; }
    int LevelStreachVersion() const { return levelStreachVersion; }
    int MoveTutorialVersion() const { return moveTutorialVersion; }

protected:
    void OnCreateEntries() override;

private:
    int GroupValue(const Drumo::HyperCasual::AbTestValueList& values, const char* prefix) const;

    int goalGameVersion = 0;
    int airVersion = 0;
    int skinversion = 0;
    int levelVersion = 0;
    int automaticPullVersion = 0;
    int levelStreachVersion = 0;
    int moveTutorialVersion = 0;
};
