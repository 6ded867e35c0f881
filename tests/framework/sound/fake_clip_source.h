/*
 * Serves clips to the code under test and counts the loads and unloads it asks for. A request
 * keeps only its path and looks it up in the source's maps whenever it is polled, so a test can
 * add, hold or release a path after the load has begun. The source must therefore outlive its
 * requests.
 */
#pragma once
// Clips held in memory, with loads that finish when the test says so.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "framework/sound/clip_manager.h"

namespace test {

struct NotASound final : wm::Asset {};

class FakeClipSource final : public Drumo::ClipSource {
public:
    /// `seconds` of silence at 1 kHz under `path`.
    void Add(const std::string& path, float seconds) {
        assets[path] =
            wm::AudioClip::Create(path, 1, 1000, std::vector<std::int16_t>(size_t(seconds * 1000)));
    }
    void AddAsset(const std::string& path, std::shared_ptr<wm::Asset> asset) {
        assets[path] = std::move(asset);
    }
    /// Loads of `path` stay pending until Release.
    void Hold(const std::string& path) { held[path] = true; }
    void Release(const std::string& path) { held[path] = false; }

    int loads(const std::string& path) const {
        auto it = loadCount.find(path);
        return it == loadCount.end() ? 0 : it->second;
    }
    int unloads = 0;

    std::unique_ptr<Request> LoadAsync(const std::string& path) override {
        // Counted when asked for, whether or not the load ever finishes.
        ++loadCount[path];
        return std::make_unique<Pending>(*this, path);
    }
    void Unload(const std::shared_ptr<wm::Asset>&) override { ++unloads; }

private:
    class Pending final : public Request {
    public:
        Pending(FakeClipSource& s, std::string p) : source(s), path(std::move(p)) {}
        // A path never held reads as false here, so its load is done at once.
        bool isDone() override { return !source.held[path]; }
        std::shared_ptr<wm::Asset> asset() override {
            auto it = source.assets.find(path);
            // An unknown path finishes with null, which is how a failed load looks.
            return it == source.assets.end() ? nullptr : it->second;
        }

    private:
        FakeClipSource& source;
        std::string path;
    };

    std::map<std::string, std::shared_ptr<wm::Asset>> assets;
    std::map<std::string, bool> held;
    std::map<std::string, int> loadCount;
};

}  // namespace test
