/*
 * Carries chat lines between the players of a room and shows the newest ones in the HUD. A key
 * press opens the input and picks the target. Enter sends the text as a remote call that also runs
 * on the sending peer, so a player's own line passes the same checks, team filter, storage and
 * redraw as everyone else's. The open state is the isChating flag in vg_GameData, which is shared
 * with other code. Two fades must not run together, since both would write ChatAlpha, so a new one
 * first stops the one still running.
 */
#include "game/match_features/vg_ChatRoom.h"

#include <algorithm>
#include <cctype>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Text.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_UIReferences.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

// A zero-width space after each '<' keeps a player's "<b>" or "<color=...>" from parsing as a tag; the
// text still reads the same.
std::string ShowTagsAsText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        if (c == '<') out += "\xE2\x80\x8B";
    }
    return out;
}

// Cuts at a character boundary so a long line never ends in half a UTF-8 sequence.
std::string Bounded(const std::string& s, size_t most) {
    // Past this test s[most] exists and is the first byte to be dropped; a continuation byte there
    // means the cut would split a character. With most at 160 and a two-byte character in bytes
    // 159 and 160, n steps back to 159 and the whole character goes.
    if (s.size() <= most) return s;
    size_t n = most;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

std::string Upper(std::string s) {
    // The lambda takes unsigned char because std::toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

void vg_ChatRoom::Bind() {
    using C = vg_ChatRoom;
    reflect::Register<C>("vg_ChatRoom")
        .base<vg_GameComponent>()
        .field("AllKey", &C::AllKey)
        .field("TeamKey", &C::TeamKey)
        .field("MaxMsn", &C::MaxMsn)
        .method("SetChat", static_cast<void (C::*)()>(&C::SetChat))
        .method("HideChat", &C::HideChat)
        .method("Fade", &C::Fade)
        // Any player talks; every receiver bounds the line's length and the sender's rate.
        .rpc("Chat", &C::Chat, reflect::RpcAuthority::Anyone);
}

vg_ChatRoom* vg_ChatRoom::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_ChatRoom>() : nullptr;
}

void vg_ChatRoom::Awake() {
    vg_GameComponent::Awake();
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) InputUI = ui->ChatInputField;
    if (InputUI) m_InputField = InputUI->GetComponentInChildren<engine::ui::InputField>(true);
    // The field's limit is only the first bound: a character can take several bytes, so SetChat
    // cuts the line again by bytes before sending.
    if (m_InputField) m_InputField->characterLimit = static_cast<int>(kMaxLineBytes);
    if (vg_GameData* data = vg_GameData::Instance()) data->isChating = false;
    Invoke("HideChat", kHideAfterSeconds);
}

void vg_ChatRoom::Start() {
    AddLine(std::string(vg_GameTexts::OpenChatStart));
}

void vg_ChatRoom::OnEnable() {
    vg_GameComponent::OnEnable();
    // The client is remembered so that OnDisable unregisters from the same one, whatever network()
    // returns by then.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_ChatRoom::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    vg_GameComponent::OnDisable();
}

void vg_ChatRoom::OnUpdate() {
    engine::Input& in = engine::Input::Current();
    vg_GameData* data = vg_GameData::Instance();
    bool open = data && data->isChating;
    // The frame that opens the input returns here, so Enter is looked at from the next frame on.
    // With both keys pressed in one frame, All wins.
    if (!open) {
        if (in.GetKeyDown(AllKey))
            messageTarget = MessageTarget::All;
        else if (in.GetKeyDown(TeamKey))
            messageTarget = MessageTarget::Team;
        else
            return;
        SetChat();
        return;
    }
    if (!in.GetKeyDown(engine::KeyCode::Return) && !in.GetKeyDown(engine::KeyCode::KeypadEnter)) return;
    // Enter sends what was typed (the chat panel's own send control goes through the HUD's SetChat).
    std::string typed = m_InputField ? m_InputField->text() : std::string();
    // The input is open at this point, so the plain SetChat toggles it closed: an empty line or a
    // lost connection closes it without sending.
    if (!typed.empty() && isConnected())
        SetChat(typed);
    else
        SetChat();
}

// A toggle on isChating, so a caller that wants the input closed must know that it is open. The
// text is cleared in both directions, which keeps an unsent draft from showing up at the next
// opening.
void vg_ChatRoom::SetChat() {
    vg_GameData* data = vg_GameData::Instance();
    bool open = !(data && data->isChating);
    if (data) data->isChating = open;
    if (m_InputField) m_InputField->setText("");
    if (InputUI) InputUI->SetActive(open);
    if (!m_InputField) return;
    if (open)
        m_InputField->ActivateInputField();
    else
        m_InputField->DeactivateInputField();
}

void vg_ChatRoom::SetChat(const std::string& txt) {
    // Returning here leaves the input as it is, because the toggle that closes it comes after the
    // send.
    if (!isConnected() || !networkView()) return;
    networkView()->RPC("Chat", net::RpcTarget::All,
                       {net::Value(Bounded(txt, kMaxLineBytes)), net::Value(int32_t(messageTarget))});
    SetChat();
}

void vg_ChatRoom::Chat(const std::string& newLine, int mt) {
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    int sender = rpc ? rpc->sender : 0;
    // The target and length tests come before Admit, so a malformed line costs its sender no
    // token. The team filter must stay after Admit: a peer that will not show the line still has
    // to spend the token, or the buckets would differ between peers.
    if ((mt != int(MessageTarget::All) && mt != int(MessageTarget::Team)) || newLine.size() > kMaxLineBytes ||
        !Admit(sender, rpc ? rpc->serverTimeMs : 0)) {
        ++Refused;
        world().log().Warning("Chat line refused from actor " + std::to_string(sender));
        return;
    }
    net::RoomClient* c = network();
    const net::Player* from = c && sender ? c->player(sender) : nullptr;
    if (mt == int(MessageTarget::Team) && GetTeam(from) != myTeam()) return;
    // A line without a known player is shown as anonymous; a player with an empty nickname and
    // actor number 4 is shown as "Player 4".
    std::string name = !from                     ? std::string("anonymous")
                       : !from->nickName.empty() ? from->nickName
                                                 : "Player " + std::to_string(sender);
    std::string target = Upper(mt == int(MessageTarget::Team) ? "Team" : "All");
    Keep(Format("[{0}] [{1}]:{2}", target, ShowTagsAsText(name), ShowTagsAsText(newLine)));
    ++Received;
    Refresh();
    // The pending hide is cancelled so the wait restarts with this line: after lines at 0 s and 3
    // s the text starts to fade at 8 s, not at 5 s.
    CancelInvoke("HideChat");
    if (IsTaskRunning(fade_)) StopTask(fade_);
    fade_ = StartTask(Fade(1, 0.3f));
    Invoke("HideChat", kHideAfterSeconds);
}

// A token bucket per sender over the relay's time stamps: the same on every peer, so all drop the same lines.
bool vg_ChatRoom::Admit(int sender, int64_t serverMs) {
    // Sender 0 means no remote call is being handled, and such a line is not rate limited.
    if (!sender) return true;
    Bucket& b = buckets_[sender];
    // A time of 0 marks a new bucket. Starting its clock at the first line makes the elapsed time
    // 0, so the sender begins with exactly the burst allowance.
    if (b.atMs == 0) b.atMs = serverMs;
    // Six lines with the same stamp: five pass and the sixth finds no token; one second later one
    // token is back. A stamp older than the last counts as no time passed, and atMs never moves
    // back, so the same second is not credited twice.
    double elapsed = std::max<int64_t>(0, serverMs - b.atMs) / 1000.0;
    b.tokens = std::min(kBurstLines, b.tokens + elapsed * kLinesPerSecond);
    b.atMs = std::max(b.atMs, serverMs);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Stores the line without redrawing; the HUD text takes it in at the next Refresh.
void vg_ChatRoom::AddLine(const std::string& newLine) {
    Keep(newLine);
}

// Drops the oldest lines beyond MaxMsn: with 7, the eighth line pushes out the first. A negative
// setting counts as 0, since otherwise the loop would go on erasing from an empty vector.
void vg_ChatRoom::Keep(const std::string& line) {
    messages.push_back(line);
    while (static_cast<int>(messages.size()) > std::max(MaxMsn, 0)) messages.erase(messages.begin());
}

void vg_ChatRoom::Refresh() {
    std::string all;
    for (const std::string& m : messages) all += m + "\n";
    vg_UIReferences* ui = vg_UIReferences::Instance();
    if (ui && ui->ChatText) ui->ChatText->setText(all);
}

void vg_ChatRoom::HideChat() {
    if (IsTaskRunning(fade_)) StopTask(fade_);
    fade_ = StartTask(Fade(0, 2));
}

// Real time: a paused or slowed game still fades its chat.
engine::Task vg_ChatRoom::Fade(float to, float seconds) {
    // Starting from the current opacity lets a fade that replaces a stopped one go on without a
    // jump.
    float from = ChatAlpha;
    // The last step overshoots seconds and is clamped to 1, so the fade ends exactly on the target
    // value. From 1 to 0 over 2 seconds, the opacity is 0.75 after half a second. A duration of 0
    // skips the loop and leaves the opacity unchanged.
    for (float t = 0; t < seconds;) {
        co_await engine::NextFrame();
        t += world().time().unscaledDeltaTime();
        ChatAlpha = from + (to - from) * std::min(1.0f, t / seconds);
        // Looked up again after each wait, because the HUD can change or go away between frames.
        vg_UIReferences* ui = vg_UIReferences::Instance();
        if (ui && ui->ChatText) {
            engine::Color col = ui->ChatText->color;
            col.a = ChatAlpha;
            ui->ChatText->color = col;
        }
    }
}

void vg_ChatRoom::onMasterClientSwitched(const net::Player& newMaster) {
    AddLine("We have a new masterclient: " + newMaster.nickName);
}

void vg_ChatRoom::onPlayerLeftRoom(const net::Player& p) {
    // Keeps the map from growing with players who have left.
    buckets_.erase(p.actorNumber);
}

}  // namespace orva::game
