/*
 * Drives the weapon buttons and the preview icon through a gun manager it knows only by method
 * names. The local player's spawn event leads to OnLocalSpawn, which finds the manager and
 * schedules TakeFirst. ChangeWeapon and TakeFirst both get a gun ID through CallGun and hand it to
 * ShowGun, which swaps the sprite.
 */
#include "game/controls/vg_WeaponMobileSwitcher.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_GameManager.h"

namespace orva::game {

namespace {
// Seconds between the spawn and showing the weapon in hand (the gun manager equips on its Start).
constexpr float kTakeFirstDelay = 1.0f;

// Returns the first component whose reflected type has SwitchNext, or nullptr for a null player or
// no match. The self pointer only satisfies FindMethod's signature and is dropped.
engine::Component* FindGunManager(engine::GameObject* player) {
    if (!player) return nullptr;
    for (engine::Component* c : player->GetComponentsInChildren<engine::Component>(true)) {
        void* self = nullptr;
        if (c->reflectType() && c->FindMethod("SwitchNext", &self)) return c;
    }
    return nullptr;
}
}  // namespace

void vg_WeaponMobileSwitcher::Awake() {
    Manager = vg_GameManager::Instance();
    Data = vg_GameData::Instance();
}

void vg_WeaponMobileSwitcher::OnEnable() {
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] { OnLocalSpawn(); });
    // The controls canvas is shown by the spawn itself, after this event was already sent.
    if (!GunManager && Manager && Manager->OurPlayer) OnLocalSpawn();
}

void vg_WeaponMobileSwitcher::OnDisable() {
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
}

void vg_WeaponMobileSwitcher::OnLocalSpawn() {
    if (!Manager) Manager = vg_GameManager::Instance();
    GunManager = FindGunManager(Manager ? Manager->OurPlayer.get() : nullptr);
    if (!GunManager) return;
    // Drops a call still pending from an earlier spawn, so a second spawn within the delay
    // restarts the wait.
    CancelInvoke("TakeFirst");
    Invoke("TakeFirst", kTakeFirstDelay);
}

void vg_WeaponMobileSwitcher::TakeFirst() {
    if (GunManager) ShowGun(CallGun("GetCurrentGunID"));
}

void vg_WeaponMobileSwitcher::ChangeWeapon(bool forwa) {
    if (!GunManager) return;
    // The switch returns a slot index, not a gun ID, hence the second call. If SwitchNext gives 2
    // and GetEquippedGunID(2) gives 7, the icon of weapon 7 is shown.
    int index = CallGun(forwa ? "SwitchNext" : "SwitchPrevious");
    if (index < 0) return;
    net::Value arg(index);
    ShowGun(CallGun("GetEquippedGunID", {&arg, 1}));
}

// Dereferences GunManager unchecked, so callers test it first. A failed call and a result that is
// not a number both end as -1.
int vg_WeaponMobileSwitcher::CallGun(std::string_view method, std::span<const net::Value> args) {
    net::Value result;
    std::string error;
    if (!GunManager->CallMethod(method, args, &result, &error)) {
        engine::Log::Error("Weapon switcher: " + error);
        return -1;
    }
    return result.isNumber() ? result.asInt(-1) : -1;
}

void vg_WeaponMobileSwitcher::ShowGun(int gunID) {
    if (gunID < 0 || !PreviewImage) return;
    if (!Data) Data = vg_GameData::Instance();
    // An empty weapon list ends here, before GetWeapon is asked for an entry.
    if (!Data || Data->AllWeapons.empty()) return;
    PreviewImage->sprite = Data->GetWeapon(gunID).GunIcon;
}

void vg_WeaponMobileSwitcher::Bind() {
    using W = vg_WeaponMobileSwitcher;
    reflect::Register<W>("vg_WeaponMobileSwitcher")
        .base<engine::Component>()
        .field("PreviewImage", &W::PreviewImage)
        .method("ChangeWeapon", &W::ChangeWeapon)
        .method("TakeFirst", &W::TakeFirst);
}

}  // namespace orva::game
