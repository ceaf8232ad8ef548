// vg_GameComponent.h -- base of gameplay components: registered with the scene's update dispatcher
// while enabled, ticked through four overridable operations instead of the engine's own calls.
//
// Only the ticks a class overrides are dispatched to it; overrides must be public so that the
// override test (done once per class, at compile time) can name them:
//   class vg_Foo : public vg_GameComponent {
//     public:
//       void OnUpdate() override;
//       void OnEnable() override { vg_GameComponent::OnEnable(); ... }  // keep the registration
//   };
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/reflect/TypeOf.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::game {

class vg_UpdateManager;

// Which of the four ticks a class overrides.
enum GameTickBits : uint8_t {
    GameTickUpdate = 1,
    GameTickFixedUpdate = 2,
    GameTickLateUpdate = 4,
    GameTickSlowUpdate = 8
};
// Where those bits live in reflect::TypeInfo::userFlags (the engine uses the low bits).
inline constexpr uint32_t kGameTickShift = 16;

class vg_GameComponent : public vg_NetworkHelper {
  public:
    static void Bind();
    // The component is currently in the dispatcher's arrays (lifetime: while enabled).
    bool isRegister = false;

    // Ticks, in slot order; each does nothing here.
    virtual void OnUpdate() {}
    virtual void OnFixedUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnSlowUpdate() {}

    // Ticks this object's concrete class overrides (GameTickBits).
    uint8_t OverriddenTicks() const;

    // Registration: on creation and enable, unregistration on disable and destroy. Subclasses that
    // override these call the base version.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    ~vg_GameComponent() override;

  protected:
    vg_GameComponent() = default;

    void Register();
    void Unregister();
    // Keeps the dispatcher's list of what it may call exact; final, so no subclass can skip it.
    void OnEnabledOrDyingChanged() final;

  private:
    // The dispatcher it registered with (not necessarily the current one after a scene change).
    engine::Handle<vg_UpdateManager> manager_;
};

// &T::OnUpdate names vg_GameComponent::OnUpdate unless T, or a class between, overrides it.
template <class T>
constexpr uint8_t GameTickMaskOf() {
    static_assert(std::is_base_of_v<vg_GameComponent, T>);
    using Tick = void (vg_GameComponent::*)();
    uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnUpdate), Tick>) m |= GameTickUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnFixedUpdate), Tick>) m |= GameTickFixedUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnLateUpdate), Tick>) m |= GameTickLateUpdate;
    if constexpr (!std::is_same_v<decltype(&T::OnSlowUpdate), Tick>) m |= GameTickSlowUpdate;
    return m;
}

}  // namespace orva::game

namespace orva::reflect {
// Every game component class's type description carries its overridden ticks, whether or not the class
// is registered by name, so the dispatcher knows them for any component the engine creates.
template <class T>
struct TypeTraits<T, std::enable_if_t<std::is_base_of_v<game::vg_GameComponent, T>>> {
    static void Init(TypeInfo& t) {
        TypeTraits<T, int>::Init(t);  // the plain record description (primary template)
        t.userFlags |= static_cast<uint32_t>(game::GameTickMaskOf<T>()) << game::kGameTickShift;
    }
};
}  // namespace orva::reflect
