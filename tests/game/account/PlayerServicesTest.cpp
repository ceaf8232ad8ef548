// The player services over the real account service, driven through the shipped scenes: a support
// ticket filed from the sign-in screen, answered by staff in the administration scene, read and
// closed; the service-wide numbers of the administration scene.
#include <memory>

#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/player_services/vg_FriendList.h"
#include "game/player_services/vg_SupportTicket.h"
#include "tests/game/account/LoginDevice.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;
using testing::Player;
using testing::ServiceUnderTest;
using T = game::vg_LoginProDataBase::URLType;

// Drives the shipped support, administration and friend-list screens against a running account
// service, once per store named at the end. Screen devices click and type as a user would, while
// plain protocol players set up accounts and read back what the service stored. Each test calls
// Start first, since the devices and players are built on the service it creates. Screens change
// after a reply arrives, so steps that depend on the service wait with Until before comparing. Two
// data directories stand for two machines, one for the player and one for staff.
class PlayerServices : public ::testing::TestWithParam<std::string> {
  protected:
    void Start() {
        service_ = std::make_unique<ServiceUnderTest>(GetParam(), testing::TestConfig());
        std::string why;
        if (!service_->start(&why)) {
            if (GetParam() == "postgres") GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
            FAIL() << why;
        }
        player_ = testing::MakeTempDir("orva-support-player");
        staff_ = testing::MakeTempDir("orva-support-staff");
    }
    void TearDown() override {
        // An empty path means Start returned before creating the directories, so there is nothing
        // to delete.
        for (const auto& d : {player_, staff_})
            if (!d.empty()) fs::remove_all(d);
    }
    // Registers an ordinary account and then raises its status directly in the store. The sign-in
    // here precedes the change, so staff rights show up at the next sign-in, which the test makes
    // on the staff device.
    void MakeStaff(const std::string& name, const std::string& nick, const std::string& pass) {
        Player p(*service_);
        ASSERT_TRUE(p.registerAndSignIn(name, nick, pass));
        service_->sql("UPDATE accounts SET status = 1 WHERE login_name = ?", {name});
    }
    // Looks the rows up afresh on each call. The world owns the objects and a row goes once its
    // ticket is answered, so do not keep these pointers across waits.
    static std::vector<game::vg_SupportTicket*> Rows(LoginDevice& d) {
        return d.In([&] { return d.world().FindObjectsOfType<game::vg_SupportTicket>(); });
    }

    std::unique_ptr<ServiceUnderTest> service_;
    std::string player_, staff_;
};

TEST_P(PlayerServices, ATicketIsFiledAnsweredByStaffReadAndClosed) {
    Start();
    MakeStaff("warden", "Warden", "warden-pass");
    Player ann(*service_);
    ASSERT_TRUE(ann.registerAndSignIn("ann", "Ann", "ann-pass"));
    {
        // The block ends this device's life before the last part of the test opens the same
        // directory with a second one.
        LoginDevice d(*service_, player_);
        EXPECT_TRUE(d.Visible("SupportLoginBlock")) << "blocked until signed in";
        ASSERT_TRUE(d.SignIn("ann", "ann-pass"));
        ASSERT_TRUE(d.Until([&] { return !d.Visible("SupportLoginBlock"); }));
        EXPECT_FALSE(d.Visible("TicketReplyWindow")) << "no open ticket yet";
        ASSERT_TRUE(d.Click("SupportButton"));
        // Reads the position again on each poll. The wait below compares with exactly 0, so it
        // also requires the slide to finish on that value and not merely near it.
        auto x = [&] {
            return d.In([&] {
                return d.world()
                    .Find("SupportWindow")
                    ->GetComponent<engine::ui::RectTransform>()
                    ->anchoredPosition()
                    .x;
            });
        };
        ASSERT_TRUE(d.Until([&] { return x() == 0.0f; })) << "the window slides in and stops at 0";
        // Title of 3 or more and a message of 14 or more characters.
        struct Case {
            const char* title;
            const char* message;
            bool enabled;
        };
        // The first two cases each miss one limit by a single character: 13 in the message with a
        // title of 3, then 2 in the title with a message of 14. The third sits exactly on both
        // limits and enables the button.
        for (const Case& c : {Case{"Lag", "Thirteen char", false}, Case{"La", "Fourteen chars", false},
                              Case{"Lag", "Fourteen chars", true}}) {
            d.Type("TicketTitleInput", c.title);
            d.Type("TicketContentInput", c.message);
            EXPECT_EQ(d.Interactable("TicketSendButton"), c.enabled) << c.title << " / " << c.message;
        }
        // The title is still "Lag" from the last case above, and that is what staff see later.
        d.Type("TicketContentInput", "The room list is empty after a match.");
        ASSERT_TRUE(d.Click("TicketSendButton"));
        ASSERT_TRUE(d.Until([&] { return d.Text("LogText") == "Summited!"; })) << d.Text("LogText");
        EXPECT_EQ(d.Text("TicketReplyText"), "AWAITING FOR REPLY...");
        EXPECT_FALSE(d.Interactable("TicketCloseButton")) << "only an answered ticket can be closed";
    }
    // A normal account gets no ticket list.
    auto list = ann.post(T::Support, game::AccountRequests::TicketList(service_->asset, ann.acting()));
    EXPECT_TRUE(game::AccountAnswers::TicketList(list.body).empty()) << list.body;
    {
        LoginDevice s(*service_, staff_);
        ASSERT_TRUE(s.SignIn("warden", "warden-pass"));
        ASSERT_TRUE(s.Click("AdminPanelButton"));
        ASSERT_TRUE(s.Until([&] { return s.Scene() == "AdminPanel"; }));
        // Two accounts, both signed in today, none banned.
        ASSERT_TRUE(s.Until([&] { return !s.Text("PlayersCount").empty(); }));
        EXPECT_EQ(s.Text("PlayersCount"), "2");
        EXPECT_EQ(s.Text("LastPlayersCount"), "2");
        EXPECT_EQ(s.Text("BannedCount"), "0");
        EXPECT_FALSE(s.Text("GamePlayTime").empty());
        ASSERT_TRUE(s.Click("TicketsButton"));
        ASSERT_TRUE(s.Until([&] { return Rows(s).size() == 1; }));
        s.In([&] { Rows(s)[0]->Select(); });
        EXPECT_EQ(s.Text("TicketTitleText"), "Lag");
        EXPECT_EQ(s.Text("TicketNameText"), "Ann");
        EXPECT_EQ(s.Text("TicketMessageText"), "The room list is empty after a match.");
        EXPECT_EQ(s.FieldText("TicketReplyInput"), "Reply...");
        // Replaces the prompt text, so the player later receives exactly this sentence without
        // "Reply..." in front.
        s.Type("TicketReplyInput", "Fixed in the next update.");
        ASSERT_TRUE(s.Click("TicketReplyButton"));
        ASSERT_TRUE(s.Until([&] { return Rows(s).empty(); })) << "the answered row goes";
        EXPECT_EQ(s.Text("TicketTitleText"), "");
    }
    // The device signs in again with the password it keeps; the check shows the answer.
    LoginDevice d(*service_, player_);
    ASSERT_TRUE(d.Until([&] { return d.Visible("SignedInPanel"); }));
    // The close button stays disabled while a ticket awaits its reply, so requiring both
    // conditions waits for the answered state.
    ASSERT_TRUE(
        d.Until([&] { return d.Visible("TicketReplyWindow") && d.Interactable("TicketCloseButton"); }));
    EXPECT_EQ(d.Text("TicketMessageText"), "The room list is empty after a match.");
    EXPECT_EQ(d.Text("TicketReplyText"), "Fixed in the next update.");
    ASSERT_TRUE(d.Click("SupportButton"));
    ASSERT_TRUE(d.Click("TicketCloseButton"));
    ASSERT_TRUE(d.Until([&] { return d.Text("LogText") == "Close ticket!"; })) << d.Text("LogText");
    EXPECT_FALSE(d.Visible("TicketReplyWindow"));
    // Asks the service itself, because a hidden window alone would not prove that the ticket was
    // closed there. The lookup uses the nickname, not the login name.
    auto check = ann.post(T::Support, game::AccountRequests::TicketCheck(service_->asset, "Ann"));
    EXPECT_FALSE(game::AccountAnswers::TicketCheck(check.body)) << check.body;
}

TEST_P(PlayerServices, ASignedInPlayersFriendsAreKeptWithTheAccount) {
    Start();
    Player bea(*service_);
    ASSERT_TRUE(bea.registerAndSignIn("bea", "Bea", "bea-pass"));
    // Signs in again on each call, so every poll compares with the service's current record and
    // not with anything the device holds.
    auto friendsOf = [&] {
        return game::AccountAnswers::SignIn(bea.signIn("bea", "bea-pass").body, "")->FriendList;
    };
    auto list = [](LoginDevice& d) {
        return d.In([&] { return d.world().FindObjectOfType<game::vg_FriendList>(true); });
    };
    {
        LoginDevice d(*service_, player_);
        ASSERT_TRUE(d.SignIn("bea", "bea-pass"));
        ASSERT_TRUE(d.Click("ContinueButton"));
        ASSERT_TRUE(d.Until([&] { return d.Scene() == "MainMenu" && list(d); }));
        // AddFriend takes no argument and works from the input field, so the name has to be set
        // just before each call.
        for (const char* name : {"Cid", "Dot"})
            d.In([&] {
                list(d)->FriendNameInput->setText(name);
                list(d)->AddFriend();
            });
        ASSERT_TRUE(d.Until([&] { return friendsOf() == std::vector<std::string>{"Cid", "Dot"}; }));
        // Removal starts after both names were seen in the account, so the final list cannot be
        // explained by an addition that never arrived.
        d.In([&] { list(d)->RemoveFriend("Cid"); });
        // Kept in the record once the service confirmed it.
        ASSERT_TRUE(d.Until([&] {
            return friendsOf() == std::vector<std::string>{"Dot"} &&
                   d.database()->LocalUser->FriendList == std::vector<std::string>{"Dot"};
        }));
        EXPECT_TRUE(d.Logged("Friend list save in database!"));
    }
    // Another device of the same account reads them from the account, not from its own store.
    fs::remove_all(player_);
    // With the directory gone there is no kept password either, so this device has to sign in
    // explicitly, unlike the returning one in the ticket test.
    LoginDevice d(*service_, player_);
    ASSERT_TRUE(d.SignIn("bea", "bea-pass"));
    ASSERT_TRUE(d.Click("ContinueButton"));
    ASSERT_TRUE(d.Until([&] { return d.Scene() == "MainMenu" && list(d); }));
    d.In([&] { list(d)->GetFriendsStore(); });
    EXPECT_EQ(list(d)->Friends, std::vector<std::string>{"Dot"});
}

INSTANTIATE_TEST_SUITE_P(Stores, PlayerServices, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace orva::test
