// vg_ChatRoom.h -- the in-room chat: a typed line goes to every peer as one remote call, team lines are
// filtered on arrival, the last few lines show in the HUD and fade out a while after the last one.
//
// Every receiver bounds what it accepts the same way: the line's length, a per-sender rate over the relay's
// time stamps (so every peer drops the same lines), and tags in a player's text or name shown as text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/InputField.h"
#include "game/core/vg_GameComponent.h"
#include "game/match_features/MessageTarget.h"

namespace orva::game {

class vg_ChatRoom : public vg_GameComponent, public net::InRoomCallbacks {
  public:
    static void Bind();
    static vg_ChatRoom* Instance();

    static constexpr size_t kMaxLineBytes = 160;    // what the input field lets a player type
    static constexpr double kLinesPerSecond = 1.0;  // sustained, per sender
    static constexpr double kBurstLines = 5;        // in a row
    static constexpr float kHideAfterSeconds = 5;

    // ---- designer settings ----
    engine::KeyCode AllKey = engine::KeyCode::T;
    engine::KeyCode TeamKey = engine::KeyCode::Y;
    int MaxMsn = 7;

    // ---- lifetime: the scene ----
    std::vector<std::string> messages;
    MessageTarget messageTarget = MessageTarget::All;
    engine::Handle<engine::GameObject> InputUI;
    engine::Handle<engine::ui::InputField> m_InputField;
    float ChatAlpha = 1;  // the chat text's opacity
    int Received = 0;     // lines shown on this peer
    int Refused = 0;      // lines dropped by the length and rate bounds

    // Opens the input when closed, closes it when open.
    void SetChat();
    // Sends txt to the room with the current target, then closes the input (nothing when not connected).
    void SetChat(const std::string& txt);
    // Remote call "Chat", every peer, the sender included.
    void Chat(const std::string& newLine, int mt);
    void AddLine(const std::string& newLine);
    void Refresh();
    void HideChat();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void onMasterClientSwitched(const net::Player& newMaster) override;
    void onPlayerLeftRoom(const net::Player& p) override;

  private:
    struct Bucket {
        double tokens = kBurstLines;
        int64_t atMs = 0;
    };
    bool Admit(int sender, int64_t serverMs);
    void Keep(const std::string& line);
    engine::Task Fade(float to, float seconds);

    std::map<int, Bucket> buckets_;
    engine::TaskHandle fade_;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
