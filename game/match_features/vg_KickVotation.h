// vg_KickVotation.h -- a vote to kick a player out of the match: any player opens it, every other player
// votes once, and the master client counts and decides by a majority of the players present at the opening.
//
// Every peer checks what it receives: a vote is opened only by a player in the room against another one
// while none is open, only players present at the opening vote, each once, and the target never.
#pragma once

#include <set>
#include <string>

#include "engine/input/KeyCode.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_KickVotationUI;

class vg_KickVotation : public vg_GameComponent, public net::InRoomCallbacks {
  public:
    static void Bind();
    static vg_KickVotation* Instance();

    // ---- designer settings ----
    engine::KeyCode YesKey = engine::KeyCode::F1;
    engine::KeyCode NoKey = engine::KeyCode::F2;
    engine::Handle<net::NetworkView> View;
    engine::Handle<vg_KickVotationUI> UI;

    // ---- lifetime: one vote ----
    bool IsOpen = false;
    int YesCount = 0, NoCount = 0;
    int TargetPlayer = 0;  // actor number of the player voted on; 0: none
    bool isAgainMy = false;
    bool Voted = false;
    int AllVoters = 0;
    // ---- counted on this peer, for reports ----
    int VotesOpened = 0, Kicks = 0, Failed = 0;

    // Starts a vote against the player with this actor number (the scoreboard pop-up's kick button).
    void RequestKick(int player);
    void SendVote(bool yes);

    // ---- remote calls (every peer, the sender included) ----
    void RpcRequestKick(int player);
    void RPCReceiveVote(bool yes);
    void EndVotation(bool finaledKicked);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void onPlayerLeftRoom(const net::Player& p) override;

  private:
    bool Send(const char* method, net::ValueArray args);
    int Sender() const;
    int LocalActor() const;
    void Refuse(const char* call, const std::string& why);
    void Close(bool kicked);

    std::set<int> voters_;  // who may still vote in the open vote (present at its opening)
    bool endSent_ = false;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
