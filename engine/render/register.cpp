/*
 * Tells the type registry the names of the render components and tells Resources which function
 * loads each file ending. The loaders run later, when a path with their ending is asked for.
 */
#include "engine/render/register.h"

#include "engine/assets/resources.h"
#include "engine/core/registry.h"
#include "engine/render/animator.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/quality.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"

namespace wm {

// The strings are the names the components are registered under, so changing one breaks whatever
// refers to the old name.
void RegisterRenderTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    r.RegisterComponent<Camera>("Camera");
    r.RegisterComponent<Light>("Light");
    r.RegisterComponent<MeshFilter>("MeshFilter");
    r.RegisterComponent<MeshRenderer>("MeshRenderer");
    r.RegisterComponent<SpriteRenderer>("SpriteRenderer");
    r.RegisterComponent<SkinnedMeshRenderer>("SkinnedMeshRenderer");
    r.RegisterComponent<ParticleSystem>("ParticleSystem");
    r.RegisterComponent<TrailRenderer>("TrailRenderer");
    r.RegisterComponent<Animator>("Animator");

    // The loaders return the base type Asset. The cast keeps a null pointer null, so a failed load
    // still reaches the caller with its error text.
    Resources::RegisterLoader<Material>(
        {".mat.json"}, [](const std::string& path, std::string& error) {
            return std::static_pointer_cast<Asset>(Material::LoadFile(path, error));
        });
    Resources::RegisterLoader<RenderPipelineAsset>(
        {".quality.json"}, [](const std::string& path, std::string& error) {
            return std::static_pointer_cast<Asset>(RenderPipelineAsset::LoadFile(path, error));
        });
    Resources::RegisterLoader<Texture>(
        {".png", ".jpg", ".tga", ".bmp"}, [](const std::string& path, std::string& error) {
            return std::static_pointer_cast<Asset>(Texture::Load(path, error));
        });
    // A ".primitive" file names a built-in shape, so that templates can refer to it by path.
    Resources::RegisterLoader<Mesh>(
        {".gltf", ".glb", ".primitive"}, [](const std::string& path, std::string& error) {
            // The length check keeps the subtraction from wrapping below zero and asks for a name
            // before the ending: "cube.primitive" has 14 characters and is compared from index 4.
            if (path.size() > 10 && path.compare(path.size() - 10, 10, ".primitive") == 0)
                return std::static_pointer_cast<Asset>(Mesh::LoadPrimitive(path, error));
            return std::static_pointer_cast<Asset>(Mesh::LoadGltf(path, error));
        });
}

}  // namespace wm
