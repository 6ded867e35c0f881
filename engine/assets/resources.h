#pragma once
// Assets by path under the asset root ("LevelTables/Main", without extension). Each asset type
// registers a loader for its file extensions; loaders may run on a worker thread.

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/asset.h"

namespace wm {

class Resources {
public:
    /// Reads the file at `fullPath` into an asset, or returns null with `error` set. Must be
    /// thread-safe: asynchronous loads call it on a worker thread.
    using Loader =
        std::function<std::shared_ptr<Asset>(const std::string& fullPath, std::string& error)>;

    template <class T>
    static void RegisterLoader(std::vector<std::string> extensions, Loader loader) {
        RegisterLoader(std::type_index(typeid(T)), std::move(extensions), std::move(loader));
    }
    static void RegisterLoader(std::type_index type, std::vector<std::string> extensions,
                               Loader loader);

    /// The cached asset, or loads it. None, with a warning, when the path leaves the root, names
    /// nothing, or names an asset of another type.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<T>(Load(std::type_index(typeid(T)), path));
    }
    static std::shared_ptr<Asset> Load(std::type_index type, std::string_view path);
    /// As Load, but silent: on failure returns null and sets `error` ("file: place: what").
    [[nodiscard]] static std::shared_ptr<Asset> TryLoad(std::type_index type, std::string_view path,
                                                        std::string& error);
    /// Whether a file of any registered asset kind exists at `path`; else `why` says what is wrong.
    static bool Exists(std::string_view path, std::string* why = nullptr);

    class Request {
    public:
        Request() = default;
        /// Polled on the main thread; true once the asset (or its failure) is there.
        bool isDone() const;
        /// The asset once done (cached then), else none.
        std::shared_ptr<Asset> asset();
        template <class T>
        std::shared_ptr<T> Get() {
            return std::dynamic_pointer_cast<T>(asset());
        }
        const std::string& path() const { return resourcePath; }

    private:
        friend class Resources;
        std::type_index type{typeid(void)};
        std::string resourcePath;
        std::shared_ptr<Asset> ready;  // cache hit or finished
        std::shared_future<std::shared_ptr<Asset>> pending;
        bool failed = false;
    };
    template <class T>
    static Request LoadAsync(std::string_view path) {
        return LoadAsync(std::type_index(typeid(T)), path);
    }
    static Request LoadAsync(std::type_index type, std::string_view path);

    /// Drops cached assets that nothing else holds.
    static void UnloadUnusedAssets();
    /// Drops the cache's hold on this one asset: it goes when its last holder lets go, and the next
    /// Load reads the file again. False when the cache did not hold it.
    static bool UnloadAsset(const std::shared_ptr<Asset>& asset);
    /// Also empties the cache. Empty: back to the default, `Application::dataPath` when the
    /// program set it, else the "assets" folder beside the program.
    static void SetRoot(std::string directory);
    static const std::string& Root();
    /// Full file path for a resource path with one of the extensions, or empty (with a warning
    /// when the path leaves the root).
    static std::string Resolve(std::string_view path, const std::vector<std::string>& extensions);
    static size_t cachedCount();
    /// `fullPath` as shown in messages: "assets/Prefabs/Goal.prefab.json".
    static std::string DisplayPath(const std::string& fullPath);
    /// Extension of data assets: registered asset types without a loader of their own.
    static constexpr const char* kDataAssetExtension = ".asset.json";
};

}  // namespace wm
