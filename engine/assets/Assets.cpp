/*
 * Turns JSON under the content root into live objects and cached data assets, and copies object
 * trees. Build works in phases that must stay in order: create everything under inactive roots,
 * move the roots to their scene, read the fields, then activate. A Resolver collects ids and
 * copies along the way, so that reading fields can turn references into pointers. Templates are
 * built once as prototypes that this code never activates, and CloneTree copies them both for
 * Instantiate and for entries that name a template.
 */
#include "engine/assets/Assets.h"

#include <cstdlib>

#include "engine/assets/Json.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/DataAsset.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

using net::Value;
using net::ValueArray;
using net::ValueTable;
using reflect::TypeInfo;
using reflect::TypeOf;

// Accepts plain file names only: letters, digits, underscore, dash, dot and space, up to 128
// characters. No separator is in the set, so "props/crate" is refused while "crate.v2" passes.
// LoadTemplate, EnsureAsset and buildList put names through this check.
bool IsSafeAssetName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.' || c == ' ';
        if (!ok) return false;
    }
    return name.front() != '.' && name.front() != ' ';
}

// ---------------------------------------------------------------- type conversion

void* ConvertToType(Object* object, const TypeInfo& target, std::string& error) {
    // The result points at the target type's part of the object, which need not be the address of
    // the Object itself, so a caller may only cast it to the target type.
    if (!IsAlive(object)) {
        error = "reference to a destroyed object";
        return nullptr;
    }
    auto* go = dynamic_cast<GameObject*>(object);
    auto* c = dynamic_cast<Component*>(object);
    if (&target == &TypeOf<GameObject>()) {
        if (go) return go;
        if (c) return c->gameObject();
    }
    // A component that fits the target itself wins over its siblings, so a reference to the second
    // of two components of one type stays on that one. Only when it does not fit is the rest of
    // its object searched.
    if (c && c->reflectType() && c->reflectType()->IsA(target)) {
        // The cast to a void pointer yields the address of the most derived object, matching the
        // type that reflectType reports. Passing c itself could be off when a base sits at another
        // offset.
        return c->reflectType()->Upcast(dynamic_cast<void*>(c), target);
    }
    if (c) go = c->gameObject();
    if (go) {
        for (size_t i = 0; i < go->componentCount(); ++i) {
            Component* k = go->componentAt(i);
            if (!k->destroyed() && k->reflectType() && k->reflectType()->IsA(target)) {
                return k->reflectType()->Upcast(dynamic_cast<void*>(k), target);
            }
        }
    }
    if (auto* asset = dynamic_cast<DataAsset*>(object)) {
        (void)asset;
        error = "data assets are referenced with {\"$asset\": name}";
        return nullptr;
    }
    error = "no " + target.name + " on " + object->name();
    return nullptr;
}

namespace {

// Resolves {"$ref": id [, "component": Type]}, {"$template": name}, {"$asset": name} and {"$id": n}.
class Resolver : public reflect::ReferenceResolver {
  public:
    Resolver(Assets& assets, World& world) : assets_(assets), world_(world) {}

    // Filled by CreateEntry for objects and components alike; a repeated id replaces the earlier
    // one. Each Build has its own map, so ids written inside a template are not visible to the
    // description that uses it.
    std::map<std::string, Object*, std::less<>> ids;  // ids written in the description
    std::map<uint64_t, Object*> clones;               // original instance id -> copy

    // The keys are tried in a fixed order and the first one present decides, so a table with both
    // $ref and $id is resolved by $ref alone, even when that lookup fails.
    void* Resolve(const Value& ref, const TypeInfo& target, std::string& error) override {
        auto* t = ref.tryGet<ValueTable>();
        if (!t) {
            error = "a reference is a table such as {\"$ref\": \"id\"}";
            return nullptr;
        }
        if (auto it = t->find("$ref"); it != t->end()) return ById(it->second.asString(), *t, target, error);
        if (auto it = t->find("$template"); it != t->end()) {
            GameObject* proto = assets_.LoadTemplate(it->second.asString());
            if (!proto) {
                error = "unknown template " + it->second.asString();
                return nullptr;
            }
            return ConvertToType(proto, target, error);
        }
        if (auto it = t->find("$asset"); it != t->end()) {
            void* a = assets_.LoadAsset(it->second.asString(), target);
            if (!a) error = "unknown or mistyped asset " + it->second.asString();
            return a;
        }
        if (auto it = t->find("$id"); it != t->end())
            return ByInstanceId(static_cast<uint64_t>(it->second.asLong()), target, error);
        error = "a reference needs $ref, $template, $asset or $id";
        return nullptr;
    }

  private:
    void* ById(const std::string& id, const ValueTable& t, const TypeInfo& target, std::string& error) {
        auto it = ids.find(id);
        if (it == ids.end()) {
            error = "unknown id " + id;
            return nullptr;
        }
        Object* o = it->second;
        if (auto ct = t.find("component"); ct != t.end()) {
            const TypeInfo* wanted = reflect::FindType(ct->second.asString());
            auto* go = dynamic_cast<GameObject*>(o);
            if (auto* c = dynamic_cast<Component*>(o)) go = c->gameObject();
            // Cleared so that a failed search, or an unknown type name, shows as null below
            // instead of passing the original object on.
            o = nullptr;
            for (size_t i = 0; go && wanted && i < go->componentCount(); ++i) {
                Component* k = go->componentAt(i);
                if (!k->destroyed() && k->reflectType() && k->reflectType()->IsA(*wanted)) {
                    o = k;
                    break;
                }
            }
            if (!o) {
                error = "no component " + ct->second.asString() + " on " + id;
                return nullptr;
            }
        }
        return ConvertToType(o, target, error);
    }

    void* ByInstanceId(uint64_t id, const TypeInfo& target, std::string& error) {
        // Copies come first: while a tree is cloned, a reference to something inside the original
        // leads to its copy, and a reference to anything outside it finds the object itself
        // through the world. Swapping these two lookups would tie the copy to the original's
        // parts.
        if (auto it = clones.find(id); it != clones.end()) return ConvertToType(it->second, target, error);
        if (Object* o = world_.FindByInstanceId(id)) return ConvertToType(o, target, error);
        void* object = nullptr;
        const TypeInfo* type = nullptr;
        if (assets_.FindAssetById(id, object, type)) {
            if (void* p = type->Upcast(object, target)) return p;
            error = "asset is not a " + target.name;
            return nullptr;
        }
        error = "reference to an object that no longer exists";
        return nullptr;
    }

    Assets& assets_;
    World& world_;
};

void Report(World& w, const std::string& source, const reflect::ReadContext& ctx) {
    for (auto& e : ctx.errors) w.log().Error(source + ": " + e);
    for (auto& e : ctx.warnings) w.log().Warning(source + ": " + e);
}

// Fields are read only after the whole description is built. The handle lets Build notice a
// component that is gone by then; fields points into the description, which must outlive the
// build.
struct Pending {
    Handle<Component> component;
    const Value* fields;
};

struct BuildContext {
    std::vector<Pending> fills;
    std::vector<std::pair<GameObject*, bool>> roots;  // root and its declared activation
    std::string source;
};

void ApplyPose(GameObject* go, const Value& t, BuildContext& ctx, World& w) {
    if (!t.is<ValueTable>()) return;
    reflect::ReadContext rc;
    // Starts from the pose the object already has, so for a template entry the keys left out keep
    // the template's values.
    Vector3 p = go->transform()->localPosition(), s = go->transform()->localScale();
    Quaternion q = go->transform()->localRotation();
    if (t.has("position")) TypeOf<Vector3>().Read(&p, t["position"], rc);
    if (t.has("rotation")) TypeOf<Quaternion>().Read(&q, t["rotation"], rc);
    if (t.has("scale")) TypeOf<Vector3>().Read(&s, t["scale"], rc);
    go->transform()->setLocalPosition(p);
    go->transform()->setLocalRotation(q);
    go->transform()->setLocalScale(s);
    rc.path = go->name() + ".transform";
    Report(w, ctx.source, rc);
}

}  // namespace

// ---------------------------------------------------------------- Assets

Assets& Assets::Of(World& w) {
    Assets& a = w.Static<Assets>();
    // A null world_ marks an Assets that is not set up yet, so the environment is read on the
    // first call only. An empty variable counts as unset.
    if (!a.world_) {
        a.world_ = &w;
        const char* env = std::getenv("ORVA_CONTENT_DIR");
        a.root_ = env && *env ? std::filesystem::path(env) : std::filesystem::path("content");
        Audio::Of(w).SetClipFolder(a.root_ / "sounds");
    }
    return a;
}

Assets& Assets::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("Assets::Current");
    return Of(*w);
}

Assets::~Assets() {
    for (auto& [name, a] : assets_) {
        if (a.type && a.type->destroy) a.type->destroy(a.object);
    }
}

void Assets::SetContentRoot(std::filesystem::path root) {
    root_ = std::move(root);
    Audio::Of(*world_).SetClipFolder(root_ / "sounds");
    // The list is read again on the next buildList call. Templates and assets already loaded stay
    // cached, whatever the new root holds.
    buildListLoaded_ = false;
    buildList_.clear();
}

const std::vector<std::string>& Assets::buildList() {
    if (buildListLoaded_) return buildList_;
    // Set before reading, so a missing or broken file is logged once and the list stays empty
    // until SetContentRoot clears the flag.
    buildListLoaded_ = true;
    Value v;
    std::string error;
    if (!ReadJsonFile(root_ / "build.json", v, error)) {
        world_->log().Error("build list: " + error);
        return buildList_;
    }
    if (auto* scenes = v["scenes"].tryGet<ValueArray>()) {
        for (auto& s : *scenes) {
            if (auto* name = s.tryGet<std::string>(); name && IsSafeAssetName(*name)) {
                buildList_.push_back(*name);
            } else {
                // Skipped entries take up no index: for ["A", 5, "B"], BuildIndexOf("B") gives 1.
                world_->log().Error("build list: bad scene entry " + s.debugString());
            }
        }
    } else {
        world_->log().Error("build list: \"scenes\" must be an array");
    }
    return buildList_;
}

int Assets::BuildIndexOf(std::string_view sceneName) {
    auto& list = buildList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == sceneName) return static_cast<int>(i);
    }
    return -1;
}

std::filesystem::path Assets::ScenePath(std::string_view sceneName) const {
    return root_ / "scenes" / (std::string(sceneName) + ".json");
}

// Prototypes are left inactive whatever their file says, so the declared flag lives in a separate
// map keyed by instance id. An object without an entry there, such as a scene object being copied,
// answers with its own activeSelf.
bool Assets::TemplateActive(const GameObject* prototype) const {
    auto it = prototypeActive_.find(prototype->instanceId());
    return it == prototypeActive_.end() ? prototype->activeSelf() : it->second;
}

GameObject* Assets::LoadTemplate(std::string_view name) {
    if (auto it = prototypes_.find(name); it != prototypes_.end()) {
        if (it->second) return it->second.get();
        // The handle is empty once the prototype has been destroyed; the stale entry goes and the
        // template is loaded afresh.
        prototypes_.erase(it);
    }
    if (!IsSafeAssetName(name)) {
        world_->log().Error("template name refused: " + std::string(name));
        return nullptr;
    }
    // loadingTemplates_ is the stack of templates being built. Build reaches LoadTemplate again
    // through nested entries, so if A holds B and B holds A, the second request for A ends here
    // instead of recursing forever.
    for (auto& n : loadingTemplates_) {
        if (n == name) {
            world_->log().Error("template contains itself: " + std::string(name));
            return nullptr;
        }
    }
    Value v;
    std::string error;
    std::filesystem::path path = root_ / "templates" / (std::string(name) + ".json");
    if (!ReadJsonFile(path, v, error)) {
        world_->log().Error("template " + std::string(name) + ": " + error);
        return nullptr;
    }
    Value description = v;
    // A file may give its root as "object" or as a one-element "objects" array; the first form is
    // wrapped into the second.
    if (v.has("object")) description = ValueTable{{"objects", ValueArray{v["object"]}}};
    auto* objects = description["objects"].tryGet<ValueArray>();
    if (!objects || objects->size() != 1) {
        world_->log().Error("template " + std::string(name) + ": needs exactly one root object");
        return nullptr;
    }
    if (!templates_) templates_ = world_->CreateHiddenScene("Templates");
    // Taken from the description because the build leaves the root inactive, so activeSelf could
    // not tell afterwards.
    bool active = (*objects)[0]["active"].asBool(true);
    loadingTemplates_.emplace_back(name);
    // Built without activation: prototypes never wake up, only their copies do.
    std::vector<GameObject*> roots =
        Build(ValueTable{{"objects", *objects}, {"$prototype", true}}, templates_, path.string());
    loadingTemplates_.pop_back();
    if (roots.empty()) return nullptr;
    GameObject* proto = roots.front();
    prototypeActive_[proto->instanceId()] = active;
    prototypes_.emplace(std::string(name), Handle<GameObject>(proto));
    return proto;
}

// Returns the object as its own type created it, without a type check or an upcast, so the caller
// must know the declared type.
void* Assets::LoadAssetAsDeclared(std::string_view name) {
    auto* a = EnsureAsset(name);
    return a ? a->object : nullptr;
}

void* Assets::LoadAsset(std::string_view name, const TypeInfo& wanted) {
    CachedAsset* a = EnsureAsset(name);
    if (!a) return nullptr;
    void* p = a->type->Upcast(a->object, wanted);
    if (!p)
        world_->log().Error("asset " + std::string(name) + " is a " + a->type->name + ", not " + wanted.name);
    return p;
}

// On a cache miss the order is create, name, cache, read fields, OnLoaded. An asset that reaches
// itself through its own fields therefore gets the object half filled and before its OnLoaded has
// run.
Assets::CachedAsset* Assets::EnsureAsset(std::string_view name) {
    auto it = assets_.find(name);
    if (it == assets_.end()) {
        if (!IsSafeAssetName(name)) {
            world_->log().Error("asset name refused: " + std::string(name));
            return nullptr;
        }
        std::filesystem::path path = root_ / "data" / (std::string(name) + ".json");
        Value v;
        std::string error;
        if (!ReadJsonFile(path, v, error)) {
            world_->log().Error("asset " + std::string(name) + ": " + error);
            return nullptr;
        }
        std::string typeName = v["type"].asString();
        const TypeInfo* type = reflect::FindType(typeName);
        if (!type || !type->create || type->kind != reflect::TypeKind::Record) {
            world_->log().Error("asset " + std::string(name) + ": unknown or abstract type " + typeName);
            return nullptr;
        }
        CachedAsset a;
        a.object = type->create();
        a.type = type;
        if (auto* da = static_cast<DataAsset*>(type->Upcast(a.object, TypeOf<DataAsset>()))) {
            da->setName(std::string(name));
            a.id = da->instanceId();
        }
        it = assets_.emplace(std::string(name), a).first;  // cached first, so it can refer to itself
        Resolver resolver(*this, *world_);
        reflect::ReadContext ctx;
        ctx.resolver = &resolver;
        if (v.has("fields")) type->Read(a.object, v["fields"], ctx);
        Report(*world_, path.string(), ctx);
        if (auto* da = static_cast<DataAsset*>(type->Upcast(a.object, TypeOf<DataAsset>()))) da->OnLoaded();
    }
    return &it->second;
}

void Assets::UnloadAsset(std::string_view name) {
    auto it = assets_.find(name);
    if (it == assets_.end()) return;
    // Copied out because erasing destroys the entry. Erasing before OnUnloaded also keeps that
    // callback from finding the dying object in the cache. Pointers handed out by earlier loads
    // must not be used once destroy has run.
    CachedAsset a = it->second;
    assets_.erase(it);
    if (auto* da = static_cast<DataAsset*>(a.type->Upcast(a.object, TypeOf<DataAsset>()))) {
        da->OnUnloaded();
        da->MarkUnloaded();
    }
    if (a.type->destroy) a.type->destroy(a.object);
}

bool Assets::FindAssetById(uint64_t id, void*& object, const TypeInfo*& type) const {
    for (auto& [name, a] : assets_) {
        // An id of 0 never matches; EnsureAsset takes ids from DataAssets only, so other types are
        // not found this way.
        if (a.id == id && id != 0) {
            object = a.object;
            type = a.type;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- building

namespace {

GameObject* CloneTree(World& w, GameObject* original, Transform* parent, bool isRoot, Resolver& r,
                      std::vector<std::pair<Component*, Component*>>& pairs);

GameObject* CreateEntry(Assets& assets, World& w, const Value& entry, Transform* parent, Resolver& r,
                        BuildContext& ctx) {
    if (!entry.is<ValueTable>()) {
        w.log().Error(ctx.source + ": an object entry must be a table");
        return nullptr;
    }
    GameObject* go = nullptr;
    bool active = entry["active"].asBool(true);
    if (entry.has("template")) {
        std::string name = entry["template"].asString();
        GameObject* proto = assets.LoadTemplate(name);
        if (!proto) {
            w.log().Error(ctx.source + ": unknown template " + name);
            return nullptr;
        }
        // An entry without "active" takes the flag the template's file declared, not the current
        // state of the prototype, which is inactive.
        if (!entry.has("active")) active = assets.TemplateActive(proto);
        std::vector<std::pair<Component*, Component*>> pairs;
        Resolver cloneResolver(assets, w);
        go = CloneTree(w, proto, parent, true, cloneResolver, pairs);
        // Template values go in at once, while the entry's own fields wait in ctx.fills. That
        // order lets the entry override the template.
        for (auto& [from, to] : pairs) {
            reflect::ReadContext rc;
            rc.resolver = &cloneResolver;
            to->reflectType()->Read(dynamic_cast<void*>(to),
                                    from->reflectType()->Write(dynamic_cast<void*>(from)), rc);
            Report(w, ctx.source, rc);
        }
        if (entry.has("name")) go->setName(entry["name"].asString());
    } else {
        std::unique_ptr<Transform> transform;
        const TypeInfo* transformType = nullptr;
        std::string ttype = entry["transform"]["type"].asString("Transform");
        if (ttype != "Transform") {
            const TypeInfo* t = reflect::FindType(ttype);
            if (t && t->create && t->IsA(TypeOf<Transform>())) {
                void* made = t->create();
                auto* tr = static_cast<Transform*>(t->Upcast(made, TypeOf<Transform>()));
                transform.reset(tr);
                transformType = t;
            } else {
                w.log().Error(ctx.source + ": unknown transform type " + ttype);
            }
        }
        go = w.CreateGameObject(entry["name"].asString("GameObject"), std::move(transform), parent,
                                transformType);
        // Inactive from the start, so components added below do not wake before their fields are
        // read.
        if (parent == nullptr) go->SetActive(false);
    }
    // Roots only record their flag here, and Build switches them on at the end. A plain child is
    // switched off if its entry asks for it, while a copied child arrives inactive from CloneTree
    // and has to be switched on.
    if (parent == nullptr) {
        ctx.roots.emplace_back(go, active);
    } else if (!entry.has("template")) {
        if (!active) go->SetActive(false);
    } else if (active) {
        go->SetActive(true);  // the parent is still inactive: no callbacks yet
    }
    if (entry.has("tag")) go->setTag(entry["tag"].asString());
    if (entry.has("layer")) go->setLayer(entry["layer"].asInt());
    ApplyPose(go, entry["transform"], ctx, w);
    if (entry["transform"].has("fields"))
        ctx.fills.push_back({Handle<Component>(go->transform()), &entry["transform"]["fields"]});
    if (entry.has("id")) r.ids[entry["id"].asString()] = go;

    if (auto* comps = entry["components"].tryGet<ValueArray>()) {
        for (auto& c : *comps) {
            std::string type = c["type"].asString();
            Component* comp = type.empty() ? nullptr : go->AddComponent(type);
            if (!comp) {
                w.log().Error(ctx.source + ": component not created: " + (type.empty() ? "(no type)" : type) +
                              " on " + go->name());
                continue;
            }
            if (!c["enabled"].asBool(true)) comp->setEnabled(false);
            if (c.has("id")) r.ids[c["id"].asString()] = comp;
            if (c.has("fields")) ctx.fills.push_back({Handle<Component>(comp), &c["fields"]});
        }
    }
    if (auto* children = entry["children"].tryGet<ValueArray>()) {
        // Children are created before any field of this description is read, which is what lets a
        // parent refer to a child by id.
        for (auto& child : *children) CreateEntry(assets, w, child, go->transform(), r, ctx);
    }
    return go;
}

// Copies structure and pose but not component fields: each copied component is queued in pairs,
// and the caller transfers the values afterwards. A field may refer to a part that is copied later
// in the walk, and r.clones is complete only once the outermost call returns.
GameObject* CloneTree(World& w, GameObject* original, Transform* parent, bool isRoot, Resolver& r,
                      std::vector<std::pair<Component*, Component*>>& pairs) {
    Transform* ot = original->transform();
    std::unique_ptr<Transform> transform;
    const TypeInfo* ttype = ot->reflectType();
    if (ttype && ttype != &TypeOf<Transform>() && ttype->create) {
        transform.reset(static_cast<Transform*>(ttype->Upcast(ttype->create(), TypeOf<Transform>())));
    }
    const TypeInfo* madeType = transform ? ttype : nullptr;
    GameObject* go = w.CreateGameObject(original->name(), std::move(transform), parent, madeType);
    // The root always starts inactive. Below it, only children that are inactive themselves are
    // switched off, so the original's pattern carries over.
    if (isRoot || !original->activeSelf()) go->SetActive(false);
    go->setTag(original->tag());
    go->setLayer(original->layer());
    go->transform()->setLocalPosition(ot->localPosition());
    go->transform()->setLocalRotation(ot->localRotation());
    go->transform()->setLocalScale(ot->localScale());
    r.clones[original->instanceId()] = go;
    r.clones[ot->instanceId()] = go->transform();
    if (go->transform()->reflectType() == ttype && ttype && !ttype->fields.empty())
        pairs.emplace_back(ot, go->transform());
    // Starts at 1 because the transform, in slot 0, is handled above.
    for (size_t i = 1; i < original->componentCount(); ++i) {
        Component* c = original->componentAt(i);
        if (c->destroyed()) continue;
        const TypeInfo* type = c->reflectType();
        // Without a registered component type there is nothing to make the copy with, so this
        // component is left out with a warning and the rest of the tree is still copied.
        if (!type || !(type->userFlags & kComponentTypeFlag) || !type->create) {
            w.log().Warning("Instantiate: component type not registered, not copied: " +
                            (type ? type->name : std::string("?")) + " on " + original->name());
            continue;
        }
        Component* copy = go->AddComponent(*type);
        if (!copy) continue;
        if (!c->enabled()) copy->setEnabled(false);
        r.clones[c->instanceId()] = copy;
        pairs.emplace_back(c, copy);
    }
    for (Transform* child : ot->children()) {
        if (!child->destroyed()) CloneTree(w, child->gameObject(), go->transform(), false, r, pairs);
    }
    return go;
}

}  // namespace

std::vector<GameObject*> Assets::Build(const Value& description, Scene* scene, const std::string& source) {
    World::Scope scope(*world_);
    std::vector<GameObject*> out;
    auto* objects = description["objects"].tryGet<ValueArray>();
    if (!objects) {
        world_->log().Error(source + ": \"objects\" must be an array");
        return out;
    }
    bool prototype = description["$prototype"].asBool(false);
    BuildContext ctx;
    ctx.source = source;
    Resolver resolver(*this, *world_);
    for (auto& entry : *objects) CreateEntry(*this, *world_, entry, nullptr, resolver, ctx);
    for (auto& [root, active] : ctx.roots) {
        if (scene) world_->MoveToScene(root, scene);
    }
    // Every object exists now, so references can be resolved in any direction.
    for (auto& fill : ctx.fills) {
        Component* c = fill.component.get();
        if (!c) continue;
        reflect::ReadContext rc;
        rc.resolver = &resolver;
        rc.path = c->name() + "." + c->reflectType()->name;
        c->reflectType()->Read(dynamic_cast<void*>(c), *fill.fields, rc);
        Report(*world_, source, rc);
    }
    for (auto& [root, active] : ctx.roots) {
        out.push_back(root);
        // Waking one root can destroy another that is still waiting, hence the check on each. A
        // prototype is not switched on, whatever its flag, though its root is still returned.
        if (active && !prototype && IsAlive(root)) root->SetActive(true);
    }
    return out;
}

// position and rotation come as a pair, both null or both set, since only position is tested
// before both are read. The active flag goes through TemplateActive, so a copy of a prototype
// follows the template's file and a copy of a scene object follows that object's activeSelf.
static GameObject* Clone(GameObject* original, Transform* parent, const Vector3* position,
                         const Quaternion* rotation) {
    if (!IsAlive(original)) return nullptr;
    World& w = original->world();
    World::Scope scope(w);
    Assets& assets = Assets::Of(w);
    bool active = assets.TemplateActive(original);
    Resolver resolver(assets, w);
    std::vector<std::pair<Component*, Component*>> pairs;
    GameObject* root = CloneTree(w, original, parent, true, resolver, pairs);
    if (!parent && w.activeScene()) w.MoveToScene(root, w.activeScene());
    // Placed and filled before activation, so Awake already sees the pose and the fields.
    if (position) root->transform()->SetPositionAndRotation(*position, *rotation);
    for (auto& [from, to] : pairs) {
        reflect::ReadContext rc;
        rc.resolver = &resolver;
        // Values pass through Write and Read rather than plain assignment, so that a reference by
        // instance id is looked up again and can land on the copy recorded by CloneTree.
        to->reflectType()->Read(dynamic_cast<void*>(to),
                                from->reflectType()->Write(dynamic_cast<void*>(from)), rc);
        Report(w, "Instantiate " + original->name(), rc);
    }
    if (active) root->SetActive(true);
    return root;
}

GameObject* Instantiate(GameObject* original, Transform* parent) {
    return Clone(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return Clone(original, parent, &position, &rotation);
}

namespace Resources {

GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                        Transform* parent) {
    GameObject* proto = Assets::Current().LoadTemplate(templateName);
    return proto ? engine::Instantiate(proto, position, rotation, parent) : nullptr;
}

void UnloadAsset(std::string_view name) {
    Assets::Current().UnloadAsset(name);
}

// name is taken by value because a coroutine keeps its own copy of its parameters across co_await,
// where a string_view could dangle. The world is passed in so that the load does not depend on
// which world is current when the task resumes.
static Task LoadLater(World* w, std::string name, AsyncOperationPtr op) {
    // Puts the load off to a later frame, so the caller of LoadAsync has the operation in hand
    // before it completes. The load itself then runs in one go.
    co_await NextFrame();
    void* asset = Assets::Of(*w).LoadAssetAsDeclared(name);
    op->Complete(nullptr, asset, asset ? std::string() : "asset " + name + " could not be loaded");
}

AsyncOperationPtr LoadAsync(std::string_view name) {
    auto op = std::make_shared<AsyncOperation>();
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("Resources::LoadAsync");
    w->tasks().Start(LoadLater(w, std::string(name), op));
    return op;
}

}  // namespace Resources

}  // namespace orva::engine
