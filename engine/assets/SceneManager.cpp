/*
 * Turns scene load calls into queued requests and carries them out at the start of a later frame.
 * LoadScene and LoadSceneAsync resolve the world and name, then Enqueue stores the request in that
 * world's SceneLoading state and, on first use, installs RunQueue as a frame system. RunQueue
 * passes due requests to LoadSceneNow, which reads the file, swaps scenes, builds the objects and
 * calls the listeners. LoadSceneNow can also be called directly, skipping the queue.
 */
#include "engine/assets/SceneManager.h"

#include <map>

#include "engine/assets/AsyncOperation.h"
#include "engine/assets/Json.h"

namespace orva::engine {

namespace {

// op is null for LoadScene, whose caller gets no completion. The request is due once frameCount
// reaches notBeforeFrame: a call in frame 10 with framesLater 1 runs in frame 11.
struct Request {
    std::string name;
    LoadSceneMode mode;
    AsyncOperationPtr op;
    int64_t notBeforeFrame;
};

// World-local loading state: queued requests and listeners.
struct SceneLoading {
    std::vector<Request> queue;
    std::map<int, SceneManager::LoadedFn> listeners;
    int nextListener = 1;
    bool hooked = false;
};

World& CurrentWorld(const char* what) {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld(what);
    return *w;
}

void RunQueue(World& w) {
    auto& state = w.Static<SceneLoading>();
    int64_t frame = w.time().frameCount();
    std::vector<Request> due;
    std::vector<Request> later;
    // Due requests leave the shared queue before any load runs, because listeners called by a load
    // may enqueue again and change state.queue. Both lists keep the order of the calls.
    for (auto& r : state.queue) (r.notBeforeFrame <= frame ? due : later).push_back(std::move(r));
    state.queue = std::move(later);
    for (auto& r : due) {
        Scene* s = SceneManager::LoadSceneNow(w, r.name, r.mode);
        if (r.op) r.op->Complete(s, nullptr, s ? std::string() : "scene " + r.name + " could not be loaded");
    }
}

void Enqueue(World& w, std::string name, LoadSceneMode mode, AsyncOperationPtr op, int framesLater) {
    auto& state = w.Static<SceneLoading>();
    // The flag lives in the world's own state, so each world gets the system once, however many
    // loads it queues.
    if (!state.hooked) {
        state.hooked = true;
        // First thing in a frame, before input and the fixed steps.
        w.AddSystem(
            Phase::FrameStart, [](World& world) { RunQueue(world); }, -1000000);
    }
    state.queue.push_back({std::move(name), mode, std::move(op), w.time().frameCount() + framesLater});
}

// An empty string stands for an index outside the build list; the index overloads test for it
// before queuing.
std::string NameOf(World& w, int buildIndex) {
    auto& list = Assets::Of(w).buildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) return {};
    return list[buildIndex];
}

}  // namespace

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    Enqueue(CurrentWorld("SceneManager::LoadScene"), std::string(name), mode, nullptr, 1);
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    World& w = CurrentWorld("SceneManager::LoadScene");
    std::string name = NameOf(w, buildIndex);
    if (name.empty()) {
        w.log().Error("LoadScene: no scene at build index " + std::to_string(buildIndex));
        return;
    }
    Enqueue(w, name, mode, nullptr, 1);
}

AsyncOperationPtr SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto op = std::make_shared<AsyncOperation>();
    Enqueue(CurrentWorld("SceneManager::LoadSceneAsync"), std::string(name), mode, op, 1);
    return op;
}

AsyncOperationPtr SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    World& w = CurrentWorld("SceneManager::LoadSceneAsync");
    std::string name = NameOf(w, buildIndex);
    if (name.empty()) {
        auto op = std::make_shared<AsyncOperation>();
        w.log().Error("LoadSceneAsync: no scene at build index " + std::to_string(buildIndex));
        // The caller gets an operation that has already completed with an error, not a null
        // pointer.
        op->Complete(nullptr, nullptr, "no scene at build index " + std::to_string(buildIndex));
        return op;
    }
    return LoadSceneAsync(name, mode);
}

Scene* SceneManager::LoadSceneNow(World& w, std::string_view name, LoadSceneMode mode) {
    // Makes w the current world until return, so listeners that call SceneManager functions reach
    // the world being loaded.
    World::Scope scope(w);
    Assets& assets = Assets::Of(w);
    if (!IsSafeAssetName(name)) {
        w.log().Error("scene name refused: " + std::string(name));
        return nullptr;
    }
    net::Value description;
    std::string error;
    auto path = assets.ScenePath(name);
    if (!ReadJsonFile(path, description, error)) {
        w.log().Error("scene " + std::string(name) + ": " + error);
        return nullptr;
    }
    // The last check before anything changes: the name, file and "objects" tests all come before
    // the unloading, so a refused scene leaves the loaded ones in place.
    if (!description["objects"].is<net::ValueArray>()) {
        w.log().Error("scene " + std::string(name) + ": \"objects\" must be an array");
        return nullptr;
    }
    if (mode == LoadSceneMode::Single) {
        for (Scene* s : w.loadedScenes()) w.UnloadScene(s);
    }
    Scene* scene = w.CreateScene(std::string(name), assets.BuildIndexOf(name));
    // An additive load takes over as active scene only when there is none. This is set before
    // Build, so code run during building already sees it.
    if (mode == LoadSceneMode::Single || !w.activeScene()) w.SetActiveScene(scene);
    assets.Build(description, scene, path.string());
    w.log().Info("scene loaded: " + std::string(name));
    // Works on a copy, so a listener may add or remove listeners while being called. One added now
    // is first called on the next load; one removed now may still be called this time.
    auto listeners = w.Static<SceneLoading>().listeners;
    for (auto& [id, fn] : listeners) fn(scene, mode);
    return scene;
}

Scene* SceneManager::GetActiveScene() {
    return CurrentWorld("SceneManager::GetActiveScene").activeScene();
}

int SceneManager::sceneCountInBuildSettings() {
    return static_cast<int>(Assets::Current().buildList().size());
}

std::string SceneManager::SceneNameOfBuildIndex(int buildIndex) {
    return NameOf(CurrentWorld("SceneManager::SceneNameOfBuildIndex"), buildIndex);
}

int SceneManager::AddSceneLoadedListener(LoadedFn fn) {
    auto& state = CurrentWorld("SceneManager::AddSceneLoadedListener").Static<SceneLoading>();
    // Ids count up from 1 and are not reused, so removing a stale id cannot hit a newer listener.
    // The map's ordering by id also makes listeners run in the order they were added.
    int id = state.nextListener++;
    state.listeners[id] = std::move(fn);
    return id;
}

void SceneManager::RemoveSceneLoadedListener(int id) {
    CurrentWorld("SceneManager::RemoveSceneLoadedListener").Static<SceneLoading>().listeners.erase(id);
}

}  // namespace orva::engine
