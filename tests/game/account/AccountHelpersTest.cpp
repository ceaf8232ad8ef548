// Edge cases of the web-service client helpers: URL joining, digests, keys, name filter, friend
// lines, durations, error answers and the answer layouts.
#include <gtest/gtest.h>

#include <set>

#include "game/account/AccountRequests.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginProDataBase.h"

namespace orva::game {
namespace {

using U = vg_LoginProDataBase::URLType;

// Feeds fixed strings to the account helpers and compares what comes out, with no service behind
// them. Answer texts go through LoginErrorText and the AccountAnswers parsers, request forms come
// from AccountRequests, and a locally built vg_LoginProDataBase supplies the settings. The warning
// hook is shared by the whole process, so a test that counts warnings puts a CaptureWarnings on
// its stack, which collects them and puts the previous hook back when it goes. The asset test at
// the end needs a world, because there the settings come from content on disk.
struct CaptureWarnings {
    CaptureWarnings() {
        saved = vg_DataBaseUtils::LogWarning();
        // The lambda holds a pointer to this object, so the object must stay where it was built: a
        // copy or a move would leave the hook filling the old one.
        vg_DataBaseUtils::LogWarning() = [this](const std::string& m) { lines.push_back(m); };
    }
    ~CaptureWarnings() { vg_DataBaseUtils::LogWarning() = saved; }
    std::function<void(const std::string&)> saved;
    std::vector<std::string> lines;
};

TEST(GetUrlTest, JoinsWithoutSeparatorAndWarnsOnlyWhenMalformed) {
    CaptureWarnings w;
    vg_LoginProDataBase db;
    db.PhpHostPath = "http://example.test/game/";
    EXPECT_EQ(db.GetUrl(U::Login), "http://example.test/game/vg_Login.php");
    EXPECT_EQ(db.GetUrl(U::Clans), "http://example.test/game/vg_Clan.php");
    // 42 is no enumerator: an unknown page falls back to None.php without a warning.
    EXPECT_EQ(db.GetUrl(static_cast<U>(42)), "http://example.test/game/None.php");
    EXPECT_TRUE(w.lines.empty());
    db.PhpHostPath = "http://example.test/game";
    EXPECT_EQ(db.GetUrl(U::Ranking), "http://example.test/gamevg_Ranking.php");
    db.PhpHostPath = "";
    EXPECT_EQ(db.GetUrl(U::Ban), "vg_Ban.php");
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0],
              "URL is not well formed, please check if your php script have the same name and have assign "
              "the host path.");
}

TEST(Md5SumTest, UpperCaseHexOfAsciiWithQuestionMarksForTheRest) {
    EXPECT_EQ(vg_DataBaseUtils::Md5Sum("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(vg_DataBaseUtils::Md5Sum(""), "D41D8CD98F00B204E9800998ECF8427E");
    // The accented letter is two bytes in UTF-8 but gives a single question mark, so the
    // replacement counts UTF-16 units and not bytes.
    EXPECT_EQ(vg_DataBaseUtils::Md5Sum("J\xC3\xBCrgen"), vg_DataBaseUtils::Md5Sum("J?rgen"));
    EXPECT_EQ(vg_DataBaseUtils::Md5Sum("\xE2\x82\xAC"), vg_DataBaseUtils::Md5Sum("?"));  // one UTF-16 unit
    EXPECT_EQ(vg_DataBaseUtils::Md5Sum("\xF0\x9F\x98\x80"),
              vg_DataBaseUtils::Md5Sum("??"));  // a surrogate pair
    vg_LoginProDataBase db;
    db.SecretKey = "123456";
    // The request hash is written in lower case, unlike the result of Md5Sum.
    EXPECT_EQ(AccountRequests::RequestHash(db, "abc"), "0659c7992e268962384eb17fafe88364");
}

TEST(GenerateKeyTest, DrawsOnlyFromTheKeyAlphabet) {
    const std::string& a = vg_DataBaseUtils::KeyAlphabet();
    EXPECT_EQ(a.size(), 62u);
    // 62 places but 59 different characters: i, j and k are absent, and three places repeat a
    // character that is already there.
    EXPECT_EQ(std::set<char>(a.begin(), a.end()).size(), 59u);
    EXPECT_EQ(vg_DataBaseUtils::GenerateKey(0), "");
    EXPECT_EQ(vg_DataBaseUtils::GenerateKey(-3), "");
    std::string many;
    // 200 keys of 8 characters make 1600 draws, so a character from outside the alphabet would
    // very likely show up.
    for (int i = 0; i < 200; ++i) {
        std::string k = vg_DataBaseUtils::GenerateKey(8);
        ASSERT_EQ(k.size(), 8u);
        many += k;
    }
    EXPECT_EQ(many.find_first_of("ijk"), std::string::npos);
    EXPECT_EQ(many.find_first_not_of(a), std::string::npos);
}

TEST(FilterNameTest, MatchesInsideWordsIgnoringCase) {
    vg_LoginProDataBase db;
    db.UserNameFilters = {"Badword", "xyz"};
    EXPECT_TRUE(db.FilterName("superBADWORDguy"));
    EXPECT_TRUE(db.FilterName("aXyZb"));
    EXPECT_FALSE(db.FilterName("clean"));
    db.UserNameFilters.clear();
    EXPECT_FALSE(db.FilterName("anything"));
}

TEST(LoginUserInfoTest, SetFriendsKeepsEmptyPiecesAndIgnoresEmptyLine) {
    LoginUserInfo u;
    u.SetFriends("a//b");
    EXPECT_EQ(u.FriendList, (std::vector<std::string>{"a", "", "b"}));
    // An empty line leaves the earlier list alone, hence still the three pieces of a//b.
    u.SetFriends("");
    EXPECT_EQ(u.FriendList.size(), 3u);
    u.SetNewData(10, 2, 1);
    EXPECT_EQ(u.Score, 10);
    EXPECT_EQ(u.Kills, 2);
    EXPECT_EQ(u.Deaths, 1);
    http::HttpForm f;
    u.AddData(f);
    EXPECT_EQ(f, (http::HttpForm{{"kills", "2"}, {"deaths", "1"}, {"score", "10"}}));
}

TEST(TimeFormatTest, HoursAndMinutes) {
    // Hours do not roll over into days and left-over seconds are cut off: 90061 s is 25 h, 1 min
    // and 1 s, shown as 25h:01m, and 1440000 s takes three digits for its 400 hours.
    const std::pair<float, const char*> cases[] = {
        {0, "00h:00m"},     {59, "00h:00m"},    {3599, "00h:59m"},       {3600, "01h:00m"},
        {90061, "25h:01m"}, {90000, "25h:00m"}, {360000 * 4, "400h:00m"}};
    for (auto [seconds, text] : cases) EXPECT_EQ(vg_DataBaseUtils::TimeFormat(seconds), text) << seconds;
}

TEST(ErrorAnswerTest, BareNumbersWithSpaceAndSign) {
    EXPECT_EQ(LoginErrorText(" 2 "), "Password is incorrect!");
    EXPECT_EQ(LoginErrorText("+7"), "Your account is not active yet, verify your email to active.");
    EXPECT_EQ(LoginErrorText("\t9\n"), "User or email is not found, or they are not of the same account.");
    EXPECT_EQ(LoginErrorText("42"), "Error code not define: 42");
    EXPECT_EQ(LoginErrorText("-1"), "Error code not define: -1");
    // Text that is not a bare number gives no error text at all, which keeps it apart from an
    // unknown code such as 42; 99999999999 does not fit a 32-bit int and is treated the same way.
    EXPECT_FALSE(LoginErrorText("2a"));
    EXPECT_FALSE(LoginErrorText(""));
    EXPECT_FALSE(LoginErrorText("<html>500</html>"));
    EXPECT_FALSE(LoginErrorText("99999999999"));
    CaptureWarnings w;
    EXPECT_EQ(vg_DataBaseUtils::ToInt(" -12 "), -12);
    EXPECT_EQ(vg_DataBaseUtils::ToInt("1x"), 0);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "Can't parse this string: 1x");
}

TEST(AnswerLayoutTest, SignInNeedsTwelveFieldsAndNumbers) {
    // Counting the fields from 0, kills is 3, play time 6, status 7, ID 8, friends 9 and coins 10.
    auto ok = AccountAnswers::SignIn("success|log|Nick|1|2|3|4|1|77|a/b|500|9.9.9.9", "1.2.3.4");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Kills, 1);
    EXPECT_EQ(ok->PlayTime, 4);
    EXPECT_EQ(ok->UserStatus, LoginUserInfo::Status::Admin);
    EXPECT_EQ(ok->ID, 77);
    EXPECT_EQ(ok->Coins, 500);
    // The address is taken from the second argument, not from the answer's last field, 9.9.9.9.
    EXPECT_EQ(ok->IP, "1.2.3.4");
    EXPECT_FALSE(AccountAnswers::SignIn("success|log|Nick|1|2|3|4|1|77|a/b|500", ""));
    EXPECT_FALSE(AccountAnswers::SignIn("success|log|Nick|x|2|3|4|1|77|a/b|500|ip", ""));
    EXPECT_FALSE(AccountAnswers::SignIn("2", ""));
}

TEST(AnswerLayoutTest, RankingBanListAndTickets) {
    // The blank line and the two-field line are dropped, while a score that is no number keeps its
    // row and reads as 0.
    auto r = AccountAnswers::Ranking("a|A|1|2|3|0\n\nshort|x\nb|B|4|5|bad|2\n");
    EXPECT_FALSE(r.noAccounts);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1].Score, 0);
    EXPECT_EQ(r.rows[1].UserStatus, LoginUserInfo::Status::Moderator);
    EXPECT_TRUE(AccountAnswers::Ranking("abc009|A|1|2|3|0\n").noAccounts);

    // The line "result" marks a list and is not a ban itself; u2 stands alone on its line and is
    // still kept, with None for who banned it.
    auto bans = AccountAnswers::BanList("result\nu1|why|1.1.1.1|Admin\n\nu2\n");
    ASSERT_TRUE(bans);
    ASSERT_EQ(bans->size(), 2u);
    EXPECT_EQ((*bans)[1].BannedBy, "None");
    EXPECT_FALSE(AccountAnswers::BanList("empty"));

    // The ID is the fourth field. The line ab has too few fields and ||| has only empty ones, so
    // one ticket is left of three lines.
    auto tickets = AccountAnswers::TicketList("t|m||5|nick\nab\n|||\n");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].ID, 5);
    auto check = AccountAnswers::TicketCheck("reply|msg||12");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->ID, 12);
    EXPECT_FALSE(AccountAnswers::TicketCheck("no open ticket"));
}

TEST(RequestFormTest, RegistrationFieldsInOrder) {
    vg_LoginProDataBase db;
    db.SecretKey = "s";
    db.RequiredEmailVerification = false;
    auto f = AccountRequests::Registration(db, "n", "k", "p", 300, "e@x.org", "1.2.3.4");
    std::vector<std::string> names;
    for (auto& [k, v] : f) names.push_back(k);
    EXPECT_EQ(names,
              (std::vector<std::string>{"name", "nick", "password", "kills", "deaths", "score", "coins",
                                        "email", "multiemail", "emailVerification", "uIP", "hash"}));
    // With verification off, the address passed in is replaced by none and emailVerification is
    // sent as 1; the hash covers name and password joined, here np.
    EXPECT_EQ(f[7].second, "none");
    EXPECT_EQ(f[9].second, "1");
    EXPECT_EQ(f[11].second, AccountRequests::RequestHash(db, "np"));
}

}  // namespace
}  // namespace orva::game

#include "engine/assets/Assets.h"
#include "engine/core/World.h"

namespace orva::game {
namespace {

engine::WorldOptions Quiet() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

TEST(LoginProAssetTest, InstanceLoadsTheShippedAssetOncePerWorld) {
    engine::World w(Quiet());
    engine::World::Scope scope(w);
    engine::Assets::Of(w).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/content");
    // Instance() works on the world that the Scope made current, so the content root must be set
    // on that world before the first call.
    vg_LoginProDataBase* a = vg_LoginProDataBase::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, vg_LoginProDataBase::Instance());
    EXPECT_EQ(a->GetUrl(vg_LoginProDataBase::URLType::Login), "http://127.0.0.1:8080/orva/vg_Login.php");
    EXPECT_GE(a->SecretKey.size(), 16u);
    EXPECT_EQ(a->UserNameFilters.size(), 18u);
    EXPECT_TRUE(a->FilterName("xXADMINXx"));
    EXPECT_EQ(a->MinPasswordLenght, 5);

    // Another device has its own cache; a world without the asset gets none.
    engine::World other(Quiet());
    engine::World::Scope otherScope(other);
    engine::Assets::Of(other).SetContentRoot(std::string(ORVA_SOURCE_DIR) + "/no-such-content");
    EXPECT_EQ(vg_LoginProDataBase::Instance(), nullptr);
}

}  // namespace
}  // namespace orva::game
