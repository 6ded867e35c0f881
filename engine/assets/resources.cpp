/*
 * Turns an asset type and a relative path into a shared asset. The path is normalized, looked up
 * in the cache, then searched for under the root, and the loader for the type reads the file;
 * types without a loader of their own are read as data assets if the registry knows them. One
 * mutex guards loaders, cache and root, but loaders run outside it, because loading one asset may
 * load others. Load logs a failure, TryLoad hands its text back, and LoadAsync runs Load on
 * another thread. Failures are not cached, so a later call tries again.
 */
#include "engine/assets/resources.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/assets/data_asset.h"
#include "engine/assets/json_fields.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace wm {

namespace fs = std::filesystem;

namespace {

struct LoaderEntry {
    // Tried in order, and the first that names a usable file wins. Each is appended to the path as
    // it is, with no dot added.
    std::vector<std::string> extensions;
    Resources::Loader loader;
};

struct State {
    // Not recursive: nothing that locks it again, such as Root() or DisplayPath(), may be called
    // while it is held.
    std::mutex mutex;
    std::unordered_map<std::type_index, LoaderEntry> loaders;
    // Keyed by type and normalized path, so the same file loaded as two types gives two entries.
    // The cache holds a reference of its own, which is why a use count of 1 means that nobody else
    // uses the asset.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> cache;
    std::string root;
    bool rootChosen = false;
};

State& S() {
    static State state;
    return state;
}

// Loads in progress on this thread, outermost first: a repeat is a cycle.
thread_local std::vector<std::pair<std::type_index, std::string>> inProgress;

// Without a data path this is the assets folder beside the executable: /opt/game/bin/run gives
// /opt/game/bin/assets. If the link cannot be read, it falls back to a path relative to the
// working directory.
std::string DefaultRoot() {
    if (!Application::dataPath.empty()) return Application::dataPath;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "assets";
    return (exe.parent_path() / "assets").string();
}

// Until a root is set, follows Application::dataPath, which the program may set after the
// first use.
std::string RootLocked(State& s) {
    // The caller holds the mutex, since this may rewrite s.root.
    if (!s.rootChosen) s.root = DefaultRoot();
    return s.root;
}

// "a/./b" -> "a/b"; refuses what could leave the root or is not a plain relative path.
bool Normalize(std::string_view path, std::string& out, std::string& why) {
    out.clear();
    if (path.empty()) {
        why = "an empty resource path";
        return false;
    }
    // The colon test catches drive paths such as "c:/x".
    if (path.front() == '/' || path.front() == '\\' || (path.size() > 1 && path[1] == ':')) {
        why =
            fmt::format("resource path \"{}\" is absolute; it must lie under the asset root", path);
        return false;
    }
    size_t start = 0;
    // Walks the parts between slashes and joins the ones that count: "a//./b/" gives "a", "", ".",
    // "b" and "", and comes out as "a/b". One spelling per file matters because the result is the
    // cache key.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        // Refused even where the path would stay inside, as in "a/../b".
        if (part == "..") {
            why = fmt::format("resource path \"{}\" leaves the asset root", path);
            return false;
        }
        if (part.find('\\') != std::string_view::npos ||
            part.find('\0') != std::string_view::npos) {
            why = fmt::format("resource path \"{}\" holds a backslash or a NUL", path);
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    // Reached by paths such as "." or "./", whose parts were all skipped.
    if (out.empty()) {
        why = fmt::format("resource path \"{}\" names no file", path);
        return false;
    }
    return true;
}

// Compares whole path components, so /data/assets2/x is not inside /data/assets, as a plain string
// prefix would claim. Both paths must already be canonical, or links and dots would spoil the
// result.
bool Inside(const fs::path& file, const fs::path& root) {
    auto r = root.begin(), f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r) return false;
    return true;
}

enum class Found { Yes, No, Escapes };

// The first extension that names a regular file inside the root (after following links).
Found FindFile(const std::string& root, const std::string& normalized,
               const std::vector<std::string>& extensions, std::string& fullPath) {
    std::error_code ec;
    // A root that does not exist simply finds nothing.
    fs::path canonicalRoot = fs::canonical(root, ec);
    if (ec) return Found::No;
    bool escaped = false;
    for (const std::string& ext : extensions) {
        fs::path candidate = fs::path(root) / (normalized + ext);
        if (!fs::is_regular_file(candidate, ec)) continue;
        fs::path real = fs::canonical(candidate, ec);
        if (ec) continue;
        if (!Inside(real, canonicalRoot)) {
            // Remembered rather than returned, because a later extension may still name a file
            // inside the root.
            escaped = true;
            continue;
        }
        // The path through the root is returned, not the target of a link, so that DisplayPath can
        // still show it relative to the root.
        fullPath = candidate.string();
        return Found::Yes;
    }
    return escaped ? Found::Escapes : Found::No;
}

std::string TypeLabel(std::type_index type) {
    std::string n = TypeRegistry::Instance().NameOf(type);
    return n.empty() ? ReadableTypeName(type.name()) : n;
}

// `damaged` decides how Report logs the text: an error for an asset that is there but broken, a
// warning for a bad path, a missing file or a missing loader.
struct Failure {
    std::string text;
    bool damaged = false;  // the file exists but did not load
};

// Shared by Load and TryLoad; it logs nothing itself and returns null with `failure` filled in.
std::shared_ptr<Asset> LoadImpl(std::type_index type, std::string_view path, Failure& failure) {
    State& s = S();
    std::string normalized;
    if (!Normalize(path, normalized, failure.text)) return nullptr;
    auto key = std::make_pair(type, normalized);

    // Copied under the lock so that the search and the loader can run without it. A loader that
    // loads further assets comes back into this function and would otherwise deadlock.
    LoaderEntry entry;
    std::string root;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
        root = RootLocked(s);
        if (auto it = s.loaders.find(type); it != s.loaders.end()) entry = it->second;
    }
    if (!entry.loader) {
        // Without a registered loader the type must be known to the registry as an asset; it is
        // then read as a data asset file.
        if (!TypeRegistry::Instance().FindAsset(type)) {
            failure.text = fmt::format("no loader for assets of type {} (\"{}\")", TypeLabel(type),
                                       normalized);
            return nullptr;
        }
        entry.extensions = {Resources::kDataAssetExtension};
        entry.loader = [type](const std::string& fullPath,
                              std::string& error) -> std::shared_ptr<Asset> {
            std::string text;
            if (!ReadTextFile(fullPath, text, error)) return nullptr;
            return LoadDataAsset(text, Resources::DisplayPath(fullPath), type, error);
        };
    }

    std::string fullPath;
    switch (FindFile(root, normalized, entry.extensions, fullPath)) {
        case Found::Escapes:
            failure.text =
                fmt::format("\"{}\" leads out of the asset root through a link", normalized);
            return nullptr;
        case Found::No:
            failure.text =
                fmt::format("\"{}\" names nothing under {} (looked for {}{})", normalized, root,
                            normalized, fmt::join(entry.extensions, " or "));
            return nullptr;
        case Found::Yes:
            break;
    }

    // An asset enters the cache only after its loader returns, so a cycle would recurse without
    // end. If a loads b and b loads a, the list holds a and b when a comes up again, and the
    // message reads "a -> b -> a".
    for (size_t i = 0; i < inProgress.size(); ++i)
        if (inProgress[i] == key) {
            std::string chain;
            for (size_t j = i; j < inProgress.size(); ++j) chain += inProgress[j].second + " -> ";
            failure.text =
                fmt::format("assets refer to each other in a cycle: {}{}", chain, normalized);
            failure.damaged = true;
            return nullptr;
        }

    std::shared_ptr<Asset> asset;
    std::string error;
    inProgress.push_back(key);
    // Exceptions are turned into failures here so that the pop below is always reached. A key left
    // in the list would make a later load of the same asset on this thread look like a cycle.
    try {
        asset = entry.loader(fullPath, error);
    } catch (const std::exception& e) {
        asset = nullptr;
        error = fmt::format("{}: {}", Resources::DisplayPath(fullPath), e.what());
    } catch (...) {
        asset = nullptr;
        error = fmt::format("{}: unknown failure", Resources::DisplayPath(fullPath));
    }
    inProgress.pop_back();
    if (!asset) {
        failure.text = error.empty()
                           ? fmt::format("{}: did not load", Resources::DisplayPath(fullPath))
                           : error;
        failure.damaged = true;
        return nullptr;
    }
    // Filled in before the asset enters the cache, where other threads can see it. A name set by
    // the loader is kept; otherwise "ui/button" gives "button".
    asset->resourcePath = normalized;
    if (asset->name.empty()) asset->name = fs::path(normalized).filename().string();

    std::lock_guard lock(s.mutex);
    // Another thread may have loaded the same asset meanwhile; everyone shares the first.
    auto [it, inserted] = s.cache.emplace(key, asset);
    // If another thread was first, emplace leaves its entry alone and that asset is returned. The
    // duplicate is released after the lock, as `asset` was declared before it.
    return it->second;
}

void Report(const Failure& f) {
    if (f.damaged)
        Log::Error("Resources: " + f.text);
    else
        Log::Warning("Resources: " + f.text);
}

}  // namespace

void Resources::RegisterLoader(std::type_index type, std::vector<std::string> extensions,
                               Loader loader) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Replaces an earlier loader for the type. Assets already cached stay as they are.
    s.loaders[type] = LoaderEntry{std::move(extensions), std::move(loader)};
}

std::shared_ptr<Asset> Resources::Load(std::type_index type, std::string_view path) {
    Failure failure;
    auto asset = LoadImpl(type, path, failure);
    if (!asset) Report(failure);
    return asset;
}

// `error` is written only on failure and keeps its old content otherwise.
std::shared_ptr<Asset> Resources::TryLoad(std::type_index type, std::string_view path,
                                          std::string& error) {
    Failure failure;
    auto asset = LoadImpl(type, path, failure);
    if (!asset) error = failure.text;
    return asset;
}

// Looks for a file with the extension of any registered loader or of a data asset. It neither
// loads the file nor ties it to a type, so true does not promise that a load succeeds.
bool Resources::Exists(std::string_view path, std::string* why) {
    std::string normalized, reason;
    if (!Normalize(path, normalized, reason)) {
        if (why) *why = reason;
        return false;
    }
    State& s = S();
    std::vector<std::string> extensions{kDataAssetExtension};
    std::string root;
    {
        std::lock_guard lock(s.mutex);
        root = RootLocked(s);
        for (auto& [type, entry] : s.loaders)
            extensions.insert(extensions.end(), entry.extensions.begin(), entry.extensions.end());
    }
    std::string fullPath;
    switch (FindFile(root, normalized, extensions, fullPath)) {
        case Found::Yes:
            return true;
        case Found::Escapes:
            reason = fmt::format("\"{}\" leads out of the asset root through a link", normalized);
            break;
        case Found::No:
            reason = fmt::format("\"{}\" names no asset", normalized);
            break;
    }
    if (why) *why = reason;
    return false;
}

// Also true for a request that never started a load. The zero wait only polls and does not block.
bool Resources::Request::isDone() const {
    if (ready || failed || !pending.valid()) return true;
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Never waits: it returns null while the load runs, and also after it failed, so isDone() is
// needed to tell the two apart. The first call after completion moves the outcome into `ready` and
// `failed`.
std::shared_ptr<Asset> Resources::Request::asset() {
    if (!ready && !failed && pending.valid() &&
        pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ready = pending.get();
        failed = ready == nullptr;
    }
    return ready;
}

Resources::Request Resources::LoadAsync(std::type_index type, std::string_view path) {
    Request r;
    r.type = type;
    r.resourcePath = std::string(path);
    std::string normalized, why;
    if (!Normalize(path, normalized, why)) {
        Log::Warning("Resources: " + why);
        r.failed = true;
        return r;
    }
    {
        // The block ends the lock before the load starts, because Load takes the same mutex.
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (auto it = s.cache.find({type, normalized}); it != s.cache.end()) {
            r.ready = it->second;
            return r;
        }
    }
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // No threads in a page: the asset is loaded now, and the request is done at once.
    r.ready = Load(type, normalized);
    r.failed = r.ready == nullptr;
#else
    // The path is captured as a string, since the caller's view may be gone when the thread runs.
    // Failures are logged from that thread. Dropping the last copy of the future waits for a load
    // that is still running.
    r.pending = std::async(std::launch::async, [type, normalized] {
                    return Load(type, normalized);
                }).share();
#endif
    return r;
}

void Resources::UnloadUnusedAssets() {
    State& s = S();
    // Repeat: dropping one asset may release the last hold on another it referred to. Assets are
    // released outside the lock since their destructors may touch the cache.
    for (;;) {
        std::vector<std::shared_ptr<Asset>> dropped;
        {
            std::lock_guard lock(s.mutex);
            for (auto it = s.cache.begin(); it != s.cache.end();) {
                // Only the cache holds it, and with the lock taken no load can hand out a new
                // reference from there. If A holds B, the first pass drops A, which brings B down
                // to 1; the second drops B and the third finds nothing and stops.
                if (it->second.use_count() == 1) {
                    dropped.push_back(std::move(it->second));
                    it = s.cache.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (dropped.empty()) break;
    }
}

// Only takes the asset out of the cache: other holders keep it alive, and the next load of that
// path reads the file again. False means null or not cached.
bool Resources::UnloadAsset(const std::shared_ptr<Asset>& asset) {
    if (!asset) return false;
    State& s = S();
    std::shared_ptr<Asset> dropped;  // released outside the lock: its destructor may load or unload
    {
        std::lock_guard lock(s.mutex);
        for (auto it = s.cache.begin(); it != s.cache.end(); ++it)
            if (it->second == asset) {
                dropped = std::move(it->second);
                s.cache.erase(it);
                break;
            }
    }
    return dropped != nullptr;
}

void Resources::SetRoot(std::string directory) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.root = std::move(directory);
    // Tests s.root because `directory` has been moved from. An empty string goes back to the
    // default root.
    s.rootChosen = !s.root.empty();
    // Cached paths are relative to the old root and could name other files under the new one.
    s.cache.clear();
}

const std::string& Resources::Root() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Brings s.root up to date first, so that an unchosen root follows the current data path.
    RootLocked(s);
    return s.root;
}

// Finds a file without loading or caching it. A bad path or an escaping link is logged, but a file
// that is merely absent gives an empty string silently, so the caller must check for that.
std::string Resources::Resolve(std::string_view path, const std::vector<std::string>& extensions) {
    std::string normalized, why;
    if (!Normalize(path, normalized, why)) {
        Log::Warning("Resources: " + why);
        return {};
    }
    std::string fullPath;
    Found found = FindFile(Root(), normalized, extensions, fullPath);
    if (found == Found::Escapes)
        Log::Warning(fmt::format("Resources: \"{}\" leads out of the asset root through a link",
                                 normalized));
    return found == Found::Yes ? fullPath : std::string();
}

size_t Resources::cachedCount() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.cache.size();
}

std::string Resources::DisplayPath(const std::string& fullPath) {
    fs::path root = fs::path(Root()).lexically_normal();
    // A trailing slash leaves the root without a file name, and the last line needs one. For the
    // root /opt/game/assets/ the file /opt/game/assets/ui/a.json is shown as assets/ui/a.json.
    if (!root.empty() && !root.has_filename()) root = root.parent_path();
    fs::path rel = fs::path(fullPath).lexically_normal().lexically_relative(root);
    // Files outside the root keep their full path.
    if (rel.empty() || *rel.begin() == "..") return fullPath;
    return (root.filename() / rel).string();
}

}  // namespace wm
