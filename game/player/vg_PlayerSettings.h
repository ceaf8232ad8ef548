// vg_PlayerSettings.h -- sets up one player object for its role on this peer: the local player (first-person
// parts, tag "Player") or a remote copy (third-person parts, tag "Remote", not hit by ray casts).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/GameObject.h"
#include "game/core/Enums.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::game {

class vg_PlayerSettings : public vg_NetworkHelper {
  public:
    static constexpr const char* LocalTag = "Player";
    static constexpr const char* RemoteTag = "Remote";

    Team m_Team = Team::All;
    std::vector<engine::Handle<engine::Component>> RemoteOnlyScripts;  // disabled on the local player
    std::vector<engine::Handle<engine::Component>> LocalOnlyScripts;   // disabled on remote copies
    engine::Handle<engine::GameObject> LocalObjects;                   // first-person children
    engine::Handle<engine::GameObject> RemoteObjects;                  // third-person children
    engine::Handle<engine::Component> PlayerCamera;
    engine::Handle<engine::Transform> FlagPosition;

    static void Bind();
    bool isLocal() const;

    void Start() override;
    void OnDestroy() override;

  private:
    void SetUpLocal();
    void SetUpRemote();
    bool remote_ = false;
};

}  // namespace orva::game
