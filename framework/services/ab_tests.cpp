/*
 * Turns a game's test declarations into a list by index, and reads stored group values back as
 * text, bool, int or float. CreateEntries has the subclass add its tests and then places them in
 * slots. Reading passes through GetTestGroupRawValue for the bounds and TryGetTestGroupStringValue
 * for the prefix; the typed getters add a conversion with a default. The two halves share the
 * index and the prefix, so a stored value counts for a test when both match.
 */
#include "framework/services/ab_tests.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Drumo::HyperCasual {
namespace {

// With fewer than two values there is nothing to draw between, so such an entry gives way to
// others in ExtractActiveEntries.
bool IsRunning(const AbTestEntry& e) {
    return e.values.size() >= 2;
}

// Whole text only: "12abc" and " 12" are no numbers.
template <class N>
std::optional<N> ParseWhole(const std::string& s) {
    N n{};
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, n);
    // A number out of range is an error too, so "3000000000" is none for a 32-bit int. The pointer
    // check turns down text left over after the number.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return n;
}

}  // namespace

AbTestEntry AbTestEntry::CreateBool(int index, std::string prefix) {
    return {index, std::move(prefix), {"on", "off"}};
}

// ---- AbTestValueList ----

std::optional<std::string> AbTestValueList::GetTestGroupRawValue(int index) const {
    // A stored list shorter than the test's index reads as none, so it needs no padding when tests
    // are added.
    if (!values || index < 0 || size_t(index) >= values->size()) return std::nullopt;
    return (*values)[size_t(index)];
}

bool AbTestValueList::TryGetTestGroupStringValue(std::optional<std::string>& value, int index,
                                                 std::string_view prefix) const {
    // Cleared first, so that a failed call leaves none and not the caller's earlier value.
    value.reset();
    std::optional<std::string> raw = GetTestGroupRawValue(index);
    if (!raw) return false;
    // The underscore is part of the comparison: prefix "Skin" turns "Skin_2" into "2" but does not
    // match "SkinColor_2".
    std::string head = std::string(prefix) + "_";
    if (raw->compare(0, head.size(), head) != 0) return false;
    value = raw->substr(head.size());
    return true;
}

// Checks the prefix alone; the stored group need not be among entry.values.
bool AbTestValueList::HasTestGroupValue(const AbTestEntry& entry) const {
    std::optional<std::string> value;
    return TryGetTestGroupStringValue(value, entry.index, entry.prefix);
}

std::optional<std::string> AbTestValueList::GetTestGroupStringValue(
    int index, std::string_view prefix, std::optional<std::string> defaultValue) const {
    std::optional<std::string> value;
    return TryGetTestGroupStringValue(value, index, prefix) ? value : defaultValue;
}

std::optional<std::string> AbTestValueList::GetTestGroupStringValue(
    const AbTestEntry& entry) const {
    std::optional<std::string> first;
    // An entry without values has no first one, and the default is then none.
    if (!entry.values.empty()) first = entry.values.front();
    return GetTestGroupStringValue(entry.index, entry.prefix, first);
}

std::optional<std::string> AbTestValueList::GetTestGroupStringValue(
    const AbTestEntry* entry, std::optional<std::string> defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupStringValue(entry->index, entry->prefix, defaultValue);
}

bool AbTestValueList::GetTestGroupBoolValue(int index, std::string_view prefix,
                                            bool defaultValue) const {
    return ToBool(GetTestGroupStringValue(index, prefix, std::nullopt), defaultValue);
}
// A missing assignment takes the entry's first value, so an entry from CreateBool reads true for
// such a player. The false applies when the text found is neither "on" nor "off".
bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry& entry) const {
    return ToBool(GetTestGroupStringValue(entry), false);
}
bool AbTestValueList::GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupBoolValue(entry->index, entry->prefix, defaultValue);
}

int AbTestValueList::GetTestGroupIntValue(int index, std::string_view prefix,
                                          int defaultValue) const {
    return ToInt(GetTestGroupStringValue(index, prefix, std::nullopt), defaultValue);
}
// A stored value that is no number gives 0, not the entry's first value, which stands in for a
// missing assignment alone.
int AbTestValueList::GetTestGroupIntValue(const AbTestEntry& entry) const {
    return ToInt(GetTestGroupStringValue(entry), 0);
}
int AbTestValueList::GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupIntValue(entry->index, entry->prefix, defaultValue);
}

float AbTestValueList::GetTestGroupFloatValue(int index, std::string_view prefix,
                                              float defaultValue) const {
    return ToFloat(GetTestGroupStringValue(index, prefix, std::nullopt), defaultValue);
}
float AbTestValueList::GetTestGroupFloatValue(const AbTestEntry& entry) const {
    return ToFloat(GetTestGroupStringValue(entry), 0);
}
float AbTestValueList::GetTestGroupFloatValue(const AbTestEntry* entry, float defaultValue) const {
    if (!entry) return defaultValue;
    return GetTestGroupFloatValue(entry->index, entry->prefix, defaultValue);
}

bool AbTestValueList::ToBool(const std::optional<std::string>& value, bool defaultValue) {
    if (!value || value->empty()) return defaultValue;
    std::string lower = *value;
    // The unsigned char matters: std::tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "on") return true;
    if (lower == "off") return false;
    return defaultValue;
}

int AbTestValueList::ToInt(const std::optional<std::string>& value, int defaultValue) {
    if (!value || value->empty()) return defaultValue;
    // A leading '+' is a sign, not garbage.
    std::string s = (*value)[0] == '+' ? value->substr(1) : *value;
    return ParseWhole<int>(s).value_or(defaultValue);
}

float AbTestValueList::ToFloat(const std::optional<std::string>& value, float defaultValue) {
    if (!value || value->empty()) return defaultValue;
    // from_chars accepts a minus but no plus, hence the cut: "+0.5" gives 0.5.
    std::string s = (*value)[0] == '+' ? value->substr(1) : *value;
    std::optional<float> f = ParseWhole<float>(s);
    return f ? *f : defaultValue;
}

// ---- AbTestsBase ----

AbTestEntries AbTestsBase::CreateEntries() {
    // Without this a second call would find every prefix already registered and log each as a
    // duplicate.
    entryList.clear();
    OnCreateEntries();
    return ExtractActiveEntries();
}

// Only prefixes are compared here. Equal indexes are settled in ExtractActiveEntries, since a
// finished test may share its index with a running one.
void AbTestsBase::Add(int index, std::string_view prefix, std::vector<std::string> values) {
    for (const AbTestEntry& e : entryList) {
        if (e.prefix == prefix) {
            wm::Log::Exception("AB Test prefix registered twice: " + std::string(prefix));
            return;
        }
    }
    entryList.push_back({index, std::string(prefix), std::move(values)});
}

AbTestEntries AbTestsBase::ExtractActiveEntries() const {
    int maxIndex = -1;
    for (const AbTestEntry& e : entryList) maxIndex = std::max(maxIndex, e.index);
    if (maxIndex >= 100) {
        wm::Log::Exception("AB Test index over 100. BUG!");
        // Back to -1, the value for no entries: the slot list becomes empty and the range check
        // below skips every entry.
        maxIndex = -1;
    }
    // One slot for each index up to the highest: indexes 1 and 4 give five slots, of which 0, 2
    // and 3 stay empty.
    AbTestEntries slots(size_t(maxIndex + 1));
    for (const AbTestEntry& e : entryList) {
        if (e.index < 0 || e.index >= int(slots.size())) continue;
        std::optional<AbTestEntry>& slot = slots[size_t(e.index)];
        // With finished A, running B and running C all at index 3, A fills the slot, B replaces
        // it, and C is logged and dropped. A finished entry that comes after a running one is
        // dropped without a log.
        if (!slot || !IsRunning(*slot)) {
            slot = e;
        } else if (IsRunning(e)) {
            wm::Log::Exception(fmt::format("AB Test Index Duplication: {0}: {1} and {2} values:{3}",
                                           e.index, slot->prefix, e.prefix, e.values.size()));
        }
    }
    std::string text = "[Active AB Tests]";
    // Empty slots are listed with a blank name, so the numbers in the log run without gaps.
    for (size_t i = 0; i < slots.size(); ++i)
        text += fmt::format("\n{}\t{}", i, slots[i] ? slots[i]->prefix : std::string());
    wm::Log::Info(text);
    return slots;
}

}  // namespace Drumo::HyperCasual
