/*
 * Configures a player object once, at Start, as either the local player or a remote copy. isLocal
 * picks the branch; each branch disables the scripts and child objects meant for the other role,
 * then sets the team and tag. Remote copies also change layer and are announced through
 * vg_EventHandler.
 */
#include "game/player/vg_PlayerSettings.h"

#include "engine/core/World.h"
#include "engine/physics/Layers.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/lobby/PlayerProperties.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

void vg_PlayerSettings::Bind() {
    using S = vg_PlayerSettings;
    reflect::Register<S>("vg_PlayerSettings")
        .base<vg_NetworkHelper>()
        .field("RemoteOnlyScripts", &S::RemoteOnlyScripts)
        .field("LocalOnlyScripts", &S::LocalOnlyScripts)
        .field("LocalObjects", &S::LocalObjects)
        .field("RemoteObjects", &S::RemoteObjects)
        .field("PlayerCamera", &S::PlayerCamera)
        .field("FlagPosition", &S::FlagPosition);
}

// A missing view, a missing client or not being in a room all count as local, so a character
// outside a networked room gets the first-person setup.
bool vg_PlayerSettings::isLocal() const {
    net::NetworkView* v = networkView();
    net::RoomClient* c = network();
    return !v || !c || !c->inRoom() || v->isMine();
}

void vg_PlayerSettings::Start() {
    if (isLocal())
        SetUpLocal();
    else
        SetUpRemote();
}

void vg_PlayerSettings::SetUpLocal() {
    net::RoomClient* c = network();
    if (c) gameObject()->setName(c->nickName());
    std::string team = myTeam();
    // Any other team name, including an empty one, becomes Team::All.
    m_Team = team == "Delta" ? Team::Delta : team == "Recon" ? Team::Recon : Team::All;
    for (auto& s : RemoteOnlyScripts)
        if (s) s->setEnabled(false);
    if (RemoteObjects) RemoteObjects->SetActive(false);
    gameObject()->setTag(LocalTag);
}

void vg_PlayerSettings::SetUpRemote() {
    remote_ = true;
    for (auto& s : LocalOnlyScripts)
        if (s) s->setEnabled(false);
    if (LocalObjects) LocalObjects->SetActive(false);
    net::NetworkView* v = networkView();
    // The view or its owner may be null; the team then stays Team::All.
    const net::Player* owner = v ? v->owner() : nullptr;
    m_Team = owner ? PlayerProperties::GetPlayerTeam(*owner) : Team::All;
    gameObject()->setTag(RemoteTag);
    // Rays pass the copy's capsule and land on its hit boxes.
    gameObject()->setLayer(engine::Layer::IgnoreRaycast);
    // Raised last, when the copy's team, tag and layer are already set.
    vg_EventHandler::OnRemoteActorChange(transform(), true, true);
}

void vg_PlayerSettings::OnDestroy() {
    vg_EventHandler::OnRemoteActorChange(transform(), false, true);
}

}  // namespace orva::game
