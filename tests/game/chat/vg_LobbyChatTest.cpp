// The lobby chat panel driven like a player: typing into its input field, clicking its send button.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiDriver.h"
#include "game/chat/vg_LobbyChat.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_GameData.h"
#include "net/client/NetworkSession.h"
#include "services/chat/ChatServer.h"
#include "tests/support/Wait.h"

using namespace orva;
using namespace orva::engine;
using namespace orva::engine::ui;
using orva::game::vg_LobbyChat;

namespace {

// The cast is unchecked, so go must carry a RectTransform. The objects passed here all come from
// CreateUiObject.
RectTransform* Rt(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

// The method travels as a string, so a misspelt name still compiles and shows up only when the
// event fires. It has to match the name under which the target's method is registered.
PersistentCall Call(GameObject* target, std::string method) {
    PersistentCall c;
    c.target = target;
    c.method = std::move(method);
    return c;
}

// Stands in for the panel's animator: records the bool parameters it is given.
struct AnimatorProbe : Component {
    // Reading through [] inserts false for a name that was never set. A true reading therefore
    // proves that SetBool ran, while a false one means something only after an earlier true.
    std::map<std::string, bool> bools;
    void SetBool(const std::string& name, bool value) { bools[name] = value; }
};
// AnimatorProbe sits in this file's unnamed namespace, so vg_LobbyChat cannot name the type.
// Registration is what lets SetBool be found by its string name.
ORVA_REGISTER {
    reflect::Register<AnimatorProbe>("LobbyChatAnimatorProbe")
        .base<Component>()
        .method("SetBool", &AnimatorProbe::SetBool);
}

WorldOptions Quiet(const std::string& name) {
    WorldOptions o;
    o.name = name;
    o.logToStderr = false;
    return o;
}

// One device in the lobby: its world, the chat panel's widgets and the vg_LobbyChat wired to them.
struct LobbyDevice {
    // Scope and driver both refer to world, so world must be declared first: members are built in
    // this order and destroyed in reverse, which ends the scope before its world goes away.
    World world;
    World::Scope scope{world};
    UiDriver driver{world};
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    vg_LobbyChat* chat = nullptr;
    GameObject* root = nullptr;
    GameObject* panel = nullptr;
    GameObject* button = nullptr;
    Text* current = nullptr;
    Text* channel = nullptr;
    Text* state = nullptr;
    Text* userId = nullptr;
    InputField* field = nullptr;

    // The nickname serves both as the world's name and as the network session's nickname, which
    // the panel later shows as "Connected as alice". The switch, app id and port are all set
    // before BuildPanel adds the chat component, so they are in place whenever it first reads
    // them.
    LobbyDevice(const std::string& nick, int chatPort, bool useLobbyChat = true,
                std::string appId = "orva-lobby-chat")
        : world(Quiet(nick)) {
        world.log().AddSink(log);
        Assets::Of(world).SetContentRoot(std::filesystem::path(ORVA_SOURCE_DIR) / "content");
        game::vg_GameData::Instance()->UseLobbyChat = useLobbyChat;
        net::ClientConfig config;
        config.nickName = nick;
        net::NetworkSession::Of(world).Attach(world, std::make_unique<net::RoomClient>(config));
        vg_LobbyChat::ServiceSettings().appId = appId;
        vg_LobbyChat::ServiceSettings().client.port = chatPort;
        BuildPanel();
    }

    // Both anchors sit at the parent's lower-left corner, so x and y are measured from there. The
    // pivot is left at its default, and the numbers treat (x, y) as the widget's centre: ChatRoot
    // at (400, 300) with size 800 x 600 spans 0 to 800 and 0 to 600, the whole canvas.
    GameObject* Widget(const std::string& name, Transform* parent, float x, float y, float w, float h) {
        GameObject* go = CreateUiObject(world, name, parent);
        Rt(go)->setAnchors({0, 0}, {0, 0});
        Rt(go)->setSizeDelta({w, h});
        Rt(go)->setAnchoredPosition({x, y});
        return go;
    }
    Text* Label(const std::string& name, Transform* parent, float y) {
        return Widget(name, parent, 400, y, 600, 30)->AddComponent<Text>();
    }

    // The display resolution equals the canvas's reference resolution, so one canvas unit is one
    // screen pixel and the driver's clicks land where the widget coordinates say.
    void BuildPanel() {
        Display::Of(world).SetResolution(800, 600);
        EventSystem::Of(world);
        GameObject* canvas = CreateUiObject(world, "Canvas");
        canvas->AddComponent<Canvas>()->referenceResolution = {800, 600};
        root = Widget("ChatRoot", canvas->transform(), 400, 300, 800, 600);
        panel = Widget("ChatPanel", root->transform(), 400, 300, 800, 600);
        current = Label("CurrentChannelText", panel->transform(), 500);
        channel = Label("ChannelText", panel->transform(), 550);
        GameObject* fieldGo = Widget("InputFieldChat", panel->transform(), 300, 100, 400, 40);
        // The Image gives the field a graphic that the pointer can hit; the send button gets one
        // for the same reason.
        fieldGo->AddComponent<Image>();
        field = fieldGo->AddComponent<InputField>();
        GameObject* fieldLabel = CreateUiObject(world, "Text", fieldGo->transform());
        Rt(fieldLabel)->StretchToParent();
        field->textComponent = fieldLabel->AddComponent<Text>();
        GameObject* send = Widget("SendButton", panel->transform(), 650, 100, 120, 40);
        send->AddComponent<Image>();
        auto* sendButton = send->AddComponent<Button>();
        // The chat button and the two labels below hang under root, not under panel. Hiding the
        // panel leaves them alone, while hiding root takes everything with it.
        button = Widget("ChatButton", root->transform(), 50, 50, 80, 40);
        button->AddComponent<Image>();
        state = Label("StateText", root->transform(), 30);
        userId = Label("UserIdText", root->transform(), 60);

        // The component lives on its own object outside the canvas, so switching ChatRoot off does
        // not deactivate the component that controls it.
        GameObject* host = world.CreateGameObject("Lobby");
        chat = host->AddComponent<vg_LobbyChat>();
        // These references are filled in after AddComponent but before Device runs the first
        // frame, so code that runs in that frame finds them set.
        chat->ChatRoot = root;
        chat->ChatPanel = Rt(panel);
        chat->ChatButton = button;
        chat->InputFieldChat = field;
        chat->CurrentChannelText = current;
        chat->ChannelText = channel;
        chat->StateText = state;
        chat->UserIdText = userId;
        // ChannelText shows the name in capitals, which is why the tests wait for "LOBBY" and not
        // for "Lobby".
        chat->ChannelsToJoinOnConnect = {"Lobby"};
        chat->HistoryLengthToFetch = 10;
        // Wired as the scene wires them: by method name.
        field->onEndEdit.AddPersistentCall(Call(host, "OnEnterSend"));
        sendButton->onClick.AddPersistentCall(Call(host, "OnClickSend"));
    }

    // What the lobby does at start: load the game configuration asynchronously.
    void LoadGameData() { chat->StartTask(game::vg_GameData::AsyncLoadData()); }

    // Types a line and ends the edit with Return held, as a player pressing Enter does.
    void TypeAndEnter(const std::string& line) {
        // The false leaves the edit open, so it is the Return below that ends it.
        driver.Type("InputFieldChat", line, false);
        Input& in = Input::Of(world);
        // The key has to be down in the same frame in which the newline ends the edit, because
        // OnEnterSend sends only when an enter key accompanies the end of editing. The release and
        // the second frame then clear the key, so a later edit that ends by a click is not
        // mistaken for Enter.
        in.PressKey(KeyCode::Return);
        in.TypeText("\n");
        driver.Frame();
        in.ReleaseKey(KeyCode::Return);
        driver.Frame();
    }
    std::string LogText() const {
        std::string all;
        for (auto& e : log->entries()) all += e.message + "\n";
        return all;
    }
    // Several devices can be alive at once, each holding a scope of its own. Opening one here
    // makes the stepped device's world the current one for the length of its frame.
    void Frame() {
        World::Scope s(world);
        driver.Frame();
    }
};

class LobbyChatPanelTest : public ::testing::Test {
  protected:
    // The server's log callback is replaced by an empty one to keep test output short. A failed
    // start is a fatal failure, so the test body does not run without a server.
    void SetUp() override {
        services::chat::ChatServerConfig c;
        c.service.log = [](auto, auto&) {};
        server_ = std::make_unique<services::chat::ChatServer>(c);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // The first frame lets the new component start before the configuration load is launched on
    // it, and the second gives that load a first chance to progress. The returned reference stays
    // valid when more devices are added, because the vector holds pointers and only those move.
    LobbyDevice& Device(const std::string& nick, bool useLobbyChat = true,
                        std::string appId = "orva-lobby-chat") {
        devices_.push_back(std::make_unique<LobbyDevice>(nick, server_->Port(), useLobbyChat, appId));
        LobbyDevice& d = *devices_.back();
        d.Frame();
        d.LoadGameData();
        d.Frame();
        return d;
    }
    // A device whose lobby called Connect and shows the channel "Lobby".
    LobbyDevice& Connected(const std::string& nick) {
        // Being connected comes before being subscribed to a channel, so both are awaited; the
        // header turns to "LOBBY" only with the subscription. A failure is reported with EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        LobbyDevice& d = Device(nick);
        d.chat->Connect("1.0");
        EXPECT_TRUE(Until([&] { return d.chat->isConnected() && d.channel->text() == "LOBBY"; })) << nick;
        return d;
    }
    // Steps all devices between two checks, not just the one being asked about: a line from alice
    // to bob needs alice's client to send it and bob's to receive it.
    bool Until(const std::function<bool()>& done) {
        return orva::test::WaitFor(done, [&] {
            for (auto& d : devices_) d->Frame();
        });
    }
    // Declared before devices_ so that it is destroyed after them: the clients go away while the
    // server is still running.
    std::unique_ptr<services::chat::ChatServer> server_;
    std::vector<std::unique_ptr<LobbyDevice>> devices_;
};

}  // namespace

TEST_F(LobbyChatPanelTest, StartHidesThePanelUntilConnectedThenShowsIt) {
    LobbyDevice& a = Device("alice");
    EXPECT_TRUE(a.chat->subscribed);
    EXPECT_FALSE(a.panel->activeSelf());
    EXPECT_FALSE(a.button->activeSelf());
    EXPECT_TRUE(a.root->activeSelf());
    EXPECT_FALSE(a.chat->isConnected());

    a.chat->Connect("1.0");
    ASSERT_TRUE(Until([&] { return a.chat->isConnected() && a.channel->text() == "LOBBY"; }));
    EXPECT_TRUE(a.panel->activeSelf());
    EXPECT_TRUE(a.button->activeSelf());
    EXPECT_EQ(a.userId->text(), "Connected as alice");
    EXPECT_EQ(a.state->text(), "Online");
    EXPECT_TRUE(a.log->Contains("Lobby Chat connected"));

    // The probe is attached only now, after connecting. Each SetShow call flips isShow and passes
    // the new value on as the parameter "show", so two calls give true and then false.
    auto* animator = a.panel->AddComponent<AnimatorProbe>();
    a.chat->ChatAnimator = animator;
    a.chat->SetShow();
    EXPECT_TRUE(a.chat->isShow);
    EXPECT_TRUE(animator->bools["show"]);
    a.chat->SetShow();
    EXPECT_FALSE(animator->bools["show"]);
}

TEST_F(LobbyChatPanelTest, NoChatWithoutAppIdOrWhenTheGameTurnsItOff) {
    LobbyDevice& noApp = Device("noapp", true, "");
    EXPECT_FALSE(noApp.root->activeSelf());
    EXPECT_FALSE(noApp.chat->enabled());
    // Connect may still be called on a disabled panel. It creates no client, so chatClient stays
    // null.
    noApp.chat->Connect("1.0");
    EXPECT_EQ(noApp.chat->chatClient(), nullptr);

    LobbyDevice& off = Device("off", false);
    // The game's switch takes effect some frames later, hence the wait, whereas the device above
    // is checked straight after Device returns.
    ASSERT_TRUE(Until([&] { return !off.chat->enabled(); }));
    EXPECT_FALSE(off.root->activeSelf());
    EXPECT_FALSE(off.chat->subscribed);
}

TEST_F(LobbyChatPanelTest, EnterSendsTheLineAndEmptiesTheFieldOtherwiseNothing) {
    LobbyDevice& a = Connected("alice");
    LobbyDevice& b = Connected("bob");
    a.TypeAndEnter("hello bob");
    // The field is already empty when TypeAndEnter returns; clearing it does not wait for the
    // server. Bob's copy has to travel, so it is awaited, and compared with ends_with because
    // greetings may stand before it.
    EXPECT_EQ(a.field->text(), "");
    ASSERT_TRUE(Until([&] { return b.current->text().ends_with("alice: hello bob\n"); }))
        << b.current->text();

    // Editing ends without Return (focus moves to the send button's neighbour): nothing is sent.
    a.driver.Type("InputFieldChat", "not sent", false);
    // A click on a plain label takes the focus away and ends the edit with no key held.
    a.driver.Click("ChannelText");
    a.Frame();
    EXPECT_EQ(a.field->text(), "not sent");

    // The send button sends what is typed; had the edit sent it too, that copy would come first.
    a.driver.Click("SendButton");
    ASSERT_TRUE(Until([&] { return b.current->text().ends_with("alice: not sent\n"); }));
    const std::string& seen = b.current->text();
    // Searching from the front and from the back gives the same index only when the text occurs
    // once. With two copies, find would return the first and rfind the last.
    EXPECT_EQ(seen.find("not sent"), seen.rfind("not sent")) << seen;
    EXPECT_EQ(a.field->text(), "");
}

TEST_F(LobbyChatPanelTest, CommandsTypedIntoTheField) {
    LobbyDevice& a = Connected("alice");
    // The field receives \s a,b c, where both the comma and the space separate names. Three
    // channels are subscribed and the first one is shown, as "A" with no messages yet.
    a.TypeAndEnter("\\s a,b c");
    ASSERT_TRUE(Until([&] { return a.channel->text() == "A" && a.current->text() == ""; }))
        << a.channel->text() << " / " << a.current->text();
    // The other two channels are not on display, so their subscriptions are looked up in the
    // client.
    for (auto* name : {"b", "c"})
        ASSERT_TRUE(Until([&] { return a.chat->chatClient()->TryGetPublicChannel(name) != nullptr; }))
            << name;

    a.TypeAndEnter("\\help");
    // The help text is appended locally, so no wait is needed.
    EXPECT_TRUE(a.current->text().ends_with(vg_LobbyChat::HelpText));
    a.TypeAndEnter("test");
    ASSERT_TRUE(Until([&] { return a.log->Contains("Message with byte[].Length: 2048"); }));
    // The exact comparison also shows that the help text is gone: it was never a message of the
    // channel, and the view is rebuilt from the channel's messages when a new one arrives.
    ASSERT_TRUE(Until([&] { return a.current->text() == "alice: test\n"; })) << a.current->text();

    a.TypeAndEnter("\\nope");
    EXPECT_TRUE(a.log->Contains("The command '\\nope' is invalid."));
}

TEST_F(LobbyChatPanelTest, DisconnectByTheLobbyClosesTheChatAndUnregisters) {
    LobbyDevice& a = Connected("alice");
    LobbyDevice& b = Connected("bob");
    // The lobby disconnects the chat before entering a room, by method name like any scene call.
    std::string error;
    ASSERT_TRUE(a.chat->CallMethod("Disconnect", {}, nullptr, &error)) << error;
    // No frame runs between the call and these checks, so Disconnect has to change the local state
    // and the label before it returns. Only bob's notice depends on the server and is awaited.
    EXPECT_FALSE(a.chat->isConnected());
    EXPECT_FALSE(a.chat->subscribed);
    EXPECT_EQ(a.state->text(), "Offline");
    EXPECT_TRUE(a.log->Contains("Lobby chat disconnected"));
    ASSERT_TRUE(Until([&] { return b.log->Contains("status: alice is 0."); }));

    // Connecting again makes a new client, and the panel works as before.
    a.chat->Connect("1.0");
    ASSERT_TRUE(Until([&] { return a.chat->isConnected(); }));
    a.TypeAndEnter("back");
    // The line may arrive before or after alice's new greeting, which waits for the subscription.
    ASSERT_TRUE(Until([&] { return b.current->text().find("alice: back\n") != std::string::npos; }))
        << b.current->text() << "\n--- alice's log:\n"
        << a.LogText();
}

TEST_F(LobbyChatPanelTest, ShippedPanelTemplateIsWiredByItsPersistentListeners) {
    World world(Quiet("template"));
    World::Scope scope(world);
    auto log = std::make_shared<CaptureSink>();
    world.log().AddSink(log);
    Assets::Of(world).SetContentRoot(std::filesystem::path(ORVA_SOURCE_DIR) / "content");
    Display::Of(world).SetResolution(800, 600);
    EventSystem::Of(world);
    net::ClientConfig config;
    config.nickName = "tess";
    net::NetworkSession::Of(world).Attach(world, std::make_unique<net::RoomClient>(config));
    // Set before the template is instantiated, as LobbyDevice does before building its panel.
    vg_LobbyChat::ServiceSettings().client.port = server_->Port();

    GameObject* panel = Resources::Instantiate("LobbyChatPanel", {}, Quaternion());
    ASSERT_NE(panel, nullptr);
    auto* chat = panel->GetComponent<vg_LobbyChat>();
    ASSERT_NE(chat, nullptr);
    // Each entry logged so far becomes a failure of its own, because setting up the world and
    // loading the template are expected to log nothing.
    for (auto& e : log->entries()) ADD_FAILURE() << e.message;
    EXPECT_TRUE(chat->ChatPanel && chat->InputFieldChat && chat->CurrentChannelText && chat->ChannelText &&
                chat->StateText && chat->UserIdText && chat->ChatRoot && chat->ChatButton && chat->Title);
    EXPECT_EQ(chat->ChannelsToJoinOnConnect, std::vector<std::string>{"Lobby"});

    UiDriver driver(world);
    // This world is not in devices_, so the fixture's Until would never step it; this version
    // drives its frames instead.
    auto until = [&](const std::function<bool()>& done) {
        return orva::test::WaitFor(done, [&] { driver.Frame(); });
    };
    chat->StartTask(game::vg_GameData::AsyncLoadData());
    // The configuration load spans frames, and the panel counts as subscribed only once it has
    // been taken in, so Connect waits for that.
    ASSERT_TRUE(until([&] { return chat->subscribed; }));
    chat->Connect("1.0");
    ASSERT_TRUE(until([&] { return chat->isConnected() && driver.TextOf("ChannelText") == "LOBBY"; }));
    EXPECT_EQ(chat->CurrentChannelText->text(), "");

    driver.Type("InputFieldChat", "from the panel", false);
    // The keypad's enter key is used here and Return in TypeAndEnter, so both keys are covered as
    // ways to send.
    Input::Of(world).PressKey(KeyCode::KeypadEnter);
    Input::Of(world).TypeText("\n");
    driver.Frame();
    Input::Of(world).ReleaseKey(KeyCode::KeypadEnter);
    ASSERT_TRUE(until([&] { return chat->CurrentChannelText->text().ends_with("tess: from the panel\n"); }));

    EXPECT_FALSE(chat->isShow);
    // BuildPanel gives its ChatButton no Button component, so this is the only place where a click
    // on it is tested. The click must reach the toggle through the listener stored in the
    // template.
    ASSERT_TRUE(driver.Click("ChatButton"));
    EXPECT_TRUE(chat->isShow);
}
