// Assets.h -- a world's content: the content folder, the build list, templates, data assets, and
// building objects from scene / template descriptions (see content/README.md for the file format).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AsyncOperation.h"
#include "engine/core/World.h"
#include "engine/reflect/TypeInfo.h"

namespace orva::engine {

// Names that become file names: letters, digits, '_', '-', '.', ' ' (no path separators, no "..").
bool IsSafeAssetName(std::string_view name);

class Assets {
  public:
    // The content of world w (created on first use; the root defaults to $ORVA_CONTENT_DIR or ./content).
    static Assets& Of(World& w);
    static Assets& Current();

    void SetContentRoot(std::filesystem::path root);
    const std::filesystem::path& contentRoot() const { return root_; }

    // ---- build list (content/build.json: {"scenes": ["Login", ...]}) ----
    const std::vector<std::string>& buildList();
    int BuildIndexOf(std::string_view sceneName);  // -1 when not listed
    std::filesystem::path ScenePath(std::string_view sceneName) const;

    // ---- templates: content/templates/<Name>.json, built once per world as a hidden prototype ----
    GameObject* LoadTemplate(std::string_view name);
    // Whether a prototype's root is active once instantiated.
    bool TemplateActive(const GameObject* prototype) const;

    // ---- data assets: content/data/<Name>.json {"type": "...", "fields": {...}}, cached per world ----
    // Returns the asset converted to `wanted` (nullptr, logged, when missing, malformed or of another type).
    void* LoadAsset(std::string_view name, const reflect::TypeInfo& wanted);
    // The asset as the registered type its file names (most-derived pointer).
    void* LoadAssetAsDeclared(std::string_view name);
    void UnloadAsset(std::string_view name);
    // Pointer (most-derived) and type of a cached asset whose instance id is id (for references).
    bool FindAssetById(uint64_t id, void*& object, const reflect::TypeInfo*& type) const;

    // ---- building ----
    // Builds the objects of a description ({"objects": [...]}) into scene, activating the roots
    // after every field has been filled. Errors are logged with `source`; what can be built is.
    std::vector<GameObject*> Build(const net::Value& description, Scene* scene, const std::string& source);

    ~Assets();

  private:
    friend GameObject* Instantiate(GameObject*, Transform*);
    struct CachedAsset {
        void* object = nullptr;
        const reflect::TypeInfo* type = nullptr;
        uint64_t id = 0;
    };
    CachedAsset* EnsureAsset(std::string_view name);

    World* world_ = nullptr;
    std::filesystem::path root_;
    bool buildListLoaded_ = false;
    std::vector<std::string> buildList_;
    Scene* templates_ = nullptr;
    std::map<std::string, Handle<GameObject>, std::less<>> prototypes_;
    std::map<uint64_t, bool> prototypeActive_;
    std::map<std::string, CachedAsset, std::less<>> assets_;
    std::vector<std::string> loadingTemplates_;  // guards against templates that contain themselves
};

// Clones an object with its children and components (fields copied, references inside the copy
// pointing into the copy). Awake / OnEnable run after every field is set.
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
template <class T>
T* Instantiate(T* component, Transform* parent = nullptr) {
    if (!IsAlive(component)) return nullptr;
    GameObject* copy = Instantiate(component->gameObject(), parent);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

// Object* -> pointer to `target` (GameObject, a component type, ...), for reference resolution.
void* ConvertToType(Object* object, const reflect::TypeInfo& target, std::string& error);

namespace Resources {
// A data asset of type T by name, or the template prototype when T is GameObject.
template <class T>
T* Load(std::string_view name) {
    if constexpr (std::is_same_v<T, GameObject>) {
        return Assets::Current().LoadTemplate(name);
    } else {
        return static_cast<T*>(Assets::Current().LoadAsset(name, reflect::TypeOf<T>()));
    }
}
// Loads on a later frame; op->asset() is the asset as the registered type named in its file.
AsyncOperationPtr LoadAsync(std::string_view name);
// Instantiates the named template.
GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
void UnloadAsset(std::string_view name);
}  // namespace Resources

}  // namespace orva::engine
