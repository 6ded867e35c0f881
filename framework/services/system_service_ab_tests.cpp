/*
 * Assigns each A/B test a group and keeps it in the save record as "prefix_value" text, stored at
 * the position of the test's index. A first assignment fills the list entry by entry and saves
 * once at the end; a later check replaces only values that their test no longer offers. The read
 * side exposes the same list, either as a live view or as analytics user properties.
 */
#include <algorithm>
#include <string_view>

#include "engine/core/random.h"
#include "framework/services/system_service.h"

namespace Drumo::HyperCasual {

void SystemService::InitializeAbTests(const AbTestEntries& entries) {
    if (!record) {
        wm::Log::Error("SystemService.InitializeAbTests: no save record");
        return;
    }
    for (const std::optional<AbTestEntry>& entry : entries) InitializeAbTest(entry);
    record->testGroupAssigned = true;
    Save();
}

void SystemService::InitializeAbTest(const std::optional<AbTestEntry>& entry) {
    if (!entry || !record) return;
    if (entry->values.empty()) {
        wm::Log::Error("SystemService.InitializeAbTest(): Entry has no value. index=" +
                       std::to_string(entry->index) + " prefix=" + entry->prefix);
        return;
    }
    // Appending lands on the right slot only while the list is no longer than the index. With one
    // value stored and index 3, two empty strings are added and the group becomes element 3.
    std::vector<std::string>& list = record->testGroupValues;
    // Entries come in index order, so the padding puts each at its own index.
    while (list.size() < size_t(std::max(entry->index, 0))) list.emplace_back();
    int r = wm::Random::Range(0, int(entry->values.size()));
    list.push_back(entry->prefix + "_" + entry->values[size_t(r)]);
}

void SystemService::RedrawUnknownAbTestGroups(const AbTestEntries& entries) {
    if (!record) return;
    std::vector<std::string>& list = record->testGroupValues;
    bool changed = false;
    for (const std::optional<AbTestEntry>& entry : entries) {
        if (!entry || entry->values.empty() || entry->index < 0 ||
            size_t(entry->index) >= list.size())
            continue;
        std::string& stored = list[size_t(entry->index)];
        // Another test's value, or none, reads as the fallback as it always did.
        std::string head = entry->prefix + "_";
        // An empty or shorter stored text also fails this comparison, so padding slots are never
        // drawn here.
        if (stored.compare(0, head.size(), head) != 0) continue;
        // For prefix "color", a stored "color_red" gives "red"; if the entry lists only "blue" and
        // "green", a new draw follows.
        std::string_view value = std::string_view(stored).substr(head.size());
        if (std::find(entry->values.begin(), entry->values.end(), value) != entry->values.end())
            continue;
        int r = wm::Random::Range(0, int(entry->values.size()));
        std::string drawn = head + entry->values[size_t(r)];
        wm::Log::Warning("SystemService: the stored group \"" + stored + "\" is no group of test " +
                         entry->prefix + "; drawn again: " + drawn);
        // Comes after the warning, which still needs both the old and the new text.
        stored = std::move(drawn);
        changed = true;
    }
    if (changed) Save();
}

AbTestValueList SystemService::GetAbTestValueList() const {
    return AbTestValueList(record ? &record->testGroupValues : nullptr);
}

Analytics::UserProperty SystemService::TestGroupUserProperty() const {
    Analytics::UserProperty property;
    if (!record) return property;
    // Empty slots are kept so that the number in each name stays the test's index.
    const std::vector<std::string>& values = record->testGroupValues;
    for (size_t i = 0; i < values.size(); ++i)
        property.Pairs.emplace_back("test_group_" + std::to_string(i), values[i]);
    return property;
}

}  // namespace Drumo::HyperCasual
