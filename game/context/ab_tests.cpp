/*
 * Registers the game's five tests with their allowed values and turns the player's stored groups
 * into plain integers. Registration has to come first, because each read looks up its test among
 * the registered entries and yields 0 when it finds none.
 */
#include "game/context/ab_tests.h"

#include <algorithm>

using Drumo::HyperCasual::AbTestEntry;
using Drumo::HyperCasual::AbTestValueList;

void AbTests::OnCreateEntries() {
    Set<Test>("MoveTutorial", {"0", "1"});
    Set<Test>("Skin", {"0", "1"});
    Set<Test>("AutomaticPull", {"0", "1"});
    Set<Test>("Level", {"6", "13"});
    Set<Test>("LevelStreach", {"0", "1"});
}

void AbTests::FetchAssigned(const AbTestValueList& values) {
    moveTutorialVersion = GroupValue(values, "MoveTutorial");
    skinversion = GroupValue(values, "Skin");
    automaticPullVersion = GroupValue(values, "AutomaticPull");
    levelVersion = GroupValue(values, "Level");
    levelStreachVersion = GroupValue(values, "LevelStreach");
}

int AbTests::GroupValue(const AbTestValueList& values, const char* prefix) const {
    const auto& list = entries();
    // Compares the whole name, so the strings used for fetching must match the registered ones
    // exactly, "LevelStreach" included.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const AbTestEntry& e) { return e.prefix == prefix; });
    if (it == list.end()) {
        // Only when FetchAssigned comes before CreateEntries: there is no first value to fall to.
        wm::Log::Errorf("AbTests: \"{}\" is not registered; it reads 0", prefix);
        return 0;
    }
    return values.GetTestGroupIntValue(*it);
}
