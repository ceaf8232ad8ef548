/*
 * Joins the input sources to the game: buttons, keys and touches come in here, and listeners take
 * them from events kept per world. The same per-world state holds the finger that turns the view,
 * chosen by GetUsableTouch from the touches that no control has claimed. Awake hides the parent
 * canvas and subscribes to the local player's spawn, which shows it again, and to the pause event;
 * OnDestroy must undo both subscriptions. The chat state lives in vg_GameData, where OnChat flips
 * it and IsChatOpen reads it.
 */
#include "game/controls/vg_TouchHelper.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_RoomMenu.h"

namespace orva::game {

namespace {
// Kept outside the component, so listeners can subscribe through the static accessors without
// holding a helper. look is -1 while no finger turns the view.
struct TouchStatics {
    engine::Handle<vg_TouchHelper> instance;
    int look = -1;
    std::vector<int> touches;
    vg_TouchHelper::ButtonEvent fire, reload, crouch, jump, kit, pause, scoreboard, classMenu;
    vg_TouchHelper::BoolEvent transmit;
};
TouchStatics& S() {
    return engine::WorldStatic<TouchStatics>::Get();
}
}  // namespace

vg_TouchHelper* vg_TouchHelper::Instance() {
    TouchStatics& s = S();
    // The search runs again whenever the handle is empty, so a helper can be found before its
    // Awake has run or after an earlier one is gone.
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_TouchHelper>(true);
    return s.instance.get();
}

// Returns a reference into the per-world state, so a write by the caller changes the finger that
// GetUsableTouch tries to keep.
int& vg_TouchHelper::m_Touch() {
    return S().look;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnFireClick() {
    return S().fire;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnReload() {
    return S().reload;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnCrouch() {
    return S().crouch;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnJump() {
    return S().jump;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnKit() {
    return S().kit;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnPause() {
    return S().pause;
}
vg_TouchHelper::BoolEvent& vg_TouchHelper::OnTransmit() {
    return S().transmit;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnScoreboard() {
    return S().scoreboard;
}
vg_TouchHelper::ButtonEvent& vg_TouchHelper::OnClassMenu() {
    return S().classMenu;
}

void vg_TouchHelper::Awake() {
    // Ids left from earlier presses would keep those fingers from turning the view.
    ActiveIgnoreTouches.clear();
    engine::Transform* parent = transform()->parent();
    if (parent) m_Canvas = parent->gameObject()->GetComponent<engine::ui::Canvas>();
    // The callback captures this, so it must not outlive the component; the token lets OnDestroy
    // remove it.
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] {
        if (m_Canvas) m_Canvas->gameObject()->SetActive(true);
    });
    // The in-room menu lies below the controls, so the pause button reaches it from here. The pause key
    // raises the same event, but the menu reads that key itself.
    pauseToken_ = OnPause().Add([] {
        vg_RoomMenu* menu = vg_RoomMenu::Instance();
        // Without the key test, a press of the pause key would toggle the menu twice in one frame
        // and leave it as it was.
        if (menu && !engine::Input::Current().GetKeyDown(menu->PauseMenuKey)) menu->TogglePause();
    });
    // Controls stay hidden until the local player first spawns.
    if (m_Canvas) m_Canvas->gameObject()->SetActive(false);
}

void vg_TouchHelper::OnDestroy() {
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    // A callback left behind would toggle the menu once more for each pause event, cancelling the
    // toggle of the next helper.
    OnPause().Remove(&pauseToken_);
}

void vg_TouchHelper::OnPushToTalkChange(bool active) {
    if (PushToTalkButton) PushToTalkButton->SetActive(active);
}

bool vg_TouchHelper::IsChatOpen() {
    vg_GameData* data = vg_GameData::Instance();
    // Without game data the chat counts as closed, so the desktop controls stay active.
    return data && data->isChating;
}

void vg_TouchHelper::OnChat() {
    vg_GameData* data = vg_GameData::Instance();
    if (!data) return;
    // The flag flips first, and the steps below follow its new value. The text is emptied on
    // opening and on closing alike, so no draft survives.
    data->isChating = !data->isChating;
    if (ChatInputField) ChatInputField->setText("");
    if (ChatInputObject) ChatInputObject->SetActive(data->isChating);
    if (!ChatInputField) return;
    if (data->isChating)
        ChatInputField->ActivateInputField();
    else
        ChatInputField->DeactivateInputField();
}

// The result is a buffer shared within the world: the next call overwrites it, and GetUsableTouch
// erases entries from it. Callers that need the ids for longer must copy them.
std::vector<int>& vg_TouchHelper::GetValuesFromTouches(std::span<const engine::Touch> touches) {
    std::vector<int>& out = S().touches;
    out.clear();
    for (const engine::Touch& t : touches) out.push_back(t.fingerId);
    return out;
}

int vg_TouchHelper::GetUsableTouch() {
    // look refers to the stored value, so the assignments in the returns below also update what
    // m_Touch gives.
    int& look = m_Touch();
    std::span<const engine::Touch> touches = engine::Input::Current().touches();
    if (touches.empty()) return look = -1;
    std::vector<int>& free = GetValuesFromTouches(touches);
    if (vg_TouchHelper* h = Instance()) {
        const std::vector<int>& ignore = h->ActiveIgnoreTouches;
        // Only the id buffer is thinned out; the input's own touch list stays whole.
        std::erase_if(free,
                      [&](int id) { return std::find(ignore.begin(), ignore.end(), id) != ignore.end(); });
    }
    if (free.empty()) return look = -1;
    // The current finger is kept while it is still free, so the view does not switch between
    // fingers. With 2 and 5 free and look at 5, the result stays 5; once 5 is lifted it becomes 2.
    if (std::find(free.begin(), free.end(), look) == free.end()) look = free.front();
    return look;
}

void vg_TouchHelper::Bind() {
    using H = vg_TouchHelper;
    // m_Canvas is not among the registered fields, since Awake takes it from the parent object.
    reflect::Register<H>("vg_TouchHelper")
        .base<engine::Component>()
        .field("PushToTalkButton", &H::PushToTalkButton)
        .field("ChatInputObject", &H::ChatInputObject)
        .field("ChatInputField", &H::ChatInputField)
        .method("OnFireClicked", &H::OnFireClicked)
        .method("OnReloadClicked", &H::OnReloadClicked)
        .method("OnCrouchClicked", &H::OnCrouchClicked)
        .method("OnJumpClicked", &H::OnJumpClicked)
        .method("OnKitClicked", &H::OnKitClicked)
        .method("OnPauseClick", &H::OnPauseClick)
        .method("EnableMicro", &H::EnableMicro)
        .method("OnPushToTalkChange", &H::OnPushToTalkChange)
        .method("SetAim", &H::SetAim)
        .method("SetFireDown", &H::SetFireDown)
        .method("OnChat", &H::OnChat);
}

}  // namespace orva::game
