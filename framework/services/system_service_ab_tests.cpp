/*
 * Draws one random value for each A/B test entry and keeps the results as text in the save record,
 * where the position in the list stands for the test index. InitializeAbTests needs a record to be
 * present and saves once after the whole batch; the getters only read the stored list.
 */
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
    // With an empty list and index 2, two blanks are added and the value lands in slot 2. An entry
    // skipped for having no values gets its blank from the next one.
    std::vector<std::string>& list = record->testGroupValues;
    // Entries come in index order, so the padding puts each at its own index.
    while (list.size() < size_t(std::max(entry->index, 0))) list.emplace_back();
    int r = wm::Random::Range(0, int(entry->values.size()));
    list.push_back(entry->prefix + "_" + entry->values[size_t(r)]);
}

AbTestValueList SystemService::GetAbTestValueList() const {
    return AbTestValueList(record ? &record->testGroupValues : nullptr);
}

Analytics::UserProperty SystemService::TestGroupUserProperty() const {
    Analytics::UserProperty property;
    if (!record) return property;
    const std::vector<std::string>& values = record->testGroupValues;
    // Padding blanks are reported too, so the number in each name stays equal to the list
    // position.
    for (size_t i = 0; i < values.size(); ++i)
        property.Pairs.emplace_back("test_group_" + std::to_string(i), values[i]);
    return property;
}

}  // namespace Drumo::HyperCasual
