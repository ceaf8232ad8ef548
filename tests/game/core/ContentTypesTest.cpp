// Every scene, template and data asset shipped in content/ names only types the start-up list
// registers: a class missing from its folder's list shows up here, not as a blank object in a match.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::game::testing {
namespace {

namespace fs = std::filesystem;

// What the loaders log when a file names a type or field nobody registered.
const char* const kUnknownTypeSigns[] = {"unknown component type",   "component not created",
                                         "unknown or abstract type", "not registered",
                                         "unknown transform type",   "unknown field"};

std::vector<std::string> NamesIn(const char* folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(fs::path(ORVA_SOURCE_DIR) / "content" / folder))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Loads one file in a world of its own and returns the messages that name an unknown type.
template <class Load>
std::vector<std::string> UnknownTypesWhenLoading(Load load) {
    engine::World w(engine::WorldOptions{"content", 1, 0.02f, false});
    auto log = std::make_shared<engine::CaptureSink>();
    w.log().AddSink(log);
    engine::World::Scope scope(w);
    engine::Assets::Of(w).SetContentRoot(fs::path(ORVA_SOURCE_DIR) / "content");
    load(w);
    std::vector<std::string> found;
    for (auto& e : log->entries())
        for (const char* sign : kUnknownTypeSigns)
            if (e.message.find(sign) != std::string::npos) found.push_back(e.message);
    return found;
}

TEST(ShippedContent, EveryFileNamesOnlyRegisteredTypes) {
    struct Kind {
        const char* folder;
        void (*load)(engine::World&, const std::string&);
    };
    const Kind kinds[] = {
        {"scenes", [](engine::World& w, const std::string& n) { engine::SceneManager::LoadSceneNow(w, n); }},
        {"templates",
         [](engine::World&, const std::string& n) { engine::Resources::Load<engine::GameObject>(n); }},
        {"data",
         [](engine::World& w, const std::string& n) { engine::Assets::Of(w).LoadAssetAsDeclared(n); }},
    };
    size_t files = 0;
    for (const Kind& k : kinds) {
        for (const std::string& name : NamesIn(k.folder)) {
            ++files;
            auto unknown = UnknownTypesWhenLoading([&](engine::World& w) { k.load(w, name); });
            EXPECT_TRUE(unknown.empty()) << k.folder << "/" << name << ": " << unknown.front();
        }
    }
    EXPECT_GT(files, 10u);  // the folders were found
}

// The list itself: each registered component type can be created by name, so a scene naming it
// gets a real component.
TEST(ShippedContent, EveryRegisteredComponentTypeCanBeCreatedByName) {
    engine::World w(engine::WorldOptions{"types", 1, 0.02f, false});
    engine::World::Scope scope(w);
    const reflect::TypeInfo& component = reflect::TypeOf<engine::Component>();
    size_t components = 0;
    for (const reflect::TypeInfo* t : reflect::TypeRegistry::Instance().All()) {
        if (!t->IsA(component) || !t->create || t == &component) continue;
        if (t->IsA(reflect::TypeOf<engine::Transform>())) continue;  // an object has exactly one
        engine::GameObject* go = w.CreateGameObject("probe");
        go->SetActive(false);  // created, not woken: this checks the list, not each component's Awake
        EXPECT_NE(go->AddComponent(*t), nullptr) << t->name;
        ++components;
    }
    EXPECT_GT(components, 50u);
}

}  // namespace
}  // namespace orva::game::testing
