/*
 * Keeps the player's record as one JSON text in the preferences store. Load reads that text
 * through ReadSaveData, fills unset fields with Verify, and falls back to a new record when
 * nothing usable is stored. The test group methods draw values into the loaded record, and Save
 * writes it back together with the members this build does not know. SaveData::VisitFields is the
 * shared field list behind both reading and writing. Load has to come first, since the other
 * instance methods do nothing useful without a record. The static functions at the end estimate
 * the install time from folder creation times.
 */
#include "framework/services/save_record.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/assets/data_folder.h"
#include "engine/assets/player_prefs.h"
#include "engine/core/application.h"
#include "engine/core/random.h"

namespace Drumo::HyperCasual {
namespace {

// "2026-12-23 15:56:39" in UTC.
std::string UtcText(int64_t secondsSinceEpoch) {
    std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm tm{};
    // gmtime_r gives null when the year does not fit its struct; the plain number of seconds is
    // returned then.
    if (!gmtime_r(&t, &tm)) return std::to_string(secondsSinceEpoch);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// JSON has no NaN and no number past a double; a writer that made one anyway (or a bit flip)
// must cost that member alone, so such tokens outside strings are quoted: the member then holds
// text, which does not fit its kind.
std::string QuoteUnreadableNumbers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            // A string is copied whole, so a NaN or a digit inside it stays as it is. A backslash
            // skips two characters, which keeps an escaped quote from ending the string early.
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            // Steps past the closing quote; the clamp covers a string that is cut off before one.
            end = std::min(end + 1, text.size());
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        bool number = c == '-' || (c >= '0' && c <= '9');
        // The JSON words true, false and null start in lower case, so they fall through and are
        // copied character by character.
        bool word = c == 'N' || c == 'I';
        if (!number && !word) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                     text[end] == '.' || text[end] == '+' || text[end] == '-'))
            ++end;
        std::string token(text.substr(i, end - i));
        bool unreadable = token == "NaN" || token == "Infinity" || token == "-Infinity";
        if (number && !unreadable) {
            char* stop = nullptr;
            // Catches numbers too large for a double: 1e999 parses to infinity and leaves as
            // "1e999" in quotes, while 1e10 is finite and is copied unchanged. The token must be
            // consumed whole, so a malformed one such as 1-2 is left for the JSON parser to judge.
            double d = std::strtod(token.c_str(), &stop);
            unreadable = stop == token.c_str() + token.size() && !std::isfinite(d);
        }
        if (unreadable)
            out += '"' + token + '"';
        else
            out += token;
        i = end;
    }
    return out;
}

// Runs a default record through a visitor that notes the names and ignores the values. The known
// members thus follow SaveData::VisitFields, with no second list to keep in step.
std::vector<std::string> MemberNames() {
    struct Names final : wm::FieldVisitor {
        std::vector<std::string> names;
        void Add(std::string_view n) { names.emplace_back(n); }
        void Visit(std::string_view n, bool&) override { Add(n); }
        void Visit(std::string_view n, int&) override { Add(n); }
        void Visit(std::string_view n, int64_t&) override { Add(n); }
        void Visit(std::string_view n, float&) override { Add(n); }
        void Visit(std::string_view n, double&) override { Add(n); }
        void Visit(std::string_view n, std::string&) override { Add(n); }
        void Visit(std::string_view n, wm::Vector2&) override { Add(n); }
        void Visit(std::string_view n, wm::Vector3&) override { Add(n); }
        void Visit(std::string_view n, wm::Vector4&) override { Add(n); }
        void Visit(std::string_view n, wm::Quaternion&) override { Add(n); }
        void Visit(std::string_view n, wm::Color&) override { Add(n); }
        void VisitObjectRef(std::string_view n, const wm::ObjectRefSlot&) override { Add(n); }
        void VisitAssetRef(std::string_view n, const wm::AssetRefSlot&) override { Add(n); }
        void VisitList(std::string_view n, const wm::ListSlot&) override { Add(n); }
        void VisitStruct(std::string_view n, const wm::StructSlot&) override { Add(n); }
    } names;
    SystemService::SaveData record;
    record.VisitFields(names);
    return names.names;
}

// What the kinds alone let through but no build writes.
std::string Implausible(const SystemService::SaveData& r, const std::string& member) {
    // The number reader accepts a negative value, so the range is checked here; zero passes, as a
    // new player has it.
    if (member == "totalPlayTime" && r.totalPlayTime < 0) return "a negative play time";
    return {};
}

}  // namespace

// Reads the members one at a time, each into a copy of the record so far, and keeps the copy only
// if the member fits. With {"msaa":4,"urpDpi":"x"} the msaa of 4 stays and urpDpi keeps its
// default. Nullopt comes back only when the text as a whole is no JSON object, and error then says
// why.
std::optional<SystemService::SaveData> SystemService::SaveRecord::ReadSaveData(
    std::string_view text, std::string& error) {
    const std::string source = playerPrefsSaveDataKey;
    nlohmann::json root;
    if (!wm::ParseJsonObject(QuoteUnreadableNumbers(text), source, root, error))
        return std::nullopt;
    const std::vector<std::string> known = MemberNames();
    SaveData r;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& name = it.key();
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            wm::Log::Warning("SaveData: member \"" + name +
                             "\" is not one of this build's; kept as written");
            // Save writes these members back, so a record from a newer build survives a run of
            // this one.
            r.laterMembers[name] = it.value();
            continue;
        }
        // A copy, because bad groups are replaced in it below before the reader sees it.
        nlohmann::json value = it.value();
        if (name == "testGroupValues" && value.is_array()) {
            // One bad group costs that group, not the player's others.
            for (size_t i = 0; i < value.size(); ++i)
                if (!value[i].is_string()) {
                    wm::Log::Warning(fmt::format(
                        "SaveData: member \"testGroupValues\" [{}] holds {}, not a group; it "
                        "reads as none",
                        i, value[i].dump()));
                    // An empty text rather than a removal: a group's place in the list is its test
                    // index, and removing one would shift those behind it.
                    value[i] = "";
                }
        }
        // The reader may have changed some fields before it fails, so it works on a candidate and
        // r stays as it was.
        SaveData candidate = r;
        wm::JsonFieldReader reader(nullptr, nullptr);
        // The entry holds pointers to value and source, so both must outlive the Read call below.
        std::vector<wm::JsonFieldReader::Entry> member{
            {name, &value, wm::JsonPointerAppend("", name), &source, nullptr}};
        std::string why;
        if (!reader.Read(std::move(member), [&](wm::FieldVisitor& v) { candidate.VisitFields(v); }))
            why = reader.error();
        else
            why = Implausible(candidate, name);
        if (why.empty()) {
            r = std::move(candidate);
            continue;
        }
        wm::Log::Warning("SaveData: member \"" + name + "\" does not fit (" + why +
                         "); it takes its default");
    }
    return r;
}

// Returns a phrase for the caller's log message, not a success flag; a failure to keep the copy is
// reported in the same way and does not stop the load.
std::string SystemService::SaveRecord::SetSaveDataAside(const std::string& text) {
    if (wm::Application::persistentDataPath.empty()) return "not kept (no data folder)";
    std::string aside =
        wm::DamagedCopyPath(wm::Application::persistentDataPath + "/" + playerPrefsSaveDataKey);
    std::ofstream out(aside, std::ios::binary);
    out << text;
    // Flushed before the check, so that a write error which shows up only when the buffer goes out
    // is noticed too.
    out.flush();
    if (!out) return "it could not be kept as " + aside;
    return "kept as " + aside;
}

// Saving, loading and MemberNames all go through this list. A field left out here is not stored,
// and after a rename the old name counts as unknown, so its value moves to laterMembers and the
// renamed field starts at its default.
void SystemService::SaveData::VisitFields(wm::FieldVisitor& v) {
    v("totalPlayTime", totalPlayTime);
    v("vibrationEnabled", vibrationEnabled);
    v("soundEnabled", soundEnabled);
    v("testGroupAssigned", testGroupAssigned);
    v("reviewRequested", reviewRequested);
    v("testGroupValues", testGroupValues);
    v("urpDpi", urpDpi);
    v("msaa", msaa);
    v("shadowCascadeEnabled", shadowCascadeEnabled);
    v("firstOpenTime", firstOpenTime);
    v("userData", userData);
    v("prevFps", prevFps);
    v("prevUrpDpi", prevUrpDpi);
    v("prevMsaa", prevMsaa);
    v("prevShadowCascadeEnabled", prevShadowCascadeEnabled);
    v("dFpsPerReso", dFpsPerReso);
}

SystemService::SaveData::SaveData(float urpDpi, bool shadowCascadeEnabled) {
    Verify(urpDpi);
    this->shadowCascadeEnabled = shadowCascadeEnabled;
}

// Zero means "not set" for both fields, so a record without them ends with one sample and the
// given dpi. Load runs this on a stored record, the constructor on a new one.
void SystemService::SaveData::Verify(float defaultUrpDpi) {
    if (msaa == 0) msaa = 1;
    if (urpDpi == 0) urpDpi = defaultUrpDpi;
}

void SystemService::SaveRecord::Save() {
    // Set at the end of Reset. From then on the stored text stays the one Reset wrote, whatever
    // the running game still tries to save.
    if (onceSaveDataReseted) {
        wm::Log::Error("SaveData has been reseted. REBOOT APPLICATION. Save() is ignored.");
        return;
    }
    if (!saveData) {
        wm::Log::Error("SystemService.Save: no save record");
        return;
    }
    SaveData copy = *saveData;  // visiting takes fields by reference
    nlohmann::json stored =
        wm::JsonFieldWriter().Write([&](wm::FieldVisitor& v) { copy.VisitFields(v); });
    // Members kept from a newer build go back in. A name that this build has written itself wins
    // over the kept one.
    for (auto it = saveData->laterMembers.begin(); it != saveData->laterMembers.end(); ++it)
        if (!stored.contains(it.key())) stored[it.key()] = it.value();
    // Written without indentation. The replace handler puts a substitute character for invalid
    // UTF-8, where the default handler would throw and the save would be lost.
    wm::PlayerPrefs::SetString(
        playerPrefsSaveDataKey,
        stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    wm::PlayerPrefs::Save();
}

// Returns true when a new record was started, either because nothing was stored or because the
// text was unreadable; ManualStart reports a first open on that. The new record is not written
// here, but by the first Save after it.
bool SystemService::SaveRecord::Load(float defaultUrpDpi) {
    saveData.reset();
    std::string text = wm::PlayerPrefs::GetString(playerPrefsSaveDataKey, "");
    wm::Log::Info("SaveData: " + text);
    // An empty text is the normal state of a first run, so it leaves no log entry of an error and
    // no copy aside.
    if (!text.empty()) {
        std::string error;
        saveData = ReadSaveData(text, error);
        if (saveData)
            saveData->Verify(defaultUrpDpi);
        else
            wm::Log::Exception("SystemService.LoadSaveData: " + error + "; " +
                               SetSaveDataAside(text) + ", a new record starts");
    }
    if (saveData) return false;
    saveData = SaveData(defaultUrpDpi, false);
    saveData->firstOpenTime = UtcText(std::time(nullptr));
    return true;
}

// Needs the entries given to KeepAbTestEntries, because the fresh record gets its groups drawn at
// once.
void SystemService::SaveRecord::Reset(float defaultUrpDpi) {
    if (!lastSetAbTestEntries) {
        wm::Log::Error("No AB TestEntries Set. ResetSaveData() is ignored.");
        return;
    }
    // Lowered first, since InitializeAbTests ends in Save, which would refuse after an earlier
    // reset. It is raised again below, once that one save is done.
    onceSaveDataReseted = false;
    saveData = SaveData(defaultUrpDpi, false);
    InitializeAbTests(*lastSetAbTestEntries);
    wm::Log::Warning("SaveData has been reseted. REBOOT APPLICATION.");
    onceSaveDataReseted = true;
}

// True means that the record has taken the text. Save reports its own refusal in the log, not
// through this result.
bool SystemService::SaveRecord::StoreUserData(std::string json) {
    if (!saveData) {
        wm::Log::Error("SystemService.SaveUserData: no save record");
        return false;
    }
    saveData->userData = std::move(json);
    Save();
    return true;
}

void SystemService::SaveRecord::InitializeAbTests(const AbTestEntries& entries) {
    if (!saveData) {
        wm::Log::Error("SystemService.InitializeAbTests: no save record");
        return;
    }
    for (const std::optional<AbTestEntry>& entry : entries) InitializeAbTest(entry);
    // Set even when no entry gave a value, so the next start takes the redraw path in ManualStart
    // instead of drawing again.
    saveData->testGroupAssigned = true;
    Save();
}

// Appends one drawn value to the group list and does not save; InitializeAbTests saves once after
// the last entry. An empty entry or one without values adds nothing.
void SystemService::SaveRecord::InitializeAbTest(const std::optional<AbTestEntry>& entry) {
    if (!entry || !saveData) return;
    if (entry->values.empty()) {
        wm::Log::Error("SystemService.InitializeAbTest(): Entry has no value. index=" +
                       std::to_string(entry->index) + " prefix=" + entry->prefix);
        return;
    }
    // With entries at index 0 and 2, the list becomes the first group, an empty text, then the
    // third group. A negative index counts as 0, as its cast to size_t would otherwise ask for a
    // huge list.
    std::vector<std::string>& list = saveData->testGroupValues;
    // Entries come in index order, so the padding puts each at its own index.
    while (list.size() < size_t(std::max(entry->index, 0))) list.emplace_back();
    int r = wm::Random::Range(0, int(entry->values.size()));
    list.push_back(entry->prefix + "_" + entry->values[size_t(r)]);
}

// Replaces a stored group whose value its test no longer offers. For prefix "speed" with values
// slow and fast, "speed_mid" is drawn again, "speed_fast" stays, and "color_red" stays because its
// prefix differs.
void SystemService::SaveRecord::RedrawUnknownAbTestGroups(const AbTestEntries& entries) {
    if (!saveData) return;
    std::vector<std::string>& list = saveData->testGroupValues;
    bool changed = false;
    for (const std::optional<AbTestEntry>& entry : entries) {
        if (!entry || entry->values.empty() || entry->index < 0 ||
            size_t(entry->index) >= list.size())
            continue;
        std::string& stored = list[size_t(entry->index)];
        // Another test's value, or none, reads as the fallback as it always did.
        std::string head = entry->prefix + "_";
        if (stored.compare(0, head.size(), head) != 0) continue;
        // A view into stored, so it must not be used once stored is assigned below.
        std::string_view value = std::string_view(stored).substr(head.size());
        if (std::find(entry->values.begin(), entry->values.end(), value) != entry->values.end())
            continue;
        int r = wm::Random::Range(0, int(entry->values.size()));
        std::string drawn = head + entry->values[size_t(r)];
        wm::Log::Warning("SystemService: the stored group \"" + stored + "\" is no group of test " +
                         entry->prefix + "; drawn again: " + drawn);
        stored = std::move(drawn);
        changed = true;
    }
    // One save for all redrawn groups, and none when the list is unchanged, which is the usual
    // start.
    if (changed) Save();
}

// Hands over the address of the record's own list, or null before Load.
AbTestValueList SystemService::SaveRecord::GetAbTestValueList() const {
    return AbTestValueList(saveData ? &saveData->testGroupValues : nullptr);
}

// The number in the name is the test index: the first group goes out as test_group_0. Padding
// entries are sent as empty texts, which keeps the numbers aligned.
Analytics::UserProperty SystemService::SaveRecord::TestGroupUserProperty() const {
    Analytics::UserProperty property;
    if (!saveData) return property;
    const std::vector<std::string>& values = saveData->testGroupValues;
    for (size_t i = 0; i < values.size(); ++i)
        property.Pairs.emplace_back("test_group_" + std::to_string(i), values[i]);
    return property;
}

// Takes microseconds and returns microseconds cut to a whole second: 1700000000123456 becomes
// 1700000000000000. A result of 0 means that no creation time is known.
int64_t SystemService::SaveRecord::GetDirectoryCreateTimestamp(const std::string& path) {
    wm::Log::Info("GetDirectoryCreateTimestamp : " + path);
    int64_t micro = wm::FolderCreationTime(path);
    if (micro == 0) return 0;
    int64_t seconds = micro / 1000000;  // whole seconds, truncated towards 1970
    int64_t value = seconds * 1000000;
    wm::Log::Info("\t" + UtcText(seconds) + " -> " + std::to_string(value));
    return value;
}

// Returns the smallest known time, or the int64 maximum when there is none. Times of 0, 5000000
// and 3000000 give 3000000, as 0 stands for unknown and must not win the comparison. After an
// exception the earliest time found so far is returned.
int64_t SystemService::SaveRecord::EarliestCreateTimestamp(
    const std::vector<std::string>& folders) {
    constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    int64_t earliest = kNone;
    try {
        for (size_t i = 0; i < folders.size(); ++i) {
            int64_t t = GetDirectoryCreateTimestamp(folders[i]);
            if (i == 0)
                earliest = t != 0 ? t : kNone;
            else if (t != 0 && t < earliest)
                earliest = t;
        }
    } catch (const std::exception& e) {
        wm::Log::Exception(std::string("SystemService.GetInstallTimestamp: ") + e.what());
    }
    return earliest;
}

std::vector<std::string> SystemService::SaveRecord::InstallFolders() {
    namespace fs = std::filesystem;
    // An empty path stays empty, so an unknown folder does not turn into some other one.
    auto parent = [](const std::string& p) {
        return p.empty() ? std::string() : fs::path(p).parent_path().string();
    };
    // The program's folder and its assets are unpacked with the install and stay while it does;
    // the player's data folder may be made anew (a cleared cache) without a new install.
    std::string program = wm::ProgramFolder();
    std::string assets = wm::Application::dataPath;
    return {parent(program), parent(assets), program, assets};
}

int64_t SystemService::SaveRecord::GetInstallTimestamp() {
    return EarliestCreateTimestamp(InstallFolders());
}

}  // namespace Drumo::HyperCasual
