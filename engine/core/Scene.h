// Scene.h -- a loaded scene of a world: name, build index and the objects that belong to it.
#pragma once

#include <string>
#include <vector>

namespace orva::engine {

class GameObject;
class World;

class Scene {
  public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }  // -1 when not in the build list
    int handle() const { return handle_; }          // unique in its world
    bool isLoaded() const { return loaded_; }
    // Hidden scenes (template prototypes) are skipped by every look-up and by scene lists.
    bool hidden() const { return hidden_; }
    World& world() const { return *world_; }
    // Objects without a parent that belong to this scene, in creation order.
    std::vector<GameObject*> GetRootGameObjects() const;

  private:
    friend class World;
    World* world_ = nullptr;
    std::string name_;
    int buildIndex_ = -1;
    int handle_ = 0;
    bool loaded_ = true;
    bool hidden_ = false;
};

}  // namespace orva::engine
