/*
 * Removes a player who gives no input for too long. Every update compares keys, mouse buttons and
 * pointer position with the time of the last input, shows a countdown near the limit, and at the
 * limit leaves the room or loads the main menu. Input before that resets the clock and clears the
 * warning.
 */
#include "game/match_features/vg_AFK.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_NetworkGame.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

void vg_AFK::Bind() {
    reflect::Register<vg_AFK>("vg_AFK")
        .base<vg_GameComponent>()
        .field("UIReferences", &vg_AFK::UIReferences)
        .field("AFKTimeLimit", &vg_AFK::AFKTimeLimit);
}

void vg_AFK::Awake() {
    vg_GameComponent::Awake();
    vg_GameData* data = vg_GameData::Instance();
    if (data) AFKTimeLimit = data->AFKTimeLimit;
    if (!UIReferences) UIReferences = vg_UIReferences::Instance();
    // Idle time counts from here, not from the start of the world's clock.
    lastInput = world().time().time();
    if (data && !data->DetectAFK) setEnabled(false);
}

void vg_AFK::OnUpdate() {
    float t = world().time().time();
    engine::Input& in = engine::Input::Current();
    vg_GameManager* gm = vg_GameManager::Instance();
    bool player = gm && gm->OurPlayer;
    // Without a spawned player idle is false, so the clock keeps restarting and nobody is removed
    // while waiting to play.
    bool idle = player && !in.anyKey() && !in.GetMouseButton(0) && !in.GetMouseButton(1) &&
                in.mousePosition() == oldMousePosition;
    if (idle) {
        // Watching marks that a warning may be on screen, so the branch below clears the text once
        // and not on every active frame.
        if (t - lastInput > AFKTimeLimit * 0.5f) Watching = true;
    } else {
        lastInput = t;
        if (Watching) ShowWarning("");
        Watching = false;
    }
    oldMousePosition = in.mousePosition();
    // With a limit of 60 and the last input at 100, time 155.5 leaves 4.5, shown as "4.50".
    float left = AFKTimeLimit - (t - lastInput);
    if (t > lastInput + AFKTimeLimit - kWarnSeconds && left >= 0) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.2f", left);
        ShowWarning(Format(vg_GameTexts::AFKWarning, secs));
    }
    if (t > lastInput + AFKTimeLimit && !Leaving) {
        // Set before leaving, because later updates still pass the time test and would ask to
        // leave again.
        Leaving = true;
        vg_UtilityHelper::LockCursor(false);
        if (vg_NetworkGame* ng = vg_NetworkGame::Instance()) ng->hasAFKKick = true;
        world().log().Info("AFK: leaving the room after " + std::to_string(int(AFKTimeLimit)) + " s idle");
        net::RoomClient* c = network();
        if (c && c->isConnected() && c->inRoom()) {
            c->leaveRoom();
        } else {
            vg_GameData* data = vg_GameData::Instance();
            vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : "MainMenu");
        }
    }
}

void vg_AFK::ShowWarning(const std::string& text) {
    WarningLabel = text;
    vg_UIReferences* ui = UIReferences.get();
    if (!ui || !ui->AFKText) return;
    ui->AFKText->setText(text);
    ui->AFKText->gameObject()->SetActive(!text.empty());
}

}  // namespace orva::game
