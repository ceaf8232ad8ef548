/*
 * Turns typed lines into chat client calls, and the client's callbacks into text for a
 * LobbyChatView. Input enters at SendChatMessage, which sends plain text to the selected channel
 * or private partner and hands lines starting with a backslash to RunCommand. Answers arrive
 * through the listener callbacks, which redraw by way of ShowChannel, the one place here that
 * assigns selectedChannelName. Sending and showing do nothing until Connect has created
 * chatClient_, and Service must run regularly to keep that client going.
 */
#include "game/chat/LobbyChatController.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orva::game {

using net::Value;
using namespace net::chat;

namespace {

// The same index that HelpText lists as Online and that the state command accepts.
constexpr int kStatusOnline = 2;

// Pieces of `text` between any of `separators`, without empty ones.
std::vector<std::string> SplitAny(const std::string& text, const char* separators) {
    std::vector<std::string> pieces;
    std::string current;
    for (char ch : text) {
        if (std::strchr(separators, ch)) {
            if (!current.empty()) pieces.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last piece has no separator behind it to close it. For "a, b" the comma pushes "a", the
    // blank finds current empty and adds nothing, and "b" is pushed here.
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

// Succeeds only when strtol reads up to the end of the text: "2" gives 2, while "2x" and "abc"
// fail. On failure out keeps its old value.
bool ParseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

std::string JoinLines(std::initializer_list<const char*> lines) {
    std::string text;
    bool first = true;
    for (auto* l : lines) {
        if (!first) text += '\n';
        text += l;
        first = false;
    }
    return text;
}

}  // namespace

// The cast to unsigned char matters for bytes above 127, as in UTF-8 names: a plain char may be
// negative there, which toupper does not accept.
std::string ToUpperAscii(const std::string& text) {
    std::string out = text;
    for (auto& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// The empty first entry makes the text begin with a line break, so PostHelpToCurrentChannel can
// append it directly to whatever the channel shows.
const std::string LobbyChatController::HelpText = JoinLines({
    "",
    "    -- HELP --",
    "To subscribe to channel(s):",
    "\t<color=#E07B00>\\subscribe</color> <color=green><list of channelnames></color>",
    "\tor",
    "\t<color=#E07B00>\\s</color> <color=green><list of channelnames></color>",
    "",
    "To leave channel(s):",
    "\t<color=#E07B00>\\unsubscribe</color> <color=green><list of channelnames></color>",
    "\tor",
    "\t<color=#E07B00>\\u</color> <color=green><list of channelnames></color>",
    "",
    "To switch the active channel",
    "\t<color=#E07B00>\\join</color> <color=green><channelname></color>",
    "\tor",
    "\t<color=#E07B00>\\j</color> <color=green><channelname></color>",
    "",
    "To send a private message:",
    "\t\\<color=#E07B00>msg</color> <color=green><username></color> <color=green><message></color>",
    "",
    "To change status:",
    "\t\\<color=#E07B00>state</color> <color=green><stateIndex></color> <color=green><message></color>",
    "<color=green>0</color> = Offline <color=green>1</color> = Invisible <color=green>2</color> = Online "
    "<color=green>3</color> = Away ",
    "<color=green>4</color> = Do not disturb <color=green>5</color> = Looking For Group "
    "<color=green>6</color> = "
    "Playing",
    "",
    "To clear the current chat tab (private chats get closed):",
    "\t<color=#E07B00>\\clear</color>",
});

// Only stores the view. vg_LobbyChat passes itself while it is still being constructed, so no view
// method may be called from here.
LobbyChatController::LobbyChatController(LobbyChatView& view, LobbyChatSettings settings)
    : view_(view), settings_(std::move(settings)) {}

LobbyChatController::~LobbyChatController() = default;

void LobbyChatController::Connect(const std::string& version, const std::string& nickName) {
    if (settings_.appId.empty()) return;
    // A client that is not yet disconnected is told to leave before the assignment below destroys
    // it.
    if (chatClient_ && chatClient_->State() != ChatState::Disconnected) chatClient_->Disconnect();
    // Kept for the label that OnConnected writes once the connection stands.
    nickName_ = nickName;
    // The game services the client from its main loop; there is no background sending to switch off.
    chatClient_ = std::make_unique<ChatClient>(*this, settings_.client);
    chatClient_->Connect(settings_.appId, version, ChatAuthValues{nickName, {}});
}

// The client object stays in place afterwards, so its state can still be queried; the next Connect
// replaces it.
void LobbyChatController::Disconnect() {
    if (chatClient_) chatClient_->Disconnect(ChatDisconnectCause::DisconnectByClientLogic);
}

bool LobbyChatController::isConnected() const {
    return chatClient_ && chatClient_->State() == ChatState::ConnectedToFrontEnd;
}

bool LobbyChatController::hasLiveClient() const {
    if (!chatClient_) return false;
    ChatState s = chatClient_->State();
    // Rules out the dead states instead of asking for the connected one, so a connection still
    // being set up counts as live although isConnected is false for it.
    return s != ChatState::Uninitialized && s != ChatState::Disconnecting && s != ChatState::Disconnected;
}

void LobbyChatController::Service() {
    if (chatClient_) chatClient_->Service();
    // Applied on each call, so a change to ShowState shows at the next Service with no further
    // step.
    view_.ShowStateText(ShowState);
}

bool LobbyChatController::InPrivateMode() const {
    return chatClient_ && chatClient_->PrivateChannels().count(selectedChannelName) > 0;
}

void LobbyChatController::SendChatMessage(const std::string& inputLine) {
    if (inputLine.empty() || !chatClient_) return;
    // The exact line "test" first sends a block of TestLength zero bytes to the player's own user
    // id, then carries on below as an ordinary message.
    if (inputLine == "test") {
        // TestLength is an editable field, so the buffer is rebuilt when its size no longer
        // matches.
        if (testBytes.size() != static_cast<size_t>(TestLength))
            testBytes = net::Bytes(static_cast<size_t>(TestLength), 0);
        chatClient_->SendPrivateMessage(chatClient_->UserId(), Value(testBytes), true);
    }
    bool privateMode = InPrivateMode();
    std::string privateTarget;
    if (privateMode) {
        // The partner's name is what stands between the first and second colon of the channel
        // name: "a:b" and "a:b:c" both give "b". A name without a colon gives an empty target.
        auto colon = selectedChannelName.find(':');
        privateTarget = colon == std::string::npos ? std::string() : selectedChannelName.substr(colon + 1);
        privateTarget = privateTarget.substr(0, privateTarget.find(':'));
    }
    if (inputLine[0] != '\\') {
        if (privateMode)
            chatClient_->SendPrivateMessage(privateTarget, Value(inputLine), false);
        else
            chatClient_->PublishMessage(selectedChannelName, Value(inputLine));
        return;
    }
    // Splits at the first blank only, so the argument keeps its other blanks: "\msg b hello there"
    // becomes the word "\msg" and the argument "b hello there". With no blank, substr takes the
    // whole line as the word.
    auto blank = inputLine.find(' ');
    std::string word = inputLine.substr(0, blank);
    std::string argument = blank == std::string::npos ? std::string() : inputLine.substr(blank + 1);
    RunCommand(word, argument, privateMode);
}

void LobbyChatController::Invalid(const std::string& word) {
    view_.LogInfo("The command '" + word + "' is invalid.");
}

void LobbyChatController::RunCommand(const std::string& word, const std::string& argument, bool privateMode) {
    bool needsArgument = word == "\\subscribe" || word == "\\s" || word == "\\unsubscribe" || word == "\\u" ||
                         word == "\\msg" || word == "\\join" || word == "\\j";
    // An argument made up only of blanks and commas counts as missing. The branches below rely on
    // this: subscribe and unsubscribe get at least one name, and join may call front() on the
    // list.
    if (needsArgument && SplitAny(argument, " ,").empty()) return Invalid(word);

    if (word == "\\help") return PostHelpToCurrentChannel();
    if (word == "\\state") {
        auto pieces = SplitAny(argument, " ,");
        int status = 0;
        // Without a numeric index there is nothing to set.
        if (pieces.empty() || !ParseInt(pieces[0], status)) return Invalid(word);
        // The status message is an array: a fixed phrase with the index as typed, then one
        // optional piece. "\state 3 lunch" sets status 3 with "i am state 3" and "lunch".
        net::ValueArray message{Value("i am state " + pieces[0])};
        if (pieces.size() > 1) message.emplace_back(pieces[1]);
        chatClient_->SetOnlineStatus(status, Value(std::move(message)));
        return;
    }
    if (word == "\\subscribe" || word == "\\s") {
        chatClient_->Subscribe(SplitAny(argument, " ,"));
        return;
    }
    if (word == "\\unsubscribe" || word == "\\u") {
        chatClient_->Unsubscribe(SplitAny(argument, " ,"));
        return;
    }
    if (word == "\\clear") {
        // A private chat is dropped from the client altogether, while a public channel only loses
        // its messages and stays subscribed.
        if (privateMode) {
            chatClient_->RemovePrivateChannel(selectedChannelName);
        } else if (ChatChannel* channel = chatClient_->TryGetPublicChannel(selectedChannelName)) {
            channel->ClearMessages();
        }
        return;
    }
    if (word == "\\msg") {
        // The first blank or comma ends the user name and the rest is sent unsplit: "b hello, you"
        // goes to "b" as "hello, you". In "b " the cut is at 1 and nothing follows it, so the
        // command is rejected.
        auto cut = argument.find_first_of(" ,");
        if (cut == std::string::npos || cut + 1 >= argument.size()) return Invalid(word);  // no message part
        chatClient_->SendPrivateMessage(argument.substr(0, cut), Value(argument.substr(cut + 1)), false);
        return;
    }
    if (word == "\\join" || word == "\\j") {
        // Only the first name is used. The switch itself happens later, when OnSubscribed reports
        // the channel and shows it.
        chatClient_->Subscribe({SplitAny(argument, " ,").front()});
        return;
    }
    Invalid(word);
}

// The help goes into the displayed text only, not into the channel's messages, so the next
// ShowChannel replaces it.
void LobbyChatController::PostHelpToCurrentChannel() {
    view_.SetCurrentChannelText(view_.GetCurrentChannelText() + HelpText);
}

void LobbyChatController::ShowChannel(const std::string& channelName) {
    if (channelName.empty() || !chatClient_) return;
    // Public channels are searched first, so a public one wins if a private one has the same name.
    ChatChannel* channel = chatClient_->TryGetPublicChannel(channelName);
    if (!channel) channel = chatClient_->TryGetPrivateChannel(channelName);
    // Leaves before the selection is changed, so after a failed lookup the old channel stays
    // selected and on screen.
    if (!channel) return view_.LogInfo("ShowChannel failed to find channel: " + channelName);
    selectedChannelName = channelName;
    view_.SetChannelText(ToUpperAscii(channelName));
    view_.SetCurrentChannelText(channel->ToStringMessages());
}

void LobbyChatController::DebugReturn(ChatDebugLevel level, const std::string& message) {
    if (level == ChatDebugLevel::Error) return view_.LogError(message);
    if (level == ChatDebugLevel::Warning) return view_.LogWarning(message);
    view_.LogInfo(message);
}

void LobbyChatController::OnConnected() {
    if (settings_.appId.empty()) return;
    // The answer comes back through OnSubscribed, which then selects a channel; until then the
    // label set below shows the previous or configured selection.
    if (!ChannelsToJoinOnConnect.empty())
        chatClient_->Subscribe(ChannelsToJoinOnConnect, HistoryLengthToFetch);
    view_.SetUserIdText("Connected as " + nickName_);
    view_.ShowChatPanel(true);
    chatClient_->SetOnlineStatus(kStatusOnline);
    view_.SetChannelText(ToUpperAscii(selectedChannelName));
    view_.ShowChatButton(true);
    chatClient_->SetOnlineStatus(kStatusOnline);
    view_.LogInfo("Lobby Chat connected");
}

void LobbyChatController::OnDisconnected() {
    view_.LogInfo("Lobby chat disconnected");
}

// The player reads what the chat can do now, not the protocol's state names.
static const char* ChatStateWords(ChatState state) {
    switch (state) {
        case ChatState::ConnectedToFrontEnd:
            return "Online";
        case ChatState::Uninitialized:
        case ChatState::Disconnected:
            return "Offline";
        case ChatState::DisconnectingFromNameServer:
        case ChatState::DisconnectingFromFrontEnd:
        case ChatState::Disconnecting:
            return "Leaving chat...";
        default:
            return "Connecting to chat...";
    }
}

void LobbyChatController::OnChatStateChange(ChatState state) {
    view_.SetStateText(ChatStateWords(state));
}

// No greeting is posted for the player: every lobby entry would add a line nobody wrote.
void LobbyChatController::OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>&) {
    // The first name of the batch becomes the selected channel. This is how both the join command
    // and the channels joined on connect reach the screen.
    if (!channels.empty()) ShowChannel(channels.front());
}

void LobbyChatController::OnUnsubscribed(const std::vector<std::string>&) {}

void LobbyChatController::OnGetMessages(const std::string& channel, const std::vector<std::string>&,
                                        const std::vector<Value>&) {
    // The senders and messages passed in are not needed, because ShowChannel rebuilds the text
    // from the channel's own message list. Messages for other channels appear once those are
    // shown.
    if (channel == selectedChannelName) ShowChannel(selectedChannelName);
}

void LobbyChatController::OnPrivateMessage(const std::string&, const Value& message,
                                           const std::string& channelName) {
    // Raw bytes, such as the block sent by "test", are logged by length, as they have no readable
    // text.
    if (auto* bytes = message.tryGet<net::Bytes>())
        view_.LogInfo("Message with byte[].Length: " + std::to_string(bytes->size()));
    if (channelName == selectedChannelName) ShowChannel(channelName);
}

void LobbyChatController::OnStatusUpdate(const std::string& user, int status, bool, const Value& message) {
    view_.LogWarning("status: " + user + " is " + std::to_string(status) +
                     ". Msg:" + (message.isNull() ? std::string() : ChatMessageText(message)));
}

}  // namespace orva::game
