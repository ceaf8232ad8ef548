// vg_ObjectPooling.h -- named ring buffers of ready objects (bullets, decals, blood), filled when the
// scene starts; an object handed out is re-placed instead of created.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Quaternion.h"

namespace orva::game {

struct PreRegister {
    std::string Name;
    engine::Handle<engine::GameObject> Template;
    int Lenght = 0;  // the count (spelled so)
};

struct PoolObject {
    std::string Name;
    engine::Handle<engine::GameObject> Template;
    std::vector<engine::Handle<engine::GameObject>> PoolList;
    int CurrentPool = 0;  // next index to hand out
};

class vg_ObjectPooling : public engine::Component {
  public:
    // ---- designer settings ----
    std::vector<PreRegister> RegistreOnStart;
    // ---- scene lifetime ----
    std::vector<PoolObject> PoolObjectList;

    // The scene's pool, found on first use and cached (nullptr when the scene has none).
    static vg_ObjectPooling* Instance();

    // Creates count inactive copies of the template under the pool; a missing template is logged.
    void RegisterObject(const std::string& name, engine::GameObject* templateObject, int count);
    // The next object of the named pool, placed and activated; none (logged) for an unknown name.
    // The pool never grows: when every object is out, the oldest one is taken back.
    engine::GameObject* Instantiate(std::string_view objectName, engine::Vector3 position,
                                    engine::Quaternion rotation);

    void Awake() override;

    static void Bind();

  private:
    engine::GameObject* MakeCopy(PoolObject& pool);
};

}  // namespace orva::game
