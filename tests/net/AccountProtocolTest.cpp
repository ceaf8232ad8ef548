// The account wire format: what the service writes, the game reads back unchanged, and the strict
// readers refuse what the client must treat as a failed request.
#include <gtest/gtest.h>

#include "net/AccountProtocol.h"

namespace orva::net::account {
namespace {

// The hash covers the plain concatenation of source and secret, so where the one ends and the
// other begins makes no difference: "a" with "bc" gives the same digest as "abc" with nothing. The
// accented letter is two bytes in UTF-8 yet matches a single "?", so folding works per character
// and not per byte.
TEST(AccountProtocolTest, RequestHashIsLowerCaseMd5OfFoldedSourceAndSecret) {
    EXPECT_EQ(RequestHash("abc", ""), "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321
    EXPECT_EQ(RequestHash("a", "bc"), RequestHash("abc", ""));
    EXPECT_EQ(RequestHash("\xc3\xa9", ""), RequestHash("?", ""));  // a non-ASCII letter hashes as "?"
}

// Parsing compares the whole text and is no lenient number read: a leading zero, sign or space is
// refused, and so is the full-width digit one, which is three bytes in UTF-8. "4" is a digit but
// names no status.
TEST(AccountProtocolTest, StatusIsExactlyOneDigit) {
    struct Case {
        const char* text;
        std::optional<Status> want;
    };
    const Case cases[] = {{"0", Status::NormalUser}, {"1", Status::Admin}, {"3", Status::Banned},
                          {"4", std::nullopt},       {"01", std::nullopt}, {"+1", std::nullopt},
                          {" 1", std::nullopt},      {"", std::nullopt},   {"\xef\xbc\x91", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(ParseStatus(c.text), c.want) << '"' << c.text << '"';
}

TEST(AccountProtocolTest, RecordsRoundTrip) {
    SignInRecord in{"ann", "Annie", 5, 6, 70, 3600, 2, 42, "bob//cy", 1000, "10.0.0.1"};
    auto out = ParseSignIn(FormatSignIn(in));
    // Stops the test here on failure, since reading through an empty optional below would be
    // undefined.
    ASSERT_TRUE(out);
    EXPECT_EQ(out->loginName, "ann");
    EXPECT_EQ(out->friends, "bob//cy");
    EXPECT_EQ(out->id, 42);
    EXPECT_EQ(out->coins, 1000);
    EXPECT_EQ(out->savedIp, "10.0.0.1");

    auto search = ParseUserSearch(FormatUserSearch({"ann", 1, 2, 3, "1.2.3.4", 3, 99, "Annie"}));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->status, 3);
    EXPECT_EQ(search->nick, "Annie");

    // The second ban has an empty reason and address, which must keep their places so that the
    // later fields don't shift.
    auto bans = ParseBanList(FormatBanList({{"ann", "cheat", "1.2.3.4", "boss"}, {"bob", "", "", "boss"}}));
    ASSERT_TRUE(bans);
    ASSERT_EQ(bans->size(), 2u);
    EXPECT_EQ((*bans)[1].loginName, "bob");
    // An empty list is written as a word of its own, and reading that word gives no value rather
    // than a list of size zero.
    EXPECT_EQ(FormatBanList({}), "empty");
    EXPECT_FALSE(ParseBanList("empty"));

    // Rows are joined with nothing between them, so each formatted row has to carry its own
    // ending.
    auto ranking =
        ParseRanking(FormatRankingRow({"a", "A", 1, 2, 30, 1}) + FormatRankingRow({"b", "B", 0, 0, 5, 0}));
    ASSERT_EQ(ranking.rows.size(), 2u);
    EXPECT_EQ(ranking.rows[0].status, 1);
    EXPECT_EQ(ranking.rows[1].score, 5);
    EXPECT_TRUE(ParseRanking("009").noAccounts);

    auto tickets = ParseTicketList(FormatTicketList({{"t", "help me please", "", 7, "Annie"}}));
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].id, 7);
    auto check = ParseTicketCheck(FormatTicketCheck({"help me please", "done", 7}));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->reply, "done");
    auto summary = ParseSummary(FormatSummary({"10", "2", "1", 7200}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->totalPlayTime, 7200);
}

TEST(AccountProtocolTest, DamagedAnswers) {
    // Sign-in needs twelve fields and whole numbers; anything less is a failed request.
    EXPECT_FALSE(ParseSignIn("success|ann|Annie|1|2|3|4|0|42||1000"));
    // Twelve fields are present here, the last one empty, so the "x" alone causes the refusal.
    EXPECT_FALSE(ParseSignIn("success|ann|Annie|1|x|3|4|0|42||1000|"));
    EXPECT_FALSE(ParseSignIn("2"));
    // Spaces around a number and a leading plus are accepted in sign-in fields, unlike in the
    // status text, and the empty last field still counts as the twelfth.
    EXPECT_TRUE(ParseSignIn("success|ann|Annie| 1 |+2|3|4|0|42||1000|"));
    // Elsewhere a damaged number reads 0 and is reported.
    Unparsed bad;
    // The first row keeps its place with "x" read as 0. The second has too few fields and is
    // dropped without an entry in the list of unparsed numbers.
    auto r = ParseRanking("a|A|x|2|3|0\nshort|row\n", &bad);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].kills, 0);
    EXPECT_EQ(bad, Unparsed{"x"});
}

// The coins form sends the account id 42 as "name" but hashes the login name "ann", so both sides
// must agree on which of the two goes into the hash. Registration hashes login name and password
// joined together. Its fields are checked by position, so adding one ahead of them shifts these
// indexes.
TEST(AccountProtocolTest, FormsCarryTheirCodesAndHashes) {
    auto coins = request::Coins("s3cret", "ann", 42, 1500);
    EXPECT_EQ(
        coins,
        (Form{{"coins", "1500"}, {"name", "42"}, {"typ", "6"}, {"hash", RequestHash("ann", "s3cret")}}));
    EXPECT_EQ(request::BanCheck("ann"), (Form{{"typ", "2"}, {"name", "ann"}}));
    auto reg = request::Registration("k", "ann", "Annie", "pw", 1000, "", false, true, "1.2.3.4");
    EXPECT_EQ(reg[7], (std::pair<std::string, std::string>{"email", "none"}));
    EXPECT_EQ(reg[9].second, "1");
    EXPECT_EQ(reg.back().second, RequestHash("annpw", "k"));
}

}  // namespace
}  // namespace orva::net::account
