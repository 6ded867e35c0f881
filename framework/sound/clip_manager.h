#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace Drumo {

/// Where the clip manager gets its sounds. The default reads them through wm::Resources;
/// tests and tools may hand in their own.
class ClipSource {
public:
    class Request {
    public:
        virtual ~Request() = default;
        /// Polled on the main thread; true once the asset (or the lack of one) is there.
        virtual bool isDone() = 0;
        /// Once done: what the path named, or none.
        virtual std::shared_ptr<wm::Asset> asset() = 0;
    };

    virtual ~ClipSource() = default;
    virtual std::unique_ptr<Request> LoadAsync(const std::string& path) = 0;
    /// The cache no longer needs this asset.
    virtual void Unload(const std::shared_ptr<wm::Asset>& asset) {}

    /// Clips from the resource store, decoded off the main thread.
    static std::shared_ptr<ClipSource> FromResources();
};

/// Clips by name, loaded asynchronously on first request and kept in a cache ranked by recency.
/// Clips that a channel holds or that are still loading are never dropped, so the cache may hold
/// more than its size. A name that failed to load stays unplayable, and is reported once.
class ClipManager {
public:
    class Clip {
    public:
        const std::string& Name() const { return name; }
        /// The load failure, empty when there is none.
        const std::string& Exception() const { return exception; }
        bool Failed() const { return !exception.empty(); }
        bool Loading() const { return !sound && exception.empty(); }
        /// Seconds; 0 while not loaded.
        float Length() const { return sound ? sound->length() : 0.0f; }
        bool Referenced() const { return referenceCount > 0; }
        const std::shared_ptr<wm::AudioClip>& Sound() const { return sound; }

        /// Channels holding this clip.
        int referenceCount = 0;
        /// Stored with the clip; has no effect here.
        bool useNativeAudio = false;

    private:
        friend class ClipManager;
        std::string name;
        std::string exception;
        std::unique_ptr<ClipSource::Request> loadRequest;
        std::shared_ptr<wm::Asset> asset;  // what the request yielded
        std::shared_ptr<wm::AudioClip> sound;
        std::list<Clip*>::iterator listNode;
    };

    /// `assetRootPath` is the resource folder of the clips ("" for the root).
    ClipManager(std::string_view assetRootPath, int cacheSize, std::shared_ptr<ClipSource> source);
    ~ClipManager();
    ClipManager(const ClipManager&) = delete;
    ClipManager& operator=(const ClipManager&) = delete;

    /// The clip for `name`, ranked most recent; starts its load when it is new. Never null.
    Clip* Load(std::string_view name, bool useNativeAudio);
    /// None when the name is not cached.
    Clip* Find(std::string_view name) const;
    /// Takes finished loads, then trims the cache back towards its size. Every frame.
    void ManualUpdate();
    /// Drops every clip no channel holds and that is not loading.
    void UnloadUnused();
    /// Unloads everything; channels must have let go first.
    void Dispose();

    int Count() const { return int(clips.size()); }
    int cacheSize() const { return cacheSize_; }
    const std::string& rootPath() const { return rootPath_; }
    /// Names from the most to the least recently requested.
    std::vector<std::string> RankedNames() const;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void Advance(Clip& clip);
    void Unload(Clip& clip);

    std::unordered_map<std::string, std::unique_ptr<Clip>, NameHash, std::equal_to<>> clips;
    std::list<Clip*> rankedClips;  // most recently requested first
    // Failures outlive their clip's place in the cache, so a name is reported only once.
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> failures;
    int cacheSize_;
    std::string rootPath_;
    std::shared_ptr<ClipSource> source;
    int loadingCount = 0;
};

}  // namespace Drumo
