/*
 * Runs lobby chat controllers against a real chat server, with the panel replaced by a view that
 * records what it is told. A typed line enters through SendChatMessage, where it is either handled
 * as a command or sent to the selected channel. Replies and other players' lines reach a view
 * while its controller is being serviced, so tests wait through PumpUntil, which services all
 * joined players in turn. Some effects are local and are checked at once, without pumping. The
 * last test needs no server and covers a controller without an application id.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "game/chat/LobbyChatController.h"
#include "game/chat/LobbyChatView.h"
#include "services/chat/ChatServer.h"
#include "tests/support/Wait.h"

using namespace orva::game;
using namespace orva::net;
using namespace orva::net::chat;
using orva::services::chat::ChatServer;
using orva::services::chat::ChatServerConfig;

namespace {

// The lobby panel's widgets and log, as plain fields.
struct FakeView : LobbyChatView {
    // The controller can read current back through GetCurrentChannelText, so this field must hold
    // exactly the text last set.
    std::string state, userId, channel, current;
    bool stateShown = false, panelShown = false, buttonShown = false;
    std::vector<std::string> infos, warnings, errors;

    void SetStateText(const std::string& t) override { state = t; }
    void SetUserIdText(const std::string& t) override { userId = t; }
    void SetChannelText(const std::string& t) override { channel = t; }
    void SetCurrentChannelText(const std::string& t) override { current = t; }
    std::string GetCurrentChannelText() const override { return current; }
    void ShowStateText(bool s) override { stateShown = s; }
    void ShowChatPanel(bool s) override { panelShown = s; }
    void ShowChatButton(bool s) override { buttonShown = s; }
    void LogInfo(const std::string& t) override { infos.push_back(t); }
    void LogWarning(const std::string& t) override { warnings.push_back(t); }
    void LogError(const std::string& t) override { errors.push_back(t); }
    // Matches a whole line, and looks at infos alone; warnings and errors are checked through
    // their own lists.
    bool Logged(const std::string& t) const {
        return std::find(infos.begin(), infos.end(), t) != infos.end();
    }
};

// The view is declared before the controller that is built on it, so the controller is destroyed
// first.
struct Player {
    FakeView view;
    std::unique_ptr<LobbyChatController> chat;
};

class LobbyChatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ChatServerConfig c;
        c.service.log = [](auto, auto&) {};
        server_ = std::make_unique<ChatServer>(c);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // A player whose lobby chat connected and shows the channel "Lobby".
    Player& Join(const std::string& nick) {
        auto p = std::make_unique<Player>();
        LobbyChatSettings s;
        s.appId = "orva-test";
        // The port comes from the running server, so a player can be built only after SetUp has
        // started it.
        s.client.port = server_->Port();
        p->chat = std::make_unique<LobbyChatController>(p->view, s);
        p->chat->ChannelsToJoinOnConnect = {"Lobby"};
        p->chat->HistoryLengthToFetch = 5;
        p->chat->Connect("1.0", nick);
        // The player must be in the list before the wait below, because PumpUntil services listed
        // players and this connection would otherwise make no progress.
        players_.push_back(std::move(p));
        Player& me = *players_.back();
        EXPECT_TRUE(PumpUntil([&] { return me.view.channel == "LOBBY"; })) << nick;
        return me;
    }
    // Services every player between checks, not just the one being watched, since a line from bob
    // to alice needs both ends to run.
    bool PumpUntil(const std::function<bool()>& done) {
        return orva::test::WaitFor(done, [&] {
            for (auto& p : players_) p->chat->Service();
        });
    }
    std::unique_ptr<ChatServer> server_;
    // Declared after the server, so the players are destroyed while it still exists. Holding them
    // by pointer keeps the references returned by Join valid when a later join makes the vector
    // grow.
    std::vector<std::unique_ptr<Player>> players_;
};

}  // namespace

TEST_F(LobbyChatTest, ConnectingShowsThePanelAndSelectsTheFirstChannelWithoutPostingAnything) {
    Player& a = Join("alice");
    EXPECT_TRUE(a.chat->isConnected());
    EXPECT_EQ(a.view.userId, "Connected as alice");
    EXPECT_TRUE(a.view.panelShown);
    EXPECT_TRUE(a.view.buttonShown);
    EXPECT_TRUE(a.view.stateShown);
    EXPECT_EQ(a.view.state, "Online") << "the player reads words, not protocol states";
    EXPECT_TRUE(a.view.Logged("Lobby Chat connected"));
    EXPECT_EQ(a.chat->selectedChannelName, "Lobby");
    EXPECT_EQ(a.view.channel, "LOBBY");
    // Empty text shows that joining posted no greeting to the channel.
    EXPECT_EQ(a.view.current, "");

    // A later player gets the history, and everyone sees each line once.
    a.chat->SendChatMessage("first");
    ASSERT_TRUE(PumpUntil([&] { return a.view.current == "alice: first\n"; }));
    Player& b = Join("bob");
    ASSERT_TRUE(PumpUntil([&] { return b.view.current == "alice: first\n"; })) << b.view.current;
    b.chat->SendChatMessage("hello");
    ASSERT_TRUE(PumpUntil([&] { return a.view.current.ends_with("bob: hello\n"); }));
    // The wait above looks at the ending only; full equality also rules out a repeated line.
    EXPECT_EQ(a.view.current, "alice: first\nbob: hello\n");

    a.chat->Disconnect();
    EXPECT_FALSE(a.chat->isConnected());
    EXPECT_TRUE(a.view.Logged("Lobby chat disconnected"));
    EXPECT_EQ(a.view.state, "Offline");
}

// Commas and spaces both separate names, so "a,b c" gives three channels, and "a" becomes the
// selected one.
TEST_F(LobbyChatTest, SubscribeCommandJoinsEveryListedChannelAndSelectsTheFirst) {
    Player& a = Join("alice");
    a.chat->SendChatMessage("\\s a,b c");
    ASSERT_TRUE(PumpUntil([&] { return a.chat->selectedChannelName == "a"; }));
    for (auto* name : {"a", "b", "c"})
        ASSERT_TRUE(PumpUntil([&] { return a.chat->chatClient()->TryGetPublicChannel(name) != nullptr; }))
            << name;
    EXPECT_EQ(a.view.channel, "A");
    EXPECT_EQ(a.view.current, "");
}

// Lobby is already subscribed from connecting, so this covers joining a channel a second time
// while another one is selected.
TEST_F(LobbyChatTest, JoinSubscribesAgainAndSelectsWhenConfirmed) {
    Player& a = Join("alice");
    a.chat->SendChatMessage("\\s x");
    ASSERT_TRUE(PumpUntil([&] { return a.chat->selectedChannelName == "x"; }));
    a.chat->SendChatMessage("\\join Lobby");
    ASSERT_TRUE(PumpUntil([&] { return a.chat->selectedChannelName == "Lobby"; }));
    ASSERT_TRUE(PumpUntil([&] { return a.view.channel == "LOBBY"; })) << a.view.channel;
}

TEST_F(LobbyChatTest, HelpIsShownUnderTheMessagesUntilTheNextMessage) {
    Player& a = Join("alice");
    Player& b = Join("bob");
    std::string before = b.view.current;
    b.chat->SendChatMessage("\\help");
    // Checked without pumping: the help is appended to the local view and does not wait for the
    // server.
    EXPECT_EQ(b.view.current, before + LobbyChatController::HelpText);
    EXPECT_TRUE(LobbyChatController::HelpText.starts_with(
        "\n    -- HELP --\nTo subscribe to channel(s):\n\t<color=#E07B00>\\subscribe"));
    EXPECT_TRUE(LobbyChatController::HelpText.ends_with(
        "(private chats get closed):\n\t<color=#E07B00>\\clear</color>"));
    EXPECT_NE(LobbyChatController::HelpText.find("<color=green>3</color> = Away \n<color=green>4</color>"),
              std::string::npos);
    a.chat->SendChatMessage("anyone?");
    ASSERT_TRUE(PumpUntil([&] { return b.view.current.ends_with("alice: anyone?\n"); }));
    // The next message redraws the text from the channel's own messages, and the help was never
    // one of them.
    EXPECT_EQ(b.view.current.find("HELP"), std::string::npos);
}

TEST_F(LobbyChatTest, TestSendsBytesToOneselfAndPublishesTheWord) {
    Player& a = Join("alice");
    a.chat->SendChatMessage("test");
    ASSERT_TRUE(PumpUntil([&] { return a.view.Logged("Message with byte[].Length: 2048"); }));
    ASSERT_TRUE(PumpUntil([&] { return a.view.current.ends_with("alice: test\n"); }));
    // A private channel is named with one's own name first and the other side second, so writing
    // to oneself gives "alice:alice".
    auto* self = a.chat->chatClient()->TryGetPrivateChannel("alice:alice");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->Messages().at(0).get<Bytes>().size(), 2048u);
}

TEST_F(LobbyChatTest, UnknownAndIncompleteCommandsAreLoggedAndSendNothing) {
    Player& a = Join("alice");
    Player& b = Join("bob");
    std::string seen = a.view.current;
    // Waiting for both warnings now fixes the baseline; a late one would otherwise look like a
    // status sent by a refused command below.
    ASSERT_TRUE(PumpUntil([&] { return a.view.warnings.size() == 2; }));  // bob's two "online" on connecting
    struct Case {
        const char* line;
        const char* word;
    } cases[] = {
        {"\\dance now", "\\dance"},
        {"\\s", "\\s"},
        {"\\subscribe ", "\\subscribe"},
        {"\\u ,", "\\u"},
        {"\\msg", "\\msg"},
        {"\\msg bob", "\\msg"},
        {"\\j", "\\j"},
        {"\\state", "\\state"},
        {"\\state busy", "\\state"},
        {"\\Help", "\\Help"},
    };
    for (auto& tc : cases) {
        b.chat->SendChatMessage(tc.line);
        EXPECT_TRUE(b.view.Logged(std::string("The command '") + tc.word + "' is invalid.")) << tc.line;
    }
    b.chat->SendChatMessage("");
    // A line sent after them arrives after anything they could have sent.
    b.chat->SendChatMessage("marker");
    ASSERT_TRUE(PumpUntil([&] { return a.view.current.find("marker") != std::string::npos; }));
    ASSERT_TRUE(a.view.current.starts_with(seen)) << a.view.current;
    EXPECT_EQ(a.view.current.substr(seen.size()).find('\\'), std::string::npos) << a.view.current;
    // The one channel left is Lobby, so the refused subscribe, unsubscribe and join lines changed
    // nothing.
    EXPECT_EQ(b.chat->chatClient()->PublicChannels().size(), 1u);
    EXPECT_TRUE(b.chat->chatClient()->PrivateChannels().empty());
    EXPECT_EQ(a.view.warnings.size(), 2u);  // no status update from the refused "\\state" lines
}

TEST_F(LobbyChatTest, PrivateMessagesStateAndClear) {
    Player& a = Join("alice");
    Player& b = Join("bob");
    a.chat->SendChatMessage("\\msg bob,see you in the arena");
    // The comma ends the recipient's name, and the spaces after it stay part of the message. Bob's
    // side of the channel is "bob:alice", while alice's is "alice:bob".
    ASSERT_TRUE(PumpUntil([&] { return b.chat->chatClient()->TryGetPrivateChannel("bob:alice"); }));
    b.chat->ShowChannel("bob:alice");
    EXPECT_EQ(b.view.channel, "BOB:ALICE");
    EXPECT_EQ(b.view.current, "alice: see you in the arena\n");
    // In private mode plain lines go to the other side of the private channel.
    b.chat->SendChatMessage("ok");
    ASSERT_TRUE(PumpUntil([&] { return b.view.current == "alice: see you in the arena\nbob: ok\n"; }))
        << b.view.current;
    auto* aSide = a.chat->chatClient()->TryGetPrivateChannel("alice:bob");
    ASSERT_TRUE(aSide);
    // The sender keeps a copy too: alice's side holds her own line and bob's answer.
    ASSERT_TRUE(PumpUntil([&] { return aSide->MessageCount() == 2; }));

    ASSERT_TRUE(PumpUntil([&] { return a.view.warnings.size() == 2; }));
    EXPECT_EQ(a.view.warnings.back(), "status: bob is 2. Msg:");
    // The number is the new status and the rest of the line travels with it as the message.
    b.chat->SendChatMessage("\\state 3 lunch");
    ASSERT_TRUE(PumpUntil([&] { return a.view.warnings.size() == 3; }));
    EXPECT_NE(a.view.warnings.back().find("status: bob is 3. Msg:"), std::string::npos)
        << a.view.warnings.back();
    EXPECT_NE(a.view.warnings.back().find("lunch"), std::string::npos);

    // The effect depends on the selection: a private channel is closed, while a public one, as
    // with Lobby below, stays and loses its messages.
    b.chat->SendChatMessage("\\clear");
    EXPECT_FALSE(b.chat->chatClient()->TryGetPrivateChannel("bob:alice"));
    b.chat->ShowChannel("Lobby");
    b.chat->SendChatMessage("in the lobby");
    ASSERT_TRUE(PumpUntil([&] { return b.view.current == "bob: in the lobby\n"; })) << b.view.current;
    b.chat->SendChatMessage("\\clear");
    EXPECT_EQ(b.chat->chatClient()->TryGetPublicChannel("Lobby")->MessageCount(), 0u);
    EXPECT_NE(b.view.current, "");  // not redrawn

    // An unknown name is logged and leaves the previous selection in place.
    b.chat->ShowChannel("nowhere");
    EXPECT_TRUE(b.view.Logged("ShowChannel failed to find channel: nowhere"));
    EXPECT_EQ(b.chat->selectedChannelName, "Lobby");
}

TEST(LobbyChatWithoutService, NoApplicationIdMeansNoClient) {
    FakeView view;
    LobbyChatSettings settings;
    // Without an id, Connect creates no client, and the calls that follow must cope with that and
    // log no information lines.
    settings.appId.clear();
    LobbyChatController chat(view, settings);
    chat.Connect("1.0", "alice");
    EXPECT_EQ(chat.chatClient(), nullptr);
    EXPECT_FALSE(chat.isConnected());
    chat.SendChatMessage("hello");
    chat.Disconnect();
    chat.Service();
    EXPECT_TRUE(view.infos.empty());
}
