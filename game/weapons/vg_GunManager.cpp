/*
 * Keeps the local player's weapons in four slots and decides which weapon object is active. Start
 * fills the slots from the class loadout and sets started_, without which input and pick-ups are
 * ignored. Keys, wheel and pick-ups then change m_Current at once, while a task holsters the old
 * weapon, waits and activates the new one. CanSwich is off during these waits, quick actions and
 * blocking, and holds back the player's input. Quick knife and grenade remember the slot in
 * PreviousGun and give it back through a callback from the weapon.
 */
#include "game/weapons/vg_GunManager.h"

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_UIReferences.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_PickGunManager.h"
#include "game/weapons/vg_SyncWeapon.h"
#include "net/client/NetworkView.h"

namespace orva::game {

using engine::KeyCode;

void vg_GunManager::Awake() {
    vg_GameComponent::Awake();
    // A list that is already filled is kept; only an empty one is built from the child objects.
    if (AllGuns.empty())
        for (vg_Gun* g : gameObject()->GetComponentsInChildren<vg_Gun>(true)) AllGuns.push_back(g);
    // The slots exist from here on, empty or not, so code that indexes PlayerEquip with m_Current
    // relies on this having run.
    PlayerEquip.resize(4);
}

const PlayerClassLoadOut& vg_GunManager::LoadOut() const {
    switch (vg_RoomMenu::playerClass()) {
        case PlayerClass::Recon:
            return m_ReconClass;
        case PlayerClass::Support:
            return m_SupportClass;
        case PlayerClass::Engineer:
            return m_EngineerClass;
        // A class without a case of its own gets the assault loadout.
        default:
            return m_AssaultClass;
    }
}

// Returns the first weapon with this ID, or nullptr when the player object has none, which callers
// must test.
vg_Gun* vg_GunManager::GunOf(int gunID) const {
    for (auto& g : AllGuns)
        if (g && g->GunID == gunID) return g.get();
    return nullptr;
}

// Checks the range as well as the handle, so any slot number may be passed, including -1.
bool vg_GunManager::Filled(int slot) const {
    return slot >= 0 && static_cast<size_t>(slot) < PlayerEquip.size() && PlayerEquip[slot];
}

bool vg_GunManager::IsMine() const {
    auto* view = transform()->root()->gameObject()->GetComponent<net::NetworkView>();
    // A player object without a network view counts as the local one.
    return !view || view->isMine();
}

// Slots from the class loadout; the first slot is drawn, every other weapon holstered.
void vg_GunManager::Start() {
    // A remote copy shows third-person weapons only; its first-person ones never wake.
    if (!IsMine()) return;
    PUM = vg_PickGunManager::Instance();
    const PlayerClassLoadOut& l = LoadOut();
    // The order fixes the slot numbers: QuickGrenade relies on Special being slot 2 and QuickKnife
    // on the knife being slot 3.
    const int ids[4] = {l.primary, l.secondary, l.Special, l.Knife};
    for (int slot = 0; slot < 4; ++slot) {
        PlayerEquip[slot] = GunOf(ids[slot]);
        if (!PlayerEquip[slot])
            world().log().Error("Gun: " + std::to_string(ids[slot]) +
                                " has not been added on this player list.");
    }
    for (auto& g : PlayerEquip)
        if (g) g->Initialized();
    DeactivateAll();
    m_Current = 0;
    Activate(PlayerEquip[0].get());
    CanSwich = true;
    started_ = true;
    if (PlayerEquip[0]) vg_EventHandler::ChangeWeaponEvent(PlayerEquip[0]->GunID);
    vg_GameManager* gm = vg_GameManager::Instance();
    // Blocking comes last, because the activation and CanSwich above would otherwise undo it.
    if (gm && gm->GameMatchState == MatchState::Waiting) BlockAllWeapons();
}

void vg_GunManager::OnEnable() {
    vg_GameComponent::OnEnable();
    pickUpToken_ = vg_EventHandler::OnPickUpGun().Add([this](const vg_OnPickUpInfo& e) { PickUpGun(e); });
}

void vg_GunManager::OnDisable() {
    // The handler captured this object, so it must not stay registered once the component is
    // disabled.
    vg_EventHandler::OnPickUpGun().Remove(&pickUpToken_);
    vg_GameComponent::OnDisable();
}

void vg_GunManager::OnUpdate() {
    if (!started_) return;
    ReadKeys();
    // m_Current changes as soon as a switch starts, so during the wait CurrentGun already names
    // the coming weapon although its object is not active yet.
    CurrentGun = Filled(m_Current) ? PlayerEquip[m_Current] : engine::Handle<vg_Gun>();
}

void vg_GunManager::ReadKeys() {
    vg_GameData* data = vg_GameData::Instance();
    // Keys typed into the chat must not change weapons.
    if (!CanSwich || (data && data->isChating)) return;
    engine::Input& in = engine::Input::Of(world());
    const KeyCode slots[4] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4};
    for (int slot = 0; slot < 4; ++slot)
        if (in.GetKeyDown(slots[slot]) && slot != m_Current && Filled(slot)) {
            // The switch starts before m_Current is changed, because it needs the old slot as the
            // one to holster.
            StartSwitch(m_Current, PlayerEquip[slot].get(), slot);
            m_Current = slot;
            // One slot change per frame: the quick actions and the wheel are not read after it.
            return;
        }
    if (in.GetKeyDown(KeyCode::V)) QuickKnife();
    if (in.GetKeyDown(KeyCode::G)) QuickGrenade();
    float wheel = in.mouseScrollDelta().y;
    if (wheel > 0) SwitchNext();
    if (wheel < 0) SwitchPrevious();
}

// ---- switching ----

void vg_GunManager::DeactivateAll() {
    // Goes through AllGuns rather than the slots, since a weapon just replaced by a pick-up or
    // ChangeTo is in no slot but may still be active.
    for (auto& g : AllGuns)
        if (g && g->gameObject()->activeSelf()) g->gameObject()->SetActive(false);
}

// Passing nullptr activates nothing and clears CurrentGun. Other weapons are not touched, so
// callers deactivate the old one themselves.
void vg_GunManager::Activate(vg_Gun* g) {
    if (g) g->gameObject()->SetActive(true);
    CurrentGun = g;
}

void vg_GunManager::StartSwitch(int from, vg_Gun* next, int newSlot) {
    StartTask(SwitchTask(from, next, newSlot));
}

engine::Task vg_GunManager::SwitchTask(int from, engine::Handle<vg_Gun> next, int newSlot) {
    CanSwich = false;
    PlayHeadState("SwichtGun");
    // The old weapon is told to holster only while it is active. Its object stays on for SwichTime
    // and is turned off by DeactivateAll after the wait.
    if (Filled(from) && PlayerEquip[from]->gameObject()->activeSelf())
        PlayerEquip[from]->DisableWeapon(false);
    co_await engine::WaitForSeconds(SwichTime);
    DeactivateAll();
    Activate(next.get());
    CanSwich = true;
    // The slot is read after the wait, so the event carries the weapon that is in it by then.
    if (Filled(newSlot)) vg_EventHandler::ChangeWeaponEvent(PlayerEquip[newSlot]->GunID);
}

// An empty slot (a loadout naming a weapon the holder lacks) is skipped.
int vg_GunManager::SwitchNext() {
    int n = static_cast<int>(PlayerEquip.size());
    // Counting to n brings the search back to the current slot, so it ends even when no other slot
    // is filled. From slot 3 of 4 the first try is (3 + 1) % 4 = 0; if that is empty, slot 1
    // follows.
    for (int k = 1; k <= n; ++k) {
        int next = (m_Current + k) % n;
        if (!Filled(next)) continue;
        if (next == m_Current) return m_Current;
        StartSwitch(m_Current, PlayerEquip[next].get(), next);
        // Returns the new slot at once, although the weapon itself appears only after SwichTime.
        return m_Current = next;
    }
    return m_Current;
}

int vg_GunManager::SwitchPrevious() {
    int n = static_cast<int>(PlayerEquip.size());
    for (int k = 1; k <= n; ++k) {
        // In C++ the remainder of a negative number is not positive, hence the added n. From slot
        // 0 with k = 1, -1 % 4 is -1, plus 4 gives 3, the last slot.
        int previous = ((m_Current - k) % n + n) % n;
        if (!Filled(previous)) continue;
        if (previous == m_Current) return m_Current;
        StartSwitch(m_Current, PlayerEquip[previous].get(), previous);
        return m_Current = previous;
    }
    return m_Current;
}

int vg_GunManager::GetEquippedGunID(int slot) const {
    return Filled(slot) ? PlayerEquip[slot]->GunID : -1;
}

vg_Gun* vg_GunManager::GetCurrentWeapon() const {
    // CurrentGun goes first because Activate can set it to a weapon before the next update; the
    // slot is the fallback while it is empty.
    if (CurrentGun) return CurrentGun.get();
    return Filled(m_Current) ? PlayerEquip[m_Current].get() : nullptr;
}

int vg_GunManager::GetCurrentGunID() const {
    vg_Gun* g = GetCurrentWeapon();
    return g ? g->GunID : -1;
}

// The index is a position in AllGuns, neither a GunID nor a slot, and one out of range is ignored.
// The new weapon takes over the current slot.
void vg_GunManager::ChangeTo(int AllWeaponsIndex) {
    if (AllWeaponsIndex < 0 || static_cast<size_t>(AllWeaponsIndex) >= AllGuns.size()) return;
    // Started before the slot is overwritten, because SwitchTask finds the weapon to holster
    // through that slot.
    StartSwitch(m_Current, AllGuns[AllWeaponsIndex].get(), m_Current);
    PlayerEquip[m_Current] = AllGuns[AllWeaponsIndex];
}

// Like ChangeTo but without the wait: the old weapon is turned off and the new one turned on in
// the same call, and CanSwich is left as it was.
void vg_GunManager::ChangeToInstant(int AllWeaponsIndex) {
    if (AllWeaponsIndex < 0 || static_cast<size_t>(AllWeaponsIndex) >= AllGuns.size()) return;
    if (vg_Gun* old = GetCurrentWeapon(); old && old->gameObject()->activeSelf()) {
        old->DisableWeapon(false);
        old->gameObject()->SetActive(false);
    }
    PlayerEquip[m_Current] = AllGuns[AllWeaponsIndex];
    Activate(PlayerEquip[m_Current].get());
    vg_EventHandler::ChangeWeaponEvent(PlayerEquip[m_Current]->GunID);
}

void vg_GunManager::TakeWeapon(engine::GameObject* t_weapon) {
    if (t_weapon) t_weapon->SetActive(true);
    CanSwich = true;
}

// ---- quick actions ----

void vg_GunManager::QuickKnife() {
    // Does nothing when the knife is already in hand, its slot is empty or another quick action or
    // switch is running.
    if (!CanSwich || isFastFire || m_Current == 3 || !Filled(3)) return;
    isFastFire = true;
    PreviousGun = m_Current;
    if (Filled(m_Current)) PlayerEquip[m_Current]->gameObject()->SetActive(false);
    // m_Current must name the knife during the strike, because OnReturnWeapon turns off whatever
    // is in that slot. The weapon is activated before FastKnifeFire starts its tasks.
    m_Current = 3;
    Activate(PlayerEquip[3].get());
    CanSwich = false;
    PlayerEquip[3]->FastKnifeFire([this] { OnReturnWeapon(); });
}

void vg_GunManager::QuickGrenade() {
    if (!CanSwich || isFastFire || m_Current == 2 || !Filled(2)) return;
    vg_Gun* throwing = PlayerEquip[2].get();
    // Tested before any state changes: the weapon in hand should not be put away for a throw that
    // GrenadeFire would refuse.
    if (throwing->bulletsLeft < 1 || !throwing->FireRatePassed()) return;
    isFastFire = true;
    PreviousGun = m_Current;
    if (Filled(m_Current)) PlayerEquip[m_Current]->gameObject()->SetActive(false);
    m_Current = 2;
    Activate(throwing);
    CanSwich = false;
    throwing->FastGrenadeFire([this] { OnReturnWeapon(); });
}

// Ends a quick action. m_Current still names the knife or grenade here, so that one is turned off
// before the slot goes back to PreviousGun. If the earlier slot is empty, the player is left with
// no active weapon.
void vg_GunManager::OnReturnWeapon() {
    if (Filled(m_Current)) PlayerEquip[m_Current]->gameObject()->SetActive(false);
    if (PreviousGun >= 0) m_Current = PreviousGun;
    Activate(Filled(m_Current) ? PlayerEquip[m_Current].get() : nullptr);
    isFastFire = false;
    CanSwich = true;
}

// ---- blocking ----

void vg_GunManager::BlockAllWeapons() {
    // Only the objects are turned off; the slots and m_Current stay, so ReleaseWeapons can bring
    // the first weapon back.
    for (auto& g : PlayerEquip)
        if (g) g->gameObject()->SetActive(false);
    if (vg_UCrosshair* cross = vg_UCrosshair::Find()) {
        cross->Show(false);
        cross->Block = true;
    }
    CanSwich = false;
    if (auto* sync = GetComponent<vg_SyncWeapon>()) sync->SetBlockWeapon(true);
}

void vg_GunManager::ReleaseWeapons(bool takeFirst) {
    CanSwich = true;
    if (vg_UCrosshair* cross = vg_UCrosshair::Find()) {
        cross->Block = false;
        cross->Show(true);
    }
    // Without takeFirst, or with an empty first slot, switching is allowed again but no weapon is
    // drawn here.
    if (takeFirst && Filled(0)) {
        m_Current = 0;
        Activate(PlayerEquip[0].get());
    }
    if (auto* sync = GetComponent<vg_SyncWeapon>()) sync->SetBlockWeapon(false);
}

// ---- dropping and taking weapons ----

// {clips, bullets}: the reserve as whole magazines (pick-ups always carry magazines) and the magazine.
std::vector<int> vg_GunManager::DropRecord(const vg_Gun& g, bool) const {
    int clips = g.numberOfClips;
    // Whole magazines only: 150 loose rounds at 50 per clip give 3, and 120 give 2, with the other
    // 20 not recorded. The test for bulletsPerClip avoids a division by zero.
    if (g.AmmoType == AmmunitionType::Bullets && g.bulletsPerClip > 0) clips /= g.bulletsPerClip;
    return {clips, g.bulletsLeft};
}

// Places a pick-up of the current weapon at TrowPoint, or at the player without one. The slot and
// the active object are left as they are.
void vg_GunManager::ThrwoCurrent(bool AutoDestroy) {
    vg_Gun* g = Filled(m_Current) ? PlayerEquip[m_Current].get() : nullptr;
    if (!g) return;
    if (!PUM) PUM = vg_PickGunManager::Instance();
    if (!PUM) return;
    engine::Vector3 at = TrowPoint ? TrowPoint->position() : transform()->position();
    PUM->TrownGun(g->GunID, at, DropRecord(*g, true), AutoDestroy);
}

void vg_GunManager::PickUpGun(const vg_OnPickUpInfo& e) {
    if (!IsMine() || !started_) return;
    if (!PUM) PUM = vg_PickGunManager::Instance();
    if (!PUM) {
        world().log().Error("Need a 'Pick Up Manager' in scene!");
        return;
    }
    // A weapon that is already carried only gives its ammunition; no slot changes and nothing is
    // dropped.
    for (auto& g : PlayerEquip)
        if (g && g->GunID == e.ID) {
            g->OnPickUpAmmo(e.Bullets, e.Clips, 1);
            ++PickedUp;
            return;
        }
    vg_Gun* taken = GunOf(e.ID);
    if (!taken) {
        world().log().Error("Gun: " + std::to_string(e.ID) + " has not been added on this player list.");
        return;
    }
    vg_Gun* held = Filled(m_Current) ? PlayerEquip[m_Current].get() : nullptr;
    // Recorded now, before the slot is given away, and thrown with the weapon later by PickUpTask.
    std::vector<int> record = held ? DropRecord(*held, false) : std::vector<int>{3, 30};
    int empty = -1;
    for (int slot = 0; slot < static_cast<int>(PlayerEquip.size()) && empty < 0; ++slot)
        if (!PlayerEquip[slot]) empty = slot;
    bool dropHeld = empty < 0 && held;
    // The first empty slot takes the new weapon and the held one stays in its own. With all slots
    // full, the new weapon replaces the held one, which is then dropped.
    if (empty >= 0) m_Current = empty;
    PlayerEquip[m_Current] = taken;
    // Pick-ups carry whole magazines; a weapon not yet created converts them itself when it wakes.
    taken->numberOfClips = e.Clips;
    // Reverses the division in DropRecord: 3 magazines of 50 become 150 loose rounds, while a
    // weapon that counts in Clips keeps the 3. Setup follows, so it sees the converted reserve.
    if (taken->created() && taken->AmmoType == AmmunitionType::Bullets)
        taken->numberOfClips *= taken->bulletsPerClip;
    if (taken->created()) taken->Setup(true);
    ++PickedUp;
    StartTask(PickUpTask(held, taken, dropHeld, record));
}

// Gets the old weapon as an argument because its slot may already belong to the new one, so it
// could not be looked up there as SwitchTask does.
engine::Task vg_GunManager::PickUpTask(engine::Handle<vg_Gun> held, engine::Handle<vg_Gun> taken,
                                       bool dropHeld, std::vector<int> dropRecord) {
    CanSwich = false;
    PlayHeadState("TakeGun");
    if (held && held->gameObject()->activeSelf()) held->DisableWeapon(false);
    co_await engine::WaitForSeconds(PickUpTime);
    DeactivateAll();
    Activate(taken.get());
    CanSwich = true;
    // The old weapon appears on the ground only after the wait, when it has left the hands.
    if (dropHeld && held && PUM) {
        engine::Vector3 at = TrowPoint ? TrowPoint->position() : transform()->position();
        PUM->TrownGun(held->GunID, at, dropRecord, false);  // weapons dropped for a pick-up do not expire
    }
    if (Filled(m_Current)) vg_EventHandler::ChangeWeaponEvent(PlayerEquip[m_Current]->GunID);
}

void vg_GunManager::HeadAnimation(int state, float) {
    // A state outside 0 to 3 is ignored and the last one stays.
    if (state >= 0 && state <= 3) HeadState = state;
}

void vg_GunManager::PlaySound(int id) {
    // Only id 0 has a sound; it plays if a clip is set, the object has an audio source and the
    // clip can be found.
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
    // The quoted names are independent of the members: renaming a member leaves its registered
    // name unchanged until the string is edited too.
    reflect::Register<M>("vg_GunManager")
        .base<vg_GameComponent>()
        .field("AllGuns", &M::AllGuns)
        .field("m_AssaultClass", &M::m_AssaultClass)
        .field("m_EngineerClass", &M::m_EngineerClass)
        .field("m_ReconClass", &M::m_ReconClass)
        .field("m_SupportClass", &M::m_SupportClass)
        .field("SwichTime", &M::SwichTime)
        .field("PickUpTime", &M::PickUpTime)
        .field("TrowPoint", &M::TrowPoint)
        .field("SwitchFireAudioClip", &M::SwitchFireAudioClip)
        .method("SwitchNext", &M::SwitchNext)
        .method("SwitchPrevious", &M::SwitchPrevious)
        .method("GetEquippedGunID", &M::GetEquippedGunID)
        .method("GetCurrentGunID", &M::GetCurrentGunID)
        .method("ChangeTo", &M::ChangeTo)
        .method("ChangeToInstant", &M::ChangeToInstant)
        .method("ReleaseWeapons", &M::ReleaseWeapons)
        .method("BlockAllWeapons", &M::BlockAllWeapons)
        .method("PlaySound", &M::PlaySound);
}

}  // namespace orva::game
