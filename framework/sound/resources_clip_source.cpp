#include "engine/assets/resources.h"
#include "engine/audio/audio_clip.h"
#include "framework/sound/clip_manager.h"

namespace Drumo {

namespace {

class ResourcesClipSource final : public ClipSource {
public:
    class Pending final : public Request {
    public:
        explicit Pending(wm::Resources::Request r) : request(std::move(r)) {}
        bool isDone() override { return request.isDone(); }
        std::shared_ptr<wm::Asset> asset() override { return request.asset(); }

    private:
        wm::Resources::Request request;
    };

    std::unique_ptr<Request> LoadAsync(const std::string& path) override {
        return std::make_unique<Pending>(wm::Resources::LoadAsync<wm::AudioClip>(path));
    }
    // The cache lets go too, so a trimmed clip's samples are freed once no voice plays them.
    void Unload(const std::shared_ptr<wm::Asset>& asset) override {
        wm::Resources::UnloadAsset(asset);
    }
};

}  // namespace

std::shared_ptr<ClipSource> ClipSource::FromResources() {
    static auto source = std::make_shared<ResourcesClipSource>();
    return source;
}

}  // namespace Drumo
