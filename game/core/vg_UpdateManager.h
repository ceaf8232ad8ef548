// vg_UpdateManager.h -- the scene's update dispatcher: forwards the engine's per-frame, per-physics-step
// and end-of-frame calls, and a slower tick, to every registered game component; it also dispatches
// the networking client's incoming messages once per frame, before the ticks.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_UpdateManager : public engine::Component {
  public:
    static void Bind();
    using Array = std::vector<engine::Handle<vg_GameComponent>>;

    // Designer setting: minimum interval between two slow ticks, in seconds of game time.
    float SlowUpdateTime = 0.5f;

    // Exact-size arrays (size == count, always), replaced by a new array on every change.
    // Registration order is dispatch order.
    int regularUpdateArrayCount = 0;
    int fixedUpdateArrayCount = 0;
    int lateUpdateArrayCount = 0;
    int slowUpdateArrayCount = 0;
    Array regularArray;
    Array fixedArray;
    Array lateArray;
    Array slowArray;

    // Set on the manager's first frame; nothing is dispatched before.
    bool Initializate = false;
    float lastSlowCall = 0;
    int size = 0;  // scratch: length of the array being extended

    // The cached manager of the current world; looked up in the loaded scenes when none is cached.
    static vg_UpdateManager* instance();

    // Registration through the current manager; nothing happens when there is none.
    static void AddItem(vg_GameComponent* behaviour);
    static void RemoveSpecificItem(vg_GameComponent* behaviour);

    // Appends the component to the array of each tick its class overrides (none: stored nowhere).
    void AddItemToArray(vg_GameComponent* behaviour);
    void RemoveSpecificItemFromArray(vg_GameComponent* behaviour);
    // Unregisters, then destroys the component's whole object.
    void RemoveSpecificItemAndDestroyIt(vg_GameComponent* behaviour);

    // New array: the old elements in order and itemToAdd last.
    Array ExtendAndAddItemToArray(const Array& original, vg_GameComponent* itemToAdd);
    // By identity; a destroyed component equals none.
    static bool CheckIfArrayContainsItem(const Array& array, const vg_GameComponent* item);
    // New array: every element that is not itemToRemove, in order.
    static Array ShrinkAndRemoveItemToArray(const Array& original, const vg_GameComponent* itemToRemove);

    // Engine calls.
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    // What the walks read: the arrays' components as raw pointers at the same indices, rebuilt whenever
    // an array is replaced. An entry the walk must skip is null (destroyed, or disabled for the regular
    // and slow walks), refreshed when the component's state changes, so a walk reads no component
    // before calling it. A component leaves them when it unregisters, and at the latest when it is freed
    // (vg_GameComponent's destructor), so they never dangle.
    std::vector<vg_GameComponent*> regularSlots_, fixedSlots_, lateSlots_, slowSlots_;
    void RebuildSlots();
    friend class vg_GameComponent;
    // The component was enabled, disabled or began its destruction while listed.
    void RefreshSlotsOf(const vg_GameComponent* c);
    // A component freed while still listed: its slots become empty; the arrays keep their destroyed
    // element as before.
    void ForgetSlots(const vg_GameComponent* c);
};

}  // namespace orva::game
