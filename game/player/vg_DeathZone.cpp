/*
 * Counts down while the local, living player is inside a trigger volume and makes that player
 * commit suicide at zero. OnTriggerEnter starts the Count task, OnTriggerExit stops it and resets
 * the number, and both report through Show, which keeps the flag, the label text and the optional
 * UI object in step.
 */
#include "game/player/vg_DeathZone.h"

#include <cstdio>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Text.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_DeathZone::Bind() {
    using Z = vg_DeathZone;
    reflect::Register<Z>("vg_DeathZone")
        .base<engine::Component>()
        .field("TimeToDeath", &Z::TimeToDeath)
        .field("CustomMessage", &Z::CustomMessage)
        .field("KillZoneUI", &Z::KillZoneUI)
        .method("Count", &Z::Count);
}

void vg_DeathZone::Start() {
    engine::Collider* c = GetComponent<engine::Collider>();
    if (!c) {
        world().log().Warning("This Go " + gameObject()->name() + " need have a collider");
        world().Destroy(this);
        return;
    }
    // As a trigger the collider lets bodies pass through and reports them entering and leaving,
    // which the two handlers below depend on.
    c->isTrigger = true;
}

void vg_DeathZone::OnTriggerEnter(engine::Collider* other) {
    // A countdown that is already running is not restarted by another collider entering.
    if (!other || !other->gameObject()->CompareTag("Player") || IsTaskRunning(count_)) return;
    auto* pdm = other->transform()->root()->gameObject()->GetComponent<vg_PlayerDamageManager>();
    if (!pdm || pdm->dead || !pdm->isLocal()) return;
    CountDown = TimeToDeath;
    mOn = true;
    Show(true);
    count_ = StartTask(Count());
}

void vg_DeathZone::OnTriggerExit(engine::Collider* other) {
    if (!other || !other->gameObject()->CompareTag("Player") || !IsTaskRunning(count_)) return;
    StopTask(count_);
    count_ = {};
    CountDown = TimeToDeath;
    Show(false);
}

engine::Task vg_DeathZone::Count() {
    // With TimeToDeath at 5, the entry shows 05, then each second shows 04 down to 00, and the
    // suicide follows in the same step as 00. A value of 0 skips the wait altogether.
    while (CountDown > 0) {
        co_await engine::WaitForSeconds(1);
        --CountDown;
        Show(true);
    }
    if (engine::GameObject* me = [&]() -> engine::GameObject* {
            auto* gm = vg_GameManager::Instance();
            return gm ? gm->OurPlayer.get() : nullptr;
        }())
        if (auto* pdm = me->GetComponent<vg_PlayerDamageManager>()) pdm->Suicide();
    CountDown = TimeToDeath;
    count_ = {};
    Show(false);
}

void vg_DeathZone::Show(bool on) {
    mOn = on;
    char secs[8];
    std::snprintf(secs, sizeof secs, "%02d", CountDown);
    // The label is built before the check for a UI object, so it is up to date even in a zone
    // without one.
    Label = on ? CustomMessage + "<color=red><size=25>" + secs + "</size>s</color>" : std::string();
    if (!KillZoneUI) return;
    KillZoneUI->SetActive(on);
    if (auto* text = KillZoneUI->GetComponentInChildren<engine::ui::Text>(true)) text->setText(Label);
}

}  // namespace orva::game
