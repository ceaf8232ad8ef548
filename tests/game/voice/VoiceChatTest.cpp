// The room's voice chat between devices: who hears a talker, what they hear, and the switches that
// silence it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/voice/Microphone.h"
#include "engine/voice/ToneMicrophone.h"
#include "engine/voice/ToneSource.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkGame.h"
#include "game/core/vg_UpdateManager.h"
#include "game/voice/vg_VoiceChat.h"
#include "tests/support/NetCluster.h"

namespace orva::game {
namespace {

constexpr float kToneHz = 440;

class VoiceChat : public ::testing::TestWithParam<test::NamedLink> {
  protected:
    // Worlds 0-2 share a room, world 3 is in another; world 0 talks a tone.
    void SetUp() override {
        test::NetClusterOptions o;
        o.worlds = 4;
        o.link = GetParam().link;
        cluster = std::make_unique<test::NetCluster>(o);
        vg_VoiceChat::DevicesOf(cluster->world(0)).openMicrophone = [] {
            return std::make_unique<engine::voice::ToneMicrophone>(engine::voice::ToneSource::Sine(kToneHz));
        };
        for (size_t i = 0; i < 4; ++i) {
            engine::World::Scope scope(cluster->world(i));
            cluster->world(i).CreateGameObject("Manager")->AddComponent<vg_UpdateManager>();
            chats.push_back(cluster->world(i).CreateGameObject("VoiceChat")->AddComponent<vg_VoiceChat>());
        }
        ASSERT_TRUE(cluster->client(0).createRoom("r", {}));
        ASSERT_TRUE(cluster->StepUntil([&] { return cluster->client(0).inRoom(); }));
        for (size_t i : {1, 2}) cluster->client(i).joinRoom("r");
        cluster->client(3).createRoom("elsewhere", {});
        ASSERT_TRUE(cluster->StepUntil([&] {
            for (size_t i = 0; i < 4; ++i)
                if (!cluster->client(i).inRoom()) return false;
            return true;
        }));
        talker = cluster->client(0).localPlayer()->actorNumber;
    }
    void Run(float seconds) {
        cluster->StepUntil([] { return false; }, seconds);
    }
    vg_VoiceChat::SpeakerStats heard(size_t i) {
        auto stats = chats[i]->Stats();
        auto it = stats.find(talker);
        return it == stats.end() ? vg_VoiceChat::SpeakerStats{} : it->second;
    }

    std::unique_ptr<test::NetCluster> cluster;
    std::vector<vg_VoiceChat*> chats;
    int32_t talker = 0;
};

TEST_P(VoiceChat, TheRoomHearsTheToneAndNobodyOutsideIt) {
    Run(3);
    const uint64_t sent = chats[0]->framesSent();
    ASSERT_GT(sent, 100u);  // about 50 a second, the tone keeps the speech gate open
    for (size_t i : {1, 2}) {
        SCOPED_TRACE(i);
        const auto s = heard(i);
        // Some are lost on the way and the last few are still in flight.
        EXPECT_GT(s.frames, sent * 7 / 10);
        // Concealment and recovery fill the losses: playback has no long gaps.
        EXPECT_GT(s.played, sent * 8 / 10);
        EXPECT_GT(engine::voice::ToneCorrelation(chats[i]->Heard(talker), kToneHz), 0.8f);
        EXPECT_NEAR(engine::voice::EstimateFrequencyHz(chats[i]->Heard(talker)), kToneHz, 15);
        EXPECT_TRUE(chats[i]->IsTalking(talker));
    }
    EXPECT_TRUE(chats[3]->Stats().empty());
    EXPECT_TRUE(chats[0]->Stats().empty());  // no echo of one's own voice
}

TEST_P(VoiceChat, AMutedListenerHearsNothingAndAMutedPlayerIsHeardByNoOneWhoMutedThem) {
    chats[1]->SetMute(true);
    chats[2]->MutePlayer(talker, true);
    Run(2);
    EXPECT_GT(chats[0]->framesSent(), 50u);
    EXPECT_EQ(heard(1).frames, 0u);
    EXPECT_EQ(heard(2).frames, 0u);
    EXPECT_GT(chats[1]->framesDropped() + chats[2]->framesDropped(), 50u);
    chats[2]->MutePlayer(talker, false);
    Run(1);
    EXPECT_GT(heard(2).frames, 20u);
}

TEST_P(VoiceChat, PushToTalkSendsOnlyWhileHeld) {
    chats[0]->SetPushToTalk(true);
    const uint64_t before = chats[0]->framesSent();  // spoken while joining, before the switch
    Run(1);
    EXPECT_EQ(chats[0]->framesSent(), before);
    const uint64_t heardBefore = heard(1).frames;
    vg_TouchHelper::OnTransmit().Invoke(true);
    Run(1);
    const uint64_t held = chats[0]->framesSent();
    EXPECT_GT(held - before, 40u);
    vg_TouchHelper::OnTransmit().Invoke(false);
    Run(1);
    EXPECT_EQ(chats[0]->framesSent(), held);
    EXPECT_GT(heard(1).frames - heardBefore, (held - before) * 7 / 10);
}

// Worlds 0-2 share a room; world 0 is the master and world 2 talks a tone. A hostile talker runs no kick
// handling at all.
class VoiceChatKick : public ::testing::Test {
  protected:
    void Start(bool talkerHandlesKick) {
        vg_VoiceChat::DevicesOf(cluster.world(2)).openMicrophone = [] {
            return std::make_unique<engine::voice::ToneMicrophone>(engine::voice::ToneSource::Sine(kToneHz));
        };
        for (size_t i = 0; i < 3; ++i) {
            engine::World::Scope scope(cluster.world(i));
            cluster.world(i).CreateGameObject("Manager")->AddComponent<vg_UpdateManager>();
            if (i != 2 || talkerHandlesKick)
                games[i] = cluster.world(i).CreateGameObject("NetworkGame")->AddComponent<vg_NetworkGame>();
            chats.push_back(cluster.world(i).CreateGameObject("VoiceChat")->AddComponent<vg_VoiceChat>());
        }
        ASSERT_TRUE(cluster.client(0).createRoom("r", {}));
        ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(0).inRoom(); }));
        for (size_t i : {1, 2}) cluster.client(i).joinRoom("r");
        ASSERT_TRUE(
            cluster.StepUntil([&] { return cluster.client(1).inRoom() && cluster.client(2).inRoom(); }));
        talker = cluster.client(2).localPlayer()->actorNumber;
        Run(1);
        ASSERT_GT(heard(1), 20u);
    }
    void Run(float seconds) {
        cluster.StepUntil([] { return false; }, seconds);
    }
    uint64_t heard(size_t i) {
        auto stats = chats[i]->Stats();
        auto it = stats.find(talker);
        return it == stats.end() ? uint64_t{0} : it->second.frames;
    }
    void Kick() {
        engine::World::Scope scope(cluster.world(0));
        games[0]->KickPlayer(*cluster.client(0).player(talker));
    }
    // Frames already on the way may still land; none sent later does.
    void ExpectNothingMoreHeard(float seconds) {
        Run(0.2f);
        const uint64_t before[2] = {heard(0), heard(1)};
        Run(seconds);
        EXPECT_EQ(heard(0), before[0]);
        EXPECT_EQ(heard(1), before[1]);
        EXPECT_FALSE(chats[0]->IsTalking(talker));
        EXPECT_FALSE(chats[1]->IsTalking(talker));
    }

    static test::NetClusterOptions ThreeWorlds() {
        test::NetClusterOptions o;
        o.worlds = 3;
        return o;
    }

    test::NetCluster cluster{ThreeWorlds()};
    std::vector<vg_VoiceChat*> chats;
    vg_NetworkGame* games[3] = {};
    int32_t talker = 0;
};

// The master kicks a talker: it leaves the room, and the relay forwards none of its voice from then on.
TEST_F(VoiceChatKick, AKickedTalkerIsHeardByTheRoomNoMore) {
    Start(true);
    Kick();
    ASSERT_TRUE(cluster.StepUntil([&] { return !cluster.client(2).inRoom(); }));
    ExpectNothingMoreHeard(1.5f);
}

// A hostile talker ignores the kick: the room stops hearing it at once, the relay takes it out after the
// grace, every peer's player list agrees, and it cannot join the room again.
TEST_F(VoiceChatKick, ATalkerThatIgnoresTheKickIsSilencedAtOnceThenRemovedByTheRelayAndKeptOut) {
    Start(false);
    // Only the master may remove a player; the hostile client's own attempt on the master is refused.
    EXPECT_FALSE(cluster.client(1).removePlayer(cluster.client(0).localPlayer()->actorNumber));
    const uint64_t sentAtKick = chats[2]->framesSent();
    Kick();
    ExpectNothingMoreHeard(0.8f);
    EXPECT_GT(chats[2]->framesSent(), sentAtKick + 20) << "it still talks";
    EXPECT_TRUE(cluster.client(2).inRoom()) << "within the grace the relay leaves it be";
    ASSERT_TRUE(cluster.StepUntil([&] {
        return !cluster.client(2).inRoom() && !cluster.client(0).player(talker) &&
               !cluster.client(1).player(talker);
    }));
    cluster.client(2).joinRoom("r");
    ExpectNothingMoreHeard(1.5f);
    EXPECT_FALSE(cluster.client(2).inRoom());
    EXPECT_EQ(cluster.client(0).players().size(), 2u);
    EXPECT_EQ(cluster.client(1).players().size(), 2u);
}

// Only the master's notice silences anyone: a forged one from another player, or one naming nobody in the
// room, changes nothing.
TEST_F(VoiceChatKick, AForgedKickNoticeSilencesNobody) {
    Start(true);
    net::RaiseEventOptions toMaster;
    toMaster.targetActors = {cluster.client(0).localPlayer()->actorNumber};
    cluster.client(1).raiseEvent(PropertiesKeys::KickNoticeEvent, net::Value(talker), toMaster);
    net::RaiseEventOptions toOthers;
    toOthers.targetActors = {cluster.client(1).localPlayer()->actorNumber};
    cluster.client(0).raiseEvent(PropertiesKeys::KickNoticeEvent, net::Value(int32_t{999}), toOthers);
    cluster.client(0).raiseEvent(PropertiesKeys::KickNoticeEvent, net::Value("x"), toOthers);
    const uint64_t before[2] = {heard(0), heard(1)};
    Run(1);
    EXPECT_GT(heard(0), before[0] + 20);
    EXPECT_GT(heard(1), before[1] + 20);
    EXPECT_TRUE(cluster.client(2).inRoom());
}

INSTANTIATE_TEST_SUITE_P(Links, VoiceChat, ::testing::Values(test::kCleanLink, test::kLossyReorderedLink),
                         test::LinkName<::testing::TestParamInfo<test::NamedLink>>);

}  // namespace
}  // namespace orva::game
