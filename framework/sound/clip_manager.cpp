/*
 * Caches sounds by name, with a map that owns the clips and a list of raw pointers that ranks
 * them. Load creates or re-ranks an entry, ManualUpdate polls the pending requests and then trims
 * from the least recent end. Both containers must always change together, as each clip stores its
 * own place in the list.
 */
#include "framework/sound/clip_manager.h"

#include <cassert>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace Drumo {

namespace {

std::string AssetTypeName(const wm::Asset& asset) {
    std::string name = wm::TypeRegistry::Instance().NameOf(typeid(asset));
    return name.empty() ? typeid(asset).name() : name;
}

}  // namespace

// The root "Sounds" turns the name "click" into the path "Sounds/click"; an empty root adds no
// slash.
ClipManager::ClipManager(std::string_view assetRootPath, int cacheSize,
                         std::shared_ptr<ClipSource> source)
    : cacheSize_(cacheSize),
      rootPath_(assetRootPath.empty() ? std::string(assetRootPath)
                                      : std::string(assetRootPath) + "/"),
      source(std::move(source)) {
    assert(this->source && "a clip manager needs a clip source");
}

ClipManager::~ClipManager() {
    Dispose();
}

ClipManager::Clip* ClipManager::Load(std::string_view name, bool useNativeAudio) {
    if (auto it = clips.find(name); it != clips.end()) {
        Clip& clip = *it->second;
        // Splicing moves the node without invalidating iterators, so `listNode` stays correct.
        rankedClips.splice(rankedClips.begin(), rankedClips, clip.listNode);
        return &clip;
    }
    auto clip = std::make_unique<Clip>();
    clip->name = std::string(name);
    clip->useNativeAudio = useNativeAudio;
    // A name that failed before gets a clip that is already failed: no request is made, and
    // `loadingCount` must not rise because Advance will never count it down.
    if (auto failed = failures.find(name); failed != failures.end()) {
        clip->exception = failed->second;
    } else {
        clip->loadRequest = source->LoadAsync(rootPath_ + clip->name);
        ++loadingCount;
    }
    Clip* raw = clip.get();
    rankedClips.push_front(raw);
    raw->listNode = rankedClips.begin();
    clips.emplace(raw->name, std::move(clip));
    return raw;
}

ClipManager::Clip* ClipManager::Find(std::string_view name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

// Counts a clip down just once, because it leaves here with either a sound or an exception and so
// is no longer loading. An asset of the wrong type stays in `asset`, so that Unload can still hand
// it back to the source.
void ClipManager::Advance(Clip& clip) {
    if (!clip.Loading() || !clip.loadRequest || !clip.loadRequest->isDone()) return;
    --loadingCount;
    clip.asset = clip.loadRequest->asset();
    if (!clip.asset) {
        clip.exception = "can't load asset name=" + clip.name;
    } else if (auto sound = std::dynamic_pointer_cast<wm::AudioClip>(clip.asset)) {
        clip.sound = std::move(sound);
        return;
    } else {
        clip.exception = "the asset is not AudioClip type=" + AssetTypeName(*clip.asset);
    }
    failures.emplace(clip.name, clip.exception);
    wm::Log::Exception(clip.exception);
}

void ClipManager::ManualUpdate() {
    if (loadingCount > 0)
        for (Clip* clip : rankedClips) Advance(*clip);
    if (int(rankedClips.size()) <= cacheSize_) return;
    // With a size of 2 and the ranking A, B, C, D, where D is held by a channel, D is skipped, C
    // and B are dropped, and A and D remain.
    for (auto it = rankedClips.end();
         it != rankedClips.begin() && int(rankedClips.size()) > cacheSize_;) {
        Clip& clip = **--it;
        if (clip.referenceCount > 0 || clip.Loading()) continue;
        it = std::next(it);  // the node goes with the clip
        Unload(clip);
    }
}

void ClipManager::UnloadUnused() {
    for (auto it = rankedClips.begin(); it != rankedClips.end();) {
        // The iterator moves on first, because Unload erases the node it stood on.
        Clip& clip = **it++;
        if (clip.referenceCount <= 0 && !clip.Loading()) Unload(clip);
    }
}

void ClipManager::Unload(Clip& clip) {
    if (clip.Loading()) --loadingCount;
    if (clip.asset) source->Unload(clip.asset);
    rankedClips.erase(clip.listNode);
    // Erasing by iterator finishes with the name before the clip that owns it is destroyed.
    clips.erase(clips.find(clip.name));  // destroys `clip`
}

// Recorded failures are kept. A second run finds empty containers and does nothing.
void ClipManager::Dispose() {
    for (auto& [name, clip] : clips) {
        assert(clip->referenceCount <= 0 && "dispose the channels before their clips");
        if (clip->asset) source->Unload(clip->asset);
    }
    clips.clear();
    rankedClips.clear();
    loadingCount = 0;
}

std::vector<std::string> ClipManager::RankedNames() const {
    std::vector<std::string> names;
    names.reserve(rankedClips.size());
    for (const Clip* clip : rankedClips) names.push_back(clip->name);
    return names;
}

}  // namespace Drumo
