// SceneManager.h -- loading scenes of the build list by name or index, in the current world.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/assets/Assets.h"

namespace orva::engine {

enum class LoadSceneMode { Single, Additive };

class SceneManager {
  public:
    // Loads at the start of the next frame (code after the call still sees the old scene). Single
    // mode unloads every loaded scene first; objects marked DontDestroyOnLoad survive.
    static void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads on a later frame than the call; the operation tells when it is done.
    static AsyncOperationPtr LoadSceneAsync(std::string_view name,
                                            LoadSceneMode mode = LoadSceneMode::Single);
    static AsyncOperationPtr LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads at once (start-up, tools, tests); nullptr (logged) when the scene cannot be read, in which
    // case nothing is unloaded.
    static Scene* LoadSceneNow(World& world, std::string_view name,
                               LoadSceneMode mode = LoadSceneMode::Single);

    static Scene* GetActiveScene();
    static int sceneCountInBuildSettings();
    static std::string SceneNameOfBuildIndex(int buildIndex);  // empty when out of range

    // Called after every load, in the world that loaded.
    using LoadedFn = std::function<void(Scene*, LoadSceneMode)>;
    static int AddSceneLoadedListener(LoadedFn fn);
    static void RemoveSceneLoadedListener(int id);
};

}  // namespace orva::engine
