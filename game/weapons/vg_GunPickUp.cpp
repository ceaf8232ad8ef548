/*
 * Turns a touch by the local player into a single request for the weapon. OnTriggerEnter decides
 * whether the contact counts, then records it in Into and in the manager's LastTrigger; OnUpdate
 * waits for the E key while those hold and calls Pickup. In Raycast mode the key also needs
 * isFocus. The prompt and the camera ray switched on along the way are switched off again by
 * OnTriggerExit, or by OnDestroy if the object goes first.
 */
#include "game/weapons/vg_GunPickUp.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_GameManager.h"
#include "game/weapons/vg_CameraRay.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_PickGunManager.h"
#include "net/client/NetworkView.h"

namespace orva::game {

void vg_GunPickUp::Awake() {
    vg_GameComponent::Awake();
    // The cast keeps this within 0..255. It is drawn at random and not allotted, so two pick-ups
    // can hold the same number; the camera ray gets the same value on activation and on release.
    uniqueLocal = static_cast<uint8_t>(world().random().Range(0, 256));
    Origin = transform()->position();
}

void vg_GunPickUp::Start() {
    // Without a connection neither the self-destruct timer nor the collide delay starts, and
    // PickupOnCollide keeps its designer value.
    if (!isConnected()) return;
    PUM = vg_PickGunManager::Instance();
    if (AutoDestroy) world().Destroy(gameObject(), DestroyIn);
    StartTask(AllowCollide());
}

// A dropped weapon is not offered for its first 2 s, so the thrower does not take it straight back.
engine::Task vg_GunPickUp::AllowCollide() {
    // OnTriggerEnter reads this flag at the moment of contact, so entering during the wait makes
    // no offer.
    PickupOnCollide = false;
    co_await engine::WaitForSeconds(2);
    PickupOnCollide = true;
}

void vg_GunPickUp::OnTriggerEnter(engine::Collider* other) {
    vg_GameManager* gm = vg_GameManager::Instance();
    if (gm && gm->GameMatchState == MatchState::Waiting) return;
    if (!other || !other->CompareTag("Player") || !PickupOnCollide) return;
    // The view is looked up on the root, since the collider may sit on a child. The isMine test
    // keeps remote players' copies from raising a prompt here.
    net::NetworkView* view = GetNetworkView(other->transform()->root()->gameObject());
    if (!view || !view->isMine()) return;
    Into = true;
    if (!PUM) PUM = vg_PickGunManager::Instance();
    // The latest pick-up entered wins: when several overlap, OnUpdate answers the key only for
    // this one.
    if (PUM) PUM->LastTrigger = this;
    localPlayerIn = view;
    // Worked out afresh on each entry, because the slots may have changed since. Only a knife can
    // set it; the GunID range test must come before GetWeapon.
    Equiped = false;
    vg_GameData* data = vg_GameData::Instance();
    if (data && GunID >= 0 && GunID < static_cast<int>(data->AllWeapons.size()) &&
        data->GetWeapon(GunID).Type == GunType::Knife)
        if (auto* guns = view->gameObject()->GetComponentInChildren<vg_GunManager>(true))
            for (int slot = 0; slot < 4; ++slot) Equiped = Equiped || guns->GetEquippedGunID(slot) == GunID;
    // Trigger mode shows the prompt at once. Raycast mode only switches the ray on, and the prompt
    // waits for FocusThis(true).
    if (m_DetectMode == DetectMode::Trigger) {
        SetPrompt(true);
    } else if (vg_CameraRay* ray = vg_CameraRay::Local()) {
        ray->SetActiver(true, uniqueLocal);
    }
}

void vg_GunPickUp::OnTriggerExit(engine::Collider* other) {
    if (!other || !other->CompareTag("Player") || !Into) return;
    Into = false;
    SetPrompt(false);
    if (m_DetectMode == DetectMode::Raycast)
        if (vg_CameraRay* ray = vg_CameraRay::Local()) ray->SetActiver(false, uniqueLocal);
    localPlayerIn = nullptr;
}

void vg_GunPickUp::OnDestroy() {
    // Destroyed with the player still inside, for example when DestroyIn runs out: the prompt and
    // ray are released here and do not depend on an exit event.
    if (Into) {
        SetPrompt(false);
        if (m_DetectMode == DetectMode::Raycast)
            if (vg_CameraRay* ray = vg_CameraRay::Local()) ray->SetActiver(false, uniqueLocal);
    }
    vg_GameComponent::OnDestroy();
}

void vg_GunPickUp::OnUpdate() {
    if (!Into || !engine::Input::Of(world()).GetKeyDown(engine::KeyCode::E)) return;
    if (m_DetectMode == DetectMode::Raycast && !isFocus) return;
    // Equiped is tested first, and OnTriggerEnter sets it only after checking GunID's range, so
    // GetWeapon is not reached with a bad index.
    if (Equiped && vg_GameData::Instance() &&
        vg_GameData::Instance()->GetWeapon(GunID).Type == GunType::Knife)
        return;
    if (!PUM || PUM->LastTrigger.get() != this) return;
    Pickup();
}

void vg_GunPickUp::Pickup() {
    if (SentPickup) return;
    if (!PUM) PUM = vg_PickGunManager::Instance();
    if (!PUM) return;
    // Latched only once a manager is found, so a press without one can be tried again. After that,
    // further presses send nothing.
    SentPickup = true;
    PUM->SendPickUp(gameObject()->name(), GunID, Info.Clips, Info.Bullets);
    SetPrompt(false);
}

void vg_GunPickUp::FocusThis(bool focus) {
    isFocus = focus;
    SetPrompt(focus);
}

// The prompt text the HUD shows: the weapon's name, upper-cased.
void vg_GunPickUp::SetPrompt(bool show) {
    vg_GameData* data = vg_GameData::Instance();
    // Hiding, missing game data and an unknown GunID all end in an empty Prompt, which means
    // hidden.
    if (!show || !data || GunID < 0 || GunID >= static_cast<int>(data->AllWeapons.size())) {
        Prompt.clear();
        return;
    }
    std::string name = data->GetWeapon(GunID).Name;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Prompt = Format(Equiped ? vg_GameTexts::PickUpWeaponEquipped : vg_GameTexts::PickUpWeapon, name);
}

void vg_GunPickUp::Bind() {
    auto mode = reflect::Register<DetectMode>("DetectMode");
    // These numbers repeat the DetectMode enumerators and must change together with them.
    mode.info().enumValues = {{"Raycast", 0}, {"Trigger", 1}};
    reflect::Register<m_Info>("m_Info").field("Clips", &m_Info::Clips).field("Bullets", &m_Info::Bullets);
    using G = vg_GunPickUp;
    reflect::Register<G>("vg_GunPickUp")
        .base<vg_GameComponent>()
        .field("GunID", &G::GunID)
        .field("m_DetectMode", &G::m_DetectMode)
        .field("PickupOnCollide", &G::PickupOnCollide)
        .field("AutoDestroy", &G::AutoDestroy)
        .field("DestroyIn", &G::DestroyIn)
        .field("Info", &G::Info)
        .method("Pickup", &G::Pickup)
        .method("FocusThis", &G::FocusThis);
}

}  // namespace orva::game
