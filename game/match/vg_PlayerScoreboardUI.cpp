// vg_PlayerScoreboardUI.cpp -- one scoreboard row.
#include "game/match/vg_PlayerScoreboardUI.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_UIReferences.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
// Fills one scoreboard row from either a room player or a bot record and keeps it current. An Init
// overload picks the source, and Refresh re-reads it later: a bot through the kept pointer, a
// player by looking up the stored actor number in the room. Values go into the row's own fields
// first and from there into the texts through Show. A player row destroys its own object once the
// player is gone or has changed team, so a caller must drop the row when Refresh returns false.
net::RoomClient* Client() {
    net::NetworkSession* s = net::NetworkSession::Current();
    return s && s->attached() ? &s->client() : nullptr;
}
}  // namespace

void vg_PlayerScoreboardUI::Show() {
    SetLabel(NameText, Name);
    SetLabel(KillsText, std::to_string(Kills));
    SetLabel(DeathsText, std::to_string(Deaths));
    SetLabel(ScoreText, std::to_string(Score));
}

void vg_PlayerScoreboardUI::ReadPlayer(const net::Player& p) {
    Name = PlayerProperties::NickNameAndRole(p);
    Kills = PlayerProperties::GetKills(p);
    Deaths = PlayerProperties::GetDeaths(p);
    Score = PlayerProperties::GetPlayerScore(p);
    Show();
}

void vg_PlayerScoreboardUI::Init(const net::Player& player, vg_UIReferences* ui) {
    // The actor number keeps object names apart when two players share a nickname.
    gameObject()->setName(player.nickName + std::to_string(player.actorNumber));
    UIReference = ui;
    // Only the number is kept, not the player's address, because Refresh must cope with a player
    // who has left.
    cachePlayer = player.actorNumber;
    isLocal = player.isLocal;
    // The local row's background is tinted (opacity 0.35) by the row artwork.
    InitTeam = PlayerProperties::GetPlayerTeam(player);
    ReadPlayer(player);
    net::RoomClient* c = Client();
    vg_GameData* data = vg_GameData::Instance();
    // Needs all of: this client is the master, the row is someone else's, and the game data allows
    // kicking.
    kickShown = c && c->isMasterClient() && !player.isLocal && data && data->MasterCanKickPlayers;
    if (KickButton) KickButton->SetActive(kickShown);
    isInitializated = true;
}

void vg_PlayerScoreboardUI::Init(const BotScoreRecord& bot, vg_UIReferences* ui) {
    gameObject()->setName(bot.Name);
    UIReference = ui;
    // The row keeps the record's address and Refresh reads through it, so the record must outlive
    // the row and stay where it is.
    Bot = &bot;
    InitTeam = bot.m_Team;
    Name = bot.Name;
    Kills = bot.Kills;
    Deaths = bot.Deaths;
    Score = bot.Score;
    kickShown = false;
    if (KickButton) KickButton->SetActive(false);
    Show();
    isInitializated = true;
}

bool vg_PlayerScoreboardUI::Refresh() {
    if (Bot) {
        Kills = Bot->Kills;
        Deaths = Bot->Deaths;
        Score = Bot->Score;
        Show();
        return true;
    }
    net::RoomClient* c = Client();
    const net::Player* p = c ? c->player(cachePlayer) : nullptr;
    // The row belongs to the list of the team it was built for, so a team change ends it just as
    // leaving does.
    if (!p || PlayerProperties::GetPlayerTeam(*p) != InitTeam) {
        world().DestroyImmediate(gameObject());
        return false;
    }
    ReadPlayer(*p);
    return true;
}

void vg_PlayerScoreboardUI::Kick() {
    net::RoomClient* c = Client();
    // The conditions are tested again at the click, since the master may have changed after the
    // button was shown; actor 0 marks a row without a player.
    if (!c || !c->isMasterClient() || Bot || !cachePlayer) return;
    // Through the network game when there is one, so the kick holds against a client that ignores it.
    if (vg_NetworkGame* ng = vg_NetworkGame::Instance(); ng && c->player(cachePlayer))
        return ng->KickPlayer(*c->player(cachePlayer));
    net::RaiseEventOptions to;
    to.targetActors = {cachePlayer};
    c->raiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), to);
}

void vg_PlayerScoreboardUI::OnClick() {
    if (Bot || isLocal || !UIReference) return;
    UIReference->OpenScoreboardPopUp(true, cachePlayer);
}

void vg_PlayerScoreboardUI::Bind() {
    using Row = vg_PlayerScoreboardUI;
    reflect::Register<Row>("vg_PlayerScoreboardUI")
        .base<engine::Component>()
        .field("NameText", &Row::NameText)
        .field("KillsText", &Row::KillsText)
        .field("DeathsText", &Row::DeathsText)
        .field("ScoreText", &Row::ScoreText)
        .field("KickButton", &Row::KickButton)
        .method("Kick", &Row::Kick)
        .method("OnClick", &Row::OnClick);
}

}  // namespace orva::game
