/*
 * Shows room and player counts and the current ping, each at its own pace. A task started on
 * enable copies the client's lobby statistics into counters and then into the texts, with random
 * numbers running before each reload, while Update() redraws the ping every frame. Disabling the
 * component stops the task. UI handles that are not set are skipped.
 */
#include "game/lobby/vg_NetworkStatistics.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameTexts.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

net::RoomClient* ClientOf(engine::World& w) {
    net::NetworkSession& s = net::NetworkSession::Of(w);
    // The client is asked for only while the session is attached; callers get null otherwise and
    // must test for it.
    return s.attached() ? &s.client() : nullptr;
}

}  // namespace

float vg_NetworkStatistics::PingFill(int pingMs) {
    // The division is done in integers, in whole percent: 120 ms gives 24 and a fill of 0.76, and
    // 500 ms gives an empty bar.
    return 1.0f - static_cast<float>(pingMs * 100 / 500) / 100.0f;
}

void vg_NetworkStatistics::OnEnable() {
    // The root's visibility is decided on the first enable only, from the connection state at that
    // moment; later enables just restart the task.
    if (!Started) {
        Started = true;
        net::RoomClient* c = ClientOf(world());
        if (RootUI) RootUI->SetActive(c && c->isConnected());
    }
    refresh_ = StartTask(Refresh());
}

void vg_NetworkStatistics::OnDisable() {
    if (refresh_.id) StopTask(refresh_);
    refresh_ = {};
}

void vg_NetworkStatistics::GetNetworkStatics() {
    net::RoomClient* c = ClientOf(world());
    // With no client, the counters keep their last values and Refresh() shows those again.
    if (!c) return;
    const net::LobbyStatistics& s = c->lobbyStatistics();
    AllRooms = s.rooms;
    AllPlayers = s.players;
    AllPlayerInRoom = s.playersInRooms;
    AllPlayerInLobby = s.playersInLobby;
}

void vg_NetworkStatistics::ShowCounts(int rooms, int players, int inRooms, int inLobby) {
    if (RoomsText) RoomsText->setText(Format(vg_GameTexts::RoomsCreated, rooms));
    if (PlayersText) PlayersText->setText(Format(vg_GameTexts::PlayersOnline, players));
    if (PlayersPlayingText) PlayersPlayingText->setText(Format(vg_GameTexts::PlayersPlaying, inRooms));
    if (PlayersInLobbyText) PlayersInLobbyText->setText(Format(vg_GameTexts::PlayersInLobby, inLobby));
}

engine::Task vg_NetworkStatistics::Refresh() {
    for (;;) {
        engine::Random& rnd = world().random();
        // Scrambles the texts once per frame for RandomTime seconds. With the default values a
        // whole cycle lasts about 2 + 10 = 12 seconds.
        for (float t = 0; t < RandomTime; t += world().time().deltaTime()) {
            ShowCounts(rnd.Range(0, 999), rnd.Range(0, 999), rnd.Range(0, 999), rnd.Range(0, 999));
            co_await engine::NextFrame();
        }
        GetNetworkStatics();
        ShowCounts(AllRooms, AllPlayers, AllPlayerInRoom, AllPlayerInLobby);
        co_await engine::WaitForSeconds(UpdateEach);
    }
}

void vg_NetworkStatistics::Update() {
    net::RoomClient* c = ClientOf(world());
    // Having no client counts as 0 ms, which draws a full green bar.
    int ping = c ? c->pingMs() : 0;
    if (PingText) PingText->setText(std::to_string(ping) + " ms");
    if (PingImage) {
        PingImage->setFillAmount(PingFill(ping));
        // Green up to 150 ms, yellow from 151 to 224, red from 225.
        engine::Color color = ping < 151   ? engine::Color(0, 1, 0, 1)
                              : ping < 225 ? engine::Color(1, 0.92f, 0.016f, 1)
                                           : engine::Color(1, 0, 0, 1);
        PingImage->color = color;
    }
}

void vg_NetworkStatistics::Bind() {
    using S = vg_NetworkStatistics;
    reflect::Register<S>("vg_NetworkStatistics")
        .base<engine::Component>()
        .field("RandomTime", &S::RandomTime)
        .field("UpdateEach", &S::UpdateEach)
        .field("RootUI", &S::RootUI)
        .field("RoomsText", &S::RoomsText)
        .field("PlayersText", &S::PlayersText)
        .field("PlayersPlayingText", &S::PlayersPlayingText)
        .field("PlayersInLobbyText", &S::PlayersInLobbyText)
        .field("PingText", &S::PingText)
        .field("PingImage", &S::PingImage);
}

}  // namespace orva::game
