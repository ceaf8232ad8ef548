// The login scene over the real account service: registration with the mailed link, sign-in, the
// remembered sign-in across restarts and its protected store, reset and change of the password, and
// the ban checks at login and during play.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "game/account/CredentialStore.h"
#include "game/core/Prefs.h"
#include "game/player_services/vg_RankingPro.h"
#include "game/player_services/vg_RankingUIPro.h"
#include "tests/game/account/LoginDevice.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;
using testing::Player;
using testing::ServiceUnderTest;
using T = game::vg_LoginProDataBase::URLType;

// Plays whole account stories through the login scene against a running service, once for each
// kind of store named by the test parameter. A test calls Start first, which brings up the service
// and an empty device folder; until then service_ is null. LoginDevice objects then act as the
// player's machine on that folder, and building a second one on it stands for a restart. Player
// objects talk to the same service without any screen, to prepare accounts and to check that what
// the screen reports has really happened there. Staff and Ban give the tests a warden who can ban.
class LoginScene : public ::testing::TestWithParam<std::string> {
  protected:
    void Start(accounts::AccountsConfig config = testing::TestConfig()) {
        service_ = std::make_unique<ServiceUnderTest>(GetParam(), config);
        std::string why;
        // SQLite has to start everywhere, so a failure there fails the test; PostgreSQL depends on
        // the machine, so its tests are skipped with the reason.
        if (!service_->start(&why)) {
            if (GetParam() == "postgres") GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
            FAIL() << why;
        }
        data_ = testing::MakeTempDir("orva-login-device");
    }
    void TearDown() override {
        // data_ is still empty when Start gave up early. The devices are locals of the test body,
        // so they have closed by now and nothing writes to the folder while it is removed.
        if (!data_.empty()) fs::remove_all(data_);
    }
    // The newest mail to the address, or "".
    std::string MailTo(const std::string& address) {
        std::string body;
        // Each match overwrites the one before, so the last in the list wins; this is the newest
        // mail as long as ListMails goes from old to new.
        for (const auto& m : accounts::ListMails(service_->server().database(), true))
            if (m.recipient == address) body = m.body;
        return body;
    }
    // A signed-in staff account of the service, for bans.
    std::unique_ptr<Player> Staff() {
        auto p = std::make_unique<Player>(*service_);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(p->registerAndSignIn("warden", "Warden", "warden-pass"));
        // Registration makes a normal user, so the status is raised directly in the table; 1 is
        // the value that reads back as Admin.
        service_->sql("UPDATE accounts SET status = 1 WHERE login_name = ?", {std::string("warden")});
        p->password = "warden-pass";
        p->user.LoginName = "warden";
        return p;
    }
    void Ban(Player& staff, const std::string& name, const std::string& address) {
        auto r = staff.post(T::Ban,
                            game::AccountRequests::Ban(service_->asset, name, "cheating", address, staff.acting()));
        ASSERT_NE(r.body.find("success"), std::string::npos) << r.body;
    }

    std::unique_ptr<ServiceUnderTest> service_;
    std::string data_;
};

// Follows one account over three devices on the same folder: the first registers and signs in with
// remember on, the second must sign in by itself, and the third finds a damaged store and must
// not.
TEST_P(LoginScene, RegisterVerifyByMailSignInAndTheRememberedSignInSurvivesARestart) {
    auto config = testing::TestConfig();
    config.emailVerification = "always";
    Start(config);
    {
        LoginDevice d(*service_, data_, true);
        ASSERT_TRUE(d.Until([&] { return d.Visible("SignInPanel") && d.Interactable("GuestButton"); }))
            << "an empty ban list lets the device play as a guest";
        ASSERT_TRUE(d.Click("CreateAccountButton"));
        ASSERT_TRUE(d.Until([&] { return d.Visible("SignUpPanel"); }));
        d.Type("SignUpUserInput", "ada_lovelace");
        EXPECT_EQ(d.FieldText("SignUpUserInput"), "adalovelace") << "the underscore is removed as typed";
        d.Type("SignUpUserInput", "ada lovelace");
        d.Type("SignUpNickInput", "ada lovelace");
        d.Type("SignUpEmailInput", "ada@example.org");
        d.Type("SignUpPasswordInput", "analytical");
        d.Type("SignUpRePasswordInput", "analytical");
        ASSERT_TRUE(d.Click("RegisterButton"));
        // Checked without waiting, since the refusal shows in the same frame as the click. Login
        // name and nick are both "ada lovelace" here; the next nick, Ada, differs and passes.
        EXPECT_EQ(d.Text("LogText"), "Nick name can't be same as Login Name.");
        d.Type("SignUpNickInput", "Ada");
        ASSERT_TRUE(d.Click("RegisterButton"));
        ASSERT_TRUE(d.Until([&] { return d.Visible("RegisteredPanel"); })) << d.Text("LogText");
        EXPECT_EQ(d.Text("LogText"), "Register success!");

        // Not active until the mailed link is opened.
        ASSERT_TRUE(d.Click("RegisteredSignIn"));
        d.Until([&] { return d.Visible("SignInPanel"); });
        d.Type("UserNameInput", "ada lovelace");
        d.Type("PasswordInput", "analytical");
        ASSERT_TRUE(d.Click("SignInButton"));
        // Name and password are right, so it is the unopened link alone that holds the sign-in
        // back.
        ASSERT_TRUE(d.Until([&] { return d.Visible("NotActivePanel"); })) << d.Text("LogText");

        std::smatch link;
        // Kept in a named variable because the match object holds iterators into this string and
        // is read again below.
        const std::string mail = MailTo("ada@example.org");
        ASSERT_TRUE(std::regex_search(mail, link, std::regex("http://\\S+verify\\?key=\\S+"))) << mail;
        http::HttpClient browser;
        // Opening the link with a separate HTTP client stands for the player's browser; the device
        // learns of it only by signing in again.
        EXPECT_FALSE(testing::Get(browser, link.str()).failed());

        ASSERT_TRUE(d.Click("NotActiveBack"));
        ASSERT_TRUE(d.SignIn("ada lovelace", "analytical", true)) << d.Text("LogText");
        EXPECT_EQ(d.Text("LoginSuccessText"), "Welcome Ada");
        EXPECT_EQ(d.Text("KillsValue"), "0");
        EXPECT_EQ(d.Text("CoinsValue"), std::to_string(config.initialCoins));
        EXPECT_FALSE(d.Visible("AdminPanelButton"));
        game::vg_DataBase* db = d.database();
        ASSERT_TRUE(db && db->isSignedIn());
        // While signed in, the password itself is held in memory, which is why the files on disk
        // are examined separately below.
        EXPECT_EQ(db->CacheAccessToken(), "analytical");
    }
    // The password is sealed, never in the plain preferences; key and store are private files.
    std::ifstream prefs(fs::path(data_) / "player.prefs.json");
    std::string prefsText((std::istreambuf_iterator<char>(prefs)), {});
    EXPECT_EQ(prefsText.find("analytical"), std::string::npos) << prefsText;
    for (const char* f : {"credentials.key", "credentials.bin"}) {
        struct stat st{};
        ASSERT_EQ(::stat((fs::path(data_) / f).c_str(), &st), 0) << f;
        // The mask drops the file type bits and leaves the permissions; 0600 is read and write for
        // the owner and nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    {
        LoginDevice d(*service_, data_, true);
        // Nothing is typed on this device: the welcome panel can only come from what the first one
        // left in the folder.
        ASSERT_TRUE(d.Until([&] { return d.Visible("SignedInPanel"); })) << "the remembered sign-in";
        EXPECT_EQ(d.FieldText("UserNameInput"), "ada lovelace") << "the remembered name";
        ASSERT_TRUE(d.Click("ContinueButton"));
        ASSERT_TRUE(d.Until([&] { return d.Scene() == "MainMenu"; }));
        EXPECT_TRUE(d.database()->isSignedIn()) << "the signed-in user object survives the scene change";
    }
    // One changed byte: the store is refused with a message, nothing signs in with it.
    {
        // Flipped, not overwritten: a fixed byte would leave the store as it was whenever it held that
        // byte there already.
        std::fstream f(fs::path(data_) / "credentials.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(-3, std::ios::end);
        char byte = 0;
        ASSERT_TRUE(f.get(byte));
        // Reading the byte moved the position past it, so without this seek the next byte would be
        // changed instead; a file stream also needs a seek between reading and writing.
        f.seekp(-3, std::ios::end);
        f.put(static_cast<char>(byte ^ 0xff));
    }
    LoginDevice d(*service_, data_, true);
    // The message is there right after construction, because the store is opened while the scene
    // loads.
    EXPECT_TRUE(d.Logged("was changed or damaged"));
    EXPECT_NE(d.Text("LogText").find("changed or damaged"), std::string::npos) << d.Text("LogText");
    for (int i = 0; i < 60; ++i) d.Until([] { return true; });
    EXPECT_FALSE(d.database()->isSignedIn());
    EXPECT_FALSE(d.Visible("SignedInPanel"));
    // Signing in again replaces the refused store.
    ASSERT_TRUE(d.SignIn("ada lovelace", "analytical"));
    // A separate store object reads the folder again, so this checks what is on disk and not what
    // the device still holds in memory.
    game::CredentialStore fresh;
    fresh.Open(data_);
    EXPECT_EQ(fresh.Get("pass").value_or(""), "analytical") << fresh.error();
}

TEST_P(LoginScene, AnOldPlainPasswordIsMovedIntoTheProtectedStore) {
    Start();
    Player p(*service_);
    ASSERT_TRUE(p.registerAndSignIn("grace", "Grace", "compiler"));
    {
        // Writes the preferences as an older installation would have left them, with the password
        // in plain text. This world ends with the block, so the device below has to find the
        // values in the folder.
        engine::World w;
        engine::World::Scope scope(w);
        engine::PreferenceStore::Of(w).Open(data_, "player");
        game::Prefs::SetString("user", "grace");
        game::Prefs::SetString("pass", "compiler");
    }
    LoginDevice d(*service_, data_);
    // The old password must still sign the player in without typing; moving it may not cost the
    // remembered sign-in.
    ASSERT_TRUE(d.Until([&] { return d.Visible("SignedInPanel"); }));
    // Both halves matter: the plain copy is gone and the protected store has the value.
    EXPECT_FALSE(d.In([] { return game::Prefs::HasKey("pass"); }));
    EXPECT_EQ(d.In([] { return game::CredentialStore::Current().Get("pass"); }).value_or(""), "compiler");
}

TEST_P(LoginScene, ResetWithTheMailedKeyThenChangeThePassword) {
    Start();
    service_->asset.RequiredEmailVerification = true;  // so the registration keeps the address
    Player p(*service_);
    ASSERT_TRUE(p.registerAndSignIn("linus", "Linus", "old-secret", "linus@example.org"));
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.Until([&] { return d.Visible("SignInPanel"); }));
    ASSERT_TRUE(d.Click("ForgotButton"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("ResetRequestPanel"); }));
    // Both fields are still empty here, and the complaint about the email comes without a wait.
    ASSERT_TRUE(d.Click("SendKeyButton"));
    EXPECT_EQ(d.Text("LogText"), "Email can't be empty.");
    d.Type("ResetUserInput", "linus");
    d.Type("ResetEmailInput", "linus@example.org");
    ASSERT_TRUE(d.Click("SendKeyButton"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("ResetKeyPanel"); })) << d.Text("LogText");
    std::smatch key;
    const std::string mail = MailTo("linus@example.org");
    // The key is cut out of the mail by its prefix, so the test does not depend on the wording
    // around it.
    ASSERT_TRUE(std::regex_search(mail, key, std::regex("QJ-[A-Za-z0-9]+"))) << mail;

    struct Case {
        std::string key, pass, repass, message;
    };
    // Each row breaks one thing: no key, no password, two different passwords, and a key that was
    // not the one mailed. The last must be refused by the service, so it is the one that needs
    // waiting.
    const Case refused[] = {
        {"", "new-secret", "new-secret", "Key can't be empty"},
        {key.str(), "", "", "New Password is empty"},
        {key.str(), "new-secret", "other", "New Passwords do not match."},
        {"QJ-WRONG123", "new-secret", "new-secret", "Wrong Reset Key."},
    };
    for (const Case& c : refused) {
        d.Type("KeyInput", c.key);
        d.Type("ResetNewPassInput", c.pass);
        d.Type("ResetReNewPassInput", c.repass);
        ASSERT_TRUE(d.Click("ResetConfirm"));
        // The text of the previous case stays in LogText until it is replaced, so the loop waits
        // for this case's own message and for the request to end before it types again.
        ASSERT_TRUE(d.Until([&] { return !d.login()->isRequesting && d.Text("LogText") == c.message; }))
            << c.message << " / " << d.Text("LogText");
        EXPECT_TRUE(d.Visible("ResetKeyPanel"));
    }
    // The wrong guess above used one try; the mailed key still works.
    d.Type("KeyInput", key.str());
    d.Type("ResetNewPassInput", "new-secret");
    d.Type("ResetReNewPassInput", "new-secret");
    ASSERT_TRUE(d.Click("ResetConfirm"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("SignInPanel"); })) << d.Text("LogText");
    EXPECT_EQ(d.Text("LogText"), "your password has been reset successfully,you can sign in now.");
    // Asked of the service directly: the old password must have stopped working there, whatever
    // the screen says.
    EXPECT_TRUE(p.signIn("linus", "old-secret").body.find("success") == std::string::npos);

    ASSERT_TRUE(d.SignIn("linus", "new-secret"));
    ASSERT_TRUE(d.Click("ChangePasswordButton"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("ChangePasswordPanel"); }));
    d.Type("CurrentPassInput", "new-secret");
    d.Type("NewPassInput", "new-secret");
    d.Type("ReNewPassInput", "new-secret");
    ASSERT_TRUE(d.Click("ChangeConfirm"));
    EXPECT_EQ(d.Text("LogText"), "New password can't be the same as the current.");
    // Only the two new-password fields are typed again; the current password still stands in its
    // field from the refused attempt.
    d.Type("NewPassInput", "third-secret");
    d.Type("ReNewPassInput", "third-secret");
    ASSERT_TRUE(d.Click("ChangeConfirm"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("SignedInPanel"); })) << d.Text("LogText");
    EXPECT_EQ(d.Text("LogText"), "your password has been changed successfully.");
    EXPECT_NE(p.signIn("linus", "third-secret").body.find("success"), std::string::npos);
    // The password held in memory has to follow the change, because later checks on this device
    // compare against it.
    EXPECT_EQ(d.database()->CacheAccessToken(), "third-secret");
}

// Goes through three kinds of ban in turn: an account during play, an account at sign-in, and the
// device's own address before any sign-in. The order counts, since bans stay in the service for
// the rest of the test.
TEST_P(LoginScene, BannedAccountAndDeviceAreRefusedAndABanDuringPlaySignsOut) {
    Start();
    auto staff = Staff();
    Player villain(*service_), bystander(*service_);
    ASSERT_TRUE(villain.registerAndSignIn("villain", "Villain", "mwahaha"));
    ASSERT_TRUE(bystander.registerAndSignIn("bystander", "Bystander", "innocent"));
    {
        // A signed-in player banned while playing is signed out at the next check.
        LoginDevice d(*service_, data_);
        // Remember is on so that there is a stored password whose removal can be checked after the
        // ban.
        ASSERT_TRUE(d.SignIn("bystander", "innocent", true));
        ASSERT_TRUE(d.Click("ContinueButton"));
        ASSERT_TRUE(d.Until([&] { return d.Scene() == "MainMenu"; }));
        Ban(*staff, "bystander", "10.9.9.9");
        // No click leads here; the running device has to ask for bans by itself and notice the new
        // one within the waiting time.
        ASSERT_TRUE(d.Until([&] { return d.Scene() == "Login"; })) << "the ban check brings the login scene";
        EXPECT_FALSE(d.database()->isSignedIn());
        EXPECT_TRUE(d.Logged("You're banned"));
        EXPECT_FALSE(d.In([] { return game::CredentialStore::Current().Get("pass"); }).has_value())
            << "the remembered password of a banned account is forgotten";
    }
    Ban(*staff, "villain", "10.9.9.8");
    {
        LoginDevice d(*service_, data_);
        ASSERT_TRUE(d.Until([&] { return d.Interactable("GuestButton"); })) << "another device's ban";
        // Typed by hand instead of through SignIn, which waits for the welcome panel that must not
        // appear here.
        d.Type("UserNameInput", "villain");
        d.Type("PasswordInput", "mwahaha");
        ASSERT_TRUE(d.Click("SignInButton"));
        ASSERT_TRUE(d.Until([&] { return d.Visible("BannedUI"); }));
        EXPECT_EQ(d.Text("BannedText"), "You has been permanently banned from the game due cheating by warden.");
        EXPECT_FALSE(d.database()->isSignedIn());
        EXPECT_TRUE(d.login()->isRequesting) << "the screen stays frozen";
    }
    // This device's own address banned: no guest play, the notice shows at once.
    Ban(*staff, "bystander", "127.0.0.1");
    LoginDevice d(*service_, data_);
    // No name has been entered on this device, so the notice can only come from its address.
    ASSERT_TRUE(d.Until([&] { return d.Visible("BannedUI"); }));
    EXPECT_FALSE(d.Interactable("GuestButton"));
}

TEST_P(LoginScene, RankingRowsFollowTheServiceOrderWithStaffTagged) {
    Start();
    struct Account {
        const char* name;
        const char* nick;
        int score, status;
    };
    // Listed out of score order on purpose: the table must show 900, 500, 300, 10, with status 1
    // tagged as Admin and 2 as Moderator.
    const Account accounts[] = {{"low", "Low", 10, 0}, {"boss", "Boss", 900, 1}, {"mod", "Mod", 500, 2},
                                {"mid", "Mid", 300, 0}};
    for (const Account& a : accounts) {
        Player p(*service_);
        ASSERT_TRUE(p.registerAndSignIn(a.name, a.nick, "pass-word"));
        service_->sql("UPDATE accounts SET score = ?, status = ? WHERE login_name = ?",
                      {int64_t(a.score), int64_t(a.status), std::string(a.name)});
    }
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.SignIn("mid", "pass-word"));
    ASSERT_TRUE(d.Click("RankingButton"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("RankingPanel"); }));
    // Turns each row object into one line of rank, name and score, in the order the world returns
    // the rows, so a wrong order fails the comparison as well as a wrong text.
    auto rows = [&] {
        return d.In([&] {
            std::vector<std::string> out;
            for (auto* row : d.world().FindObjectsOfType<game::vg_RankingUIPro>())
                out.push_back(row->RankText->text() + " " + row->PlayerNameText->text() + " " +
                              row->ScoreText->text());
            return out;
        });
    };
    ASSERT_TRUE(d.Until([&] { return rows().size() == 4; })) << rows().size();
    // Whatever order the service answers in is the order shown, numbered from 1.
    std::vector<std::string> expected;
    // The expected rows are built from a separate request to the same service, so the test does
    // not repeat the service's rule for equal scores.
    auto ranking = Player(*service_).post(T::Ranking, game::AccountRequests::Ranking(100));
    int i = 0;
    for (const auto& r : game::AccountAnswers::Ranking(ranking.body).rows) {
        std::string tag = r.UserStatus == game::LoginUserInfo::Status::Admin       ? " [Admin]"
                          : r.UserStatus == game::LoginUserInfo::Status::Moderator ? " [Moderator]"
                                                                                     : "";
        expected.push_back(std::to_string(++i) + " " + r.NickName + tag + " " + std::to_string(r.Score));
    }
    EXPECT_EQ(rows(), expected);
    // Checks one row as a literal too, so that an empty or wrongly parsed answer cannot agree with
    // itself.
    EXPECT_EQ(rows().front(), "1 Boss [Admin] 900");
    // A refresh replaces the rows instead of adding to them.
    ASSERT_TRUE(d.Click("RankingRefresh"));
    // Four rows are on screen before and after a refresh, so their number cannot show that it is
    // done; the end of the request can.
    ASSERT_TRUE(d.Until([&] { return !d.In([&] { return d.world().FindObjectOfType<game::vg_RankingPro>()->Requesting; }); }));
    for (int k = 0; k < 3; ++k) d.Until([] { return true; });
    EXPECT_EQ(rows(), expected);
}

TEST_P(LoginScene, ProfileChangesNickAndPasswordOnlyWithThePassword) {
    Start();
    Player p(*service_);
    ASSERT_TRUE(p.registerAndSignIn("alan", "Alan", "enigma-1"));
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.SignIn("alan", "enigma-1"));
    ASSERT_TRUE(d.Click("ProfileButton"));
    ASSERT_TRUE(d.Until([&] { return d.Visible("ProfilePanel"); }));
    EXPECT_EQ(d.Text("ProfileNameText"), "Alan");
    struct Case {
        const char* nick;
        const char* pass;
        const char* message;
    };
    // The first password differs from the real one only in its capital E, and AT is one character
    // short of the least length, 3. The messages are read without waiting, as no request is needed
    // to refuse.
    const Case refused[] = {{"Turing", "Enigma-1", "Password doesn't match!"},  // exact comparison
                            {"", "enigma-1", "Empty nick name"},
                            {"AT", "enigma-1", "Nick name should have 3 or more characters"}};
    for (const Case& c : refused) {
        d.Type("NewNickInput", c.nick);
        d.Type("CurrentPassNick", c.pass);
        ASSERT_TRUE(d.Click("ChangeNickButton"));
        EXPECT_EQ(d.Text("ProfileLogText"), c.message);
    }
    // A fresh sign-in at the service still returns the old nick, so none of the refused attempts
    // got through.
    EXPECT_EQ(game::AccountAnswers::SignIn(p.signIn("alan", "enigma-1").body, "")->NickName, "Alan");

    // A password change is kept for the run, so the next nick change needs the new password.
    d.Type("CurrentPassInput", "enigma-1");
    d.Type("ProfileNewPassInput", "bombe-42");
    d.Type("ProfileRePassInput", "bombe-42");
    ASSERT_TRUE(d.Click("ChangePassButton"));
    // The held password changes only once the service has accepted the new one, so this is the
    // sign that the next step may start.
    ASSERT_TRUE(d.Until([&] { return d.database()->CacheAccessToken() == "bombe-42"; }));
    d.Type("NewNickInput", "Turing");
    d.Type("CurrentPassNick", "enigma-1");
    ASSERT_TRUE(d.Click("ChangeNickButton"));
    EXPECT_EQ(d.Text("ProfileLogText"), "Password doesn't match!");
    // NewNickInput still holds Turing from the refused attempt, so only the password is corrected.
    d.Type("CurrentPassNick", "bombe-42");
    ASSERT_TRUE(d.Click("ChangeNickButton"));
    ASSERT_TRUE(d.Until([&] { return d.Text("ProfileNameText") == "Turing"; }));
    // One sign-in proves both changes: it needs the new password and its answer carries the new
    // nick.
    EXPECT_EQ(game::AccountAnswers::SignIn(p.signIn("alan", "bombe-42").body, "")->NickName, "Turing");
}

TEST_P(LoginScene, StaffBanUnbanAndChangeStatusInTheAdminPanelOthersAreRefused) {
    Start();
    auto staff = Staff();
    Player target(*service_), plain(*service_);
    ASSERT_TRUE(target.registerAndSignIn("rookie", "Rookie", "rookie-pass"));
    ASSERT_TRUE(plain.registerAndSignIn("plain", "Plain", "plain-pass"));
    // Signs in anew on each call and reads the status from the answer, so it reports what the
    // service has stored and not what the panel shows. It works for a banned account too, whose
    // sign-in is still answered with its fields.
    auto status = [&] {
        return game::AccountAnswers::SignIn(target.signIn("rookie", "rookie-pass").body, "")->UserStatus;
    };
    {
        // A normal account opening the panel is refused by the service.
        LoginDevice d(*service_, data_);
        ASSERT_TRUE(d.SignIn("plain", "plain-pass"));
        EXPECT_FALSE(d.Visible("AdminPanelButton"));
        // The button is hidden from a normal account, so the scene is opened by a direct call; the
        // refusal then has to come from the service and not from a hidden button.
        d.In([&] { d.login()->LoadAdminPanel(); });
        ASSERT_TRUE(d.Until([&] { return d.Scene() == "AdminPanel"; }));
        d.Type("SearchInput", "rookie");
        ASSERT_TRUE(d.Click("SearchButton"));
        // Waits for any message at all, because the exact wording of the refusal is not what is
        // tested; the checks below make sure that it is not the success text and that no data was
        // shown.
        ASSERT_TRUE(d.Until([&] { return !d.Text("AdminLogText").empty(); }));
        EXPECT_NE(d.Text("AdminLogText"), "information obtained.");
        EXPECT_FALSE(d.Visible("BanButton"));
        EXPECT_EQ(d.Text("UserNameText"), "");
    }
    // Clears what the plain account left behind, so that the warden's device starts at an empty
    // sign-in form.
    std::filesystem::remove_all(data_);
    LoginDevice d(*service_, data_);
    ASSERT_TRUE(d.SignIn("warden", "warden-pass"));
    ASSERT_TRUE(d.Visible("AdminPanelButton"));
    ASSERT_TRUE(d.Click("AdminPanelButton"));
    ASSERT_TRUE(d.Until([&] { return d.Scene() == "AdminPanel"; }));
    d.Type("SearchInput", "rookie");
    ASSERT_TRUE(d.Click("SearchButton"));
    ASSERT_TRUE(d.Until([&] { return d.Text("AdminLogText") == "information obtained."; })) << d.Text("AdminLogText");
    EXPECT_EQ(d.Text("UserNameText"), "Name: Rookie");
    EXPECT_EQ(d.Text("StatusText"), "Status: NormalUser");
    EXPECT_TRUE(d.Visible("BanButton"));
    EXPECT_FALSE(d.Visible("UnBanButton"));
    EXPECT_FALSE(d.Interactable("StatusNormal")) << "the current status is not offered";
    EXPECT_TRUE(d.Interactable("StatusModerator"));

    ASSERT_TRUE(d.Click("BanButton"));
    // The reason is still empty, so the ban is refused at once; the BanButton check before it
    // shows that the button itself was offered.
    EXPECT_EQ(d.Text("AdminLogText"), "Write an reason to ban this user.");
    d.Type("ReasonInput", "spamming");
    ASSERT_TRUE(d.Click("BanButton"));
    ASSERT_TRUE(d.Until([&] { return d.Text("AdminLogText") == "User banned."; })) << d.Text("AdminLogText");
    EXPECT_TRUE(d.Visible("UnBanButton"));
    EXPECT_FALSE(d.Visible("BanButton"));
    // The panel changing its buttons is not enough: the account must really be banned in the
    // service.
    EXPECT_EQ(status(), game::LoginUserInfo::Status::Banned);

    ASSERT_TRUE(d.Click("UnBanButton"));
    ASSERT_TRUE(d.Until([&] { return d.Text("AdminLogText") == "User UnBanned."; })) << d.Text("AdminLogText");
    // Lifting a ban brings the account back as a normal user.
    EXPECT_EQ(status(), game::LoginUserInfo::Status::NormalUser);

    ASSERT_TRUE(d.Click("StatusModerator"));
    ASSERT_TRUE(d.Until([&] { return d.Text("StatusText") == "Status: Moderator"; })) << d.Text("AdminLogText");
    EXPECT_EQ(status(), game::LoginUserInfo::Status::Moderator);
    // The greyed-out button moves along with the status: Moderator is now the current one and
    // Normal can be chosen again.
    EXPECT_FALSE(d.Interactable("StatusModerator"));
    EXPECT_TRUE(d.Interactable("StatusNormal"));
}

// Every test of the fixture runs once per store, and the string given here reaches Start through
// GetParam().
INSTANTIATE_TEST_SUITE_P(Stores, LoginScene, ::testing::Values("sqlite", "postgres"));

}  // namespace
}  // namespace orva::test
