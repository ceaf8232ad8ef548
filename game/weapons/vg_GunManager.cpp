#include "game/weapons/vg_GunManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/match/vg_RoomMenu.h"
#include "game/weapons/vg_Gun.h"
#include "net/client/NetworkView.h"

namespace orva::game {

void vg_GunManager::Awake() {
    vg_GameComponent::Awake();
    if (AllGuns.empty())
        for (vg_Gun* g : gameObject()->GetComponentsInChildren<vg_Gun>(true)) AllGuns.push_back(g);
}

const PlayerClassLoadOut& vg_GunManager::LoadOut() const {
    switch (vg_RoomMenu::playerClass()) {
        case PlayerClass::Recon:
            return m_ReconClass;
        case PlayerClass::Support:
            return m_SupportClass;
        case PlayerClass::Engineer:
            return m_EngineerClass;
        default:
            return m_AssaultClass;
    }
}

vg_Gun* vg_GunManager::GunOf(int gunID) const {
    for (auto& g : AllGuns)
        if (g && g->GunID == gunID) return g.get();
    return nullptr;
}

// Slots from the class loadout; the primary is drawn, every other weapon holstered.
void vg_GunManager::Start() {
    // A remote copy shows third-person weapons only; its first-person ones never wake.
    auto* view = transform()->root()->gameObject()->GetComponent<net::NetworkView>();
    if (view && !view->isMine()) return;
    const PlayerClassLoadOut& l = LoadOut();
    PlayerEquip = {GunOf(l.primary), GunOf(l.secondary), GunOf(l.Special), GunOf(l.Knife)};
    for (auto& g : AllGuns)
        if (g) g->gameObject()->SetActive(false);
    SwitchTo(0);
}

vg_Gun* vg_GunManager::GetCurrentWeapon() const {
    if (CurrentGun) return CurrentGun.get();
    return m_Current >= 0 && static_cast<size_t>(m_Current) < PlayerEquip.size()
               ? PlayerEquip[m_Current].get()
               : nullptr;
}

int vg_GunManager::GetCurrentGunID() const {
    vg_Gun* g = GetCurrentWeapon();
    return g ? g->GunID : -1;
}

int vg_GunManager::SwitchTo(int slot) {
    if (PlayerEquip.empty()) return m_Current;
    int n = static_cast<int>(PlayerEquip.size());
    slot = ((slot % n) + n) % n;
    if (vg_Gun* old = GetCurrentWeapon(); old && old->gameObject()->activeSelf()) {
        old->DisableWeapon(false);
        old->gameObject()->SetActive(false);
    }
    m_Current = slot;
    CurrentGun = PlayerEquip[slot];
    if (CurrentGun) {
        CurrentGun->gameObject()->SetActive(true);
        vg_EventHandler::ChangeWeaponEvent(CurrentGun->GunID);
    }
    return m_Current;
}

// Empty slots are skipped.
int vg_GunManager::SwitchNext() {
    int n = static_cast<int>(PlayerEquip.size());
    for (int k = 1; k <= n; ++k)
        if (PlayerEquip[(m_Current + k) % n]) return SwitchTo(m_Current + k);
    return m_Current;
}

int vg_GunManager::SwitchPrevious() {
    int n = static_cast<int>(PlayerEquip.size());
    for (int k = 1; k <= n; ++k)
        if (PlayerEquip[((m_Current - k) % n + n) % n]) return SwitchTo(m_Current - k);
    return m_Current;
}

int vg_GunManager::GetEquippedGunID(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= PlayerEquip.size() || !PlayerEquip[slot]) return -1;
    return PlayerEquip[slot]->GunID;
}

void vg_GunManager::ChangeToInstant(int AllWeaponsIndex) {
    if (AllWeaponsIndex < 0 || static_cast<size_t>(AllWeaponsIndex) >= AllGuns.size()) return;
    if (PlayerEquip.empty()) PlayerEquip.resize(4);
    if (vg_Gun* old = GetCurrentWeapon(); old && old->gameObject()->activeSelf()) {
        old->DisableWeapon(false);
        old->gameObject()->SetActive(false);
    }
    PlayerEquip[m_Current] = AllGuns[AllWeaponsIndex];
    CurrentGun = nullptr;
    SwitchTo(m_Current);
}

void vg_GunManager::HeadAnimation(int state, float) {
    HeadState = state;
}

void vg_GunManager::PlaySound(int id) {
    if (id != 0 || SwitchFireAudioClip.empty()) return;
    auto* source = gameObject()->GetComponent<engine::AudioSource>();
    if (source && engine::Audio::Of(world()).FindClip(SwitchFireAudioClip))
        source->PlayOneShot(SwitchFireAudioClip);
}

void vg_GunManager::Bind() {
    reflect::Register<PlayerClassLoadOut>("PlayerClassLoadOut")
        .field("primary", &PlayerClassLoadOut::primary)
        .field("secondary", &PlayerClassLoadOut::secondary)
        .field("Knife", &PlayerClassLoadOut::Knife)
        .field("Special", &PlayerClassLoadOut::Special);
    using M = vg_GunManager;
    reflect::Register<M>("vg_GunManager")
        .base<vg_GameComponent>()
        .field("AllGuns", &M::AllGuns)
        .field("m_AssaultClass", &M::m_AssaultClass)
        .field("m_EngineerClass", &M::m_EngineerClass)
        .field("m_ReconClass", &M::m_ReconClass)
        .field("m_SupportClass", &M::m_SupportClass)
        .field("SwitchFireAudioClip", &M::SwitchFireAudioClip)
        .method("SwitchNext", &M::SwitchNext)
        .method("SwitchPrevious", &M::SwitchPrevious)
        .method("GetEquippedGunID", &M::GetEquippedGunID)
        .method("GetCurrentGunID", &M::GetCurrentGunID)
        .method("ChangeToInstant", &M::ChangeToInstant);
}

}  // namespace orva::game
