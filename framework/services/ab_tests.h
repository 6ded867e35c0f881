#pragma once
// A/B tests: a game declares its tests in a subclass of AbTestsBase; the services draw one group
// per test once per installation and store "prefix_value" at the test's index; the game reads its
// variables back through an AbTestValueList. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/assets/json_fields.h"
#include "engine/core/log.h"

namespace Drumo::HyperCasual {

/// One test: its position in the stored list, its name and its groups (the first is the value of
/// a player without a valid assignment). A test with a single value is finished.
struct AbTestEntry {
    int index = 0;
    std::string prefix;
    std::vector<std::string> values;

    /// Values "on", "off".
    static AbTestEntry CreateBool(int index, std::string prefix);
};

/// Entries by test index; a slot without a running test is empty.
using AbTestEntries = std::vector<std::optional<AbTestEntry>>;

/// A member of the enumeration that numbers a game's tests. A game gives its enumeration a table,
/// found by argument-dependent lookup:
///     enum class Test { MoveTutorial = 1, Skin = 2 };
///     friend constexpr std::array<EnumMember<Test>, 2> EnumMembers(Test) {
///         return {{{"MoveTutorial", Test::MoveTutorial}, {"Skin", Test::Skin}}};
///     }
template <class E>
struct EnumMember {
    std::string_view name;
    E value;
};

/// Read-only view over stored test-group values ("prefix_value" at the test's index). Holds no
/// copy: it reads the list it was made over, which must outlive it (null: no list).
class AbTestValueList {
public:
    explicit AbTestValueList(const std::vector<std::string>* values) : values(values) {}

    std::optional<std::string> GetTestGroupRawValue(int index) const;
    /// The stored value without "prefix_" when the one at `index` starts with exactly that.
    bool TryGetTestGroupStringValue(std::optional<std::string>& value, int index,
                                    std::string_view prefix) const;
    bool HasTestGroupValue(const AbTestEntry& entry) const;

    std::optional<std::string> GetTestGroupStringValue(
        int index, std::string_view prefix, std::optional<std::string> defaultValue) const;
    /// The entry's first value when the player has none for it.
    std::optional<std::string> GetTestGroupStringValue(const AbTestEntry& entry) const;
    std::optional<std::string> GetTestGroupStringValue(
        const AbTestEntry* entry, std::optional<std::string> defaultValue) const;

    bool GetTestGroupBoolValue(int index, std::string_view prefix, bool defaultValue) const;
    bool GetTestGroupBoolValue(const AbTestEntry& entry) const;
    bool GetTestGroupBoolValue(const AbTestEntry* entry, bool defaultValue) const;
    int GetTestGroupIntValue(int index, std::string_view prefix, int defaultValue) const;
    int GetTestGroupIntValue(const AbTestEntry& entry) const;
    int GetTestGroupIntValue(const AbTestEntry* entry, int defaultValue) const;
    float GetTestGroupFloatValue(int index, std::string_view prefix, float defaultValue) const;
    float GetTestGroupFloatValue(const AbTestEntry& entry) const;
    float GetTestGroupFloatValue(const AbTestEntry* entry, float defaultValue) const;

    /// "on" / "off" in any case; anything else, none or empty is `defaultValue`.
    static bool ToBool(const std::optional<std::string>& value, bool defaultValue);
    /// A whole decimal 32-bit integer, else `defaultValue`.
    static int ToInt(const std::optional<std::string>& value, int defaultValue);
    /// A whole floating-point number, else `defaultValue`.
    static float ToFloat(const std::optional<std::string>& value, float defaultValue);

private:
    const std::vector<std::string>* values;
};

class AbTestsBase {
public:
    virtual ~AbTestsBase() = default;

    /// The subclass reads its variables.
    virtual void FetchAssigned(const AbTestValueList& values) = 0;

    /// Registers the tests afresh (`OnCreateEntries`) and returns the active ones by index.
    AbTestEntries CreateEntries();
    /// The registered tests by index, with empty slots. A running test (two values or more)
    /// takes its slot from a finished one; of two running tests the first registered keeps it.
    /// An index of 100 or more is a bug that leaves no test active.
    AbTestEntries ExtractActiveEntries() const;

    /// In registration order.
    const std::vector<AbTestEntry>& entries() const { return entryList; }

protected:
    virtual void OnCreateEntries() = 0;

    /// Registers a test whose index is the value of the member of E named `prefix`. A name that
    /// is no member, or a prefix registered twice, is logged as an exception and skipped.
    template <class E>
    void Set(std::string_view prefix, std::vector<std::string> values) {
        static_assert(std::is_enum_v<E>, "tests are numbered by an enumeration");
        for (const auto& member : EnumMembers(E{})) {
            if (member.name == prefix) {
                Add(static_cast<int>(member.value), prefix, std::move(values));
                return;
            }
        }
        wm::Log::Exception("AB Test \"" + std::string(prefix) + "\" is no member of " +
                           wm::ReadableTypeName(typeid(E).name()));
    }

private:
    void Add(int index, std::string_view prefix, std::vector<std::string> values);

    std::vector<AbTestEntry> entryList;  // keyed by prefix, in registration order
};

}  // namespace Drumo::HyperCasual
