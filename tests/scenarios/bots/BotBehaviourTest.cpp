// What a bot shows and suffers in the real flow across peers: the hit marker of the player who hits it and
// its head turned to its target, burns from a fire area a player threw, and grenades that fly as projectiles
// and hurt in the bot's name.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/assets/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/GameObject.h"
#include "game/ai/vg_AIAnimation.h"
#include "game/ai/vg_AIHitBox.h"
#include "game/ai/vg_AIShooterWeapon.h"
#include "game/hud/vg_ClampIcon.h"
#include "game/hud/vg_UCrosshair.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/vg_DamageArea.h"
#include "game/weapons/vg_Projectile.h"
#include "tests/scenarios/bots/BotCluster.h"

using namespace orva;
using game::Team;
using test::BotCluster;
using test::BotRoom;

namespace {

// Each TEST_P below runs once per link listed at the foot of the file, so its waits must be long
// enough for the slow, lossy one too. BotAnimator is a plain TEST and runs once, on the default
// link.
class BotBehaviour : public ::testing::TestWithParam<test::NamedLink> {};

// Peer `on`'s own copy of the character that `actor` owns. It is null until that copy has arrived
// and again once it is dead, so callers look it up afresh instead of keeping the pointer across
// steps.
game::vg_PlayerDamageManager* Character(BotCluster& c, size_t on, int actor) {
    return c.On(on, [&]() -> game::vg_PlayerDamageManager* {
        for (auto* m : c.world(on).FindObjectsOfType<game::vg_PlayerDamageManager>())
            if (m->networkView() && m->networkView()->ownerActor() == actor && !m->dead) return m;
        return nullptr;
    });
}

// Peer `on` spawns its player on `team` and waits until every peer has the character and its spawn
// protection is over; the player's actor number.
int SpawnEverywhere(BotCluster& c, size_t on, Team team) {
    c.On(on, [&] {
        game::vg_GameManager::Instance()->SpawnPlayer(team);
        return 0;
    });
    int actor = c.client(on).localPlayer()->actorNumber;
    // EXPECT, not ASSERT: gtest's fatal assertions need a void function and this one returns the
    // actor number. After a time-out the test therefore goes on.
    EXPECT_TRUE(c.StepUntil([&] {
        for (size_t i = 0; i < c.size(); ++i)
            if (!Character(c, i, actor)) return false;
        return true;
    }, 10));
    // Step counts frames of 1/30 s, so 4 seconds run 120 frames.
    c.Step(4);
    return actor;
}

// Taken from peer 0, which created the room. The result is a name because objects differ per
// world, while Bot(i, name) finds the same bot on any peer. With no living bot on the team it is
// empty, which callers check first.
std::string FirstBotOf(BotCluster& c, Team team) {
    for (auto* b : c.Bots(0))
        if (b->AITeam == team) return b->AIName();
    return {};
}

// -1 means the peer has no crosshair at all, which keeps a missing HUD apart from a crosshair that
// has shown 0 hits.
int HitsShown(BotCluster& c, size_t on) {
    return c.On(on, [] {
        game::vg_UCrosshair* cross = game::vg_UCrosshair::Find();
        return cross ? cross->HitsShown : -1;
    });
}

// -1 stands for a bot that is dead or absent on that peer, since Bot() finds living ones only, or
// for one without a health component.
int Health(BotCluster& c, size_t on, const std::string& bot) {
    game::vg_AIShooterAgent* a = c.Bot(on, bot);
    return a && a->AIHealth ? a->AIHealth->Health : -1;
}

TEST_P(BotBehaviour, TheHitterSeesTheHitMarkerAndTheBotLooksAtItsAttackerOnEveryPeer) {
    BotCluster c(3, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    // Peer 2 joins last, so the wait is for the full set of six bots to reach it.
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(2).size() == 6; }, 10));
    int player = SpawnEverywhere(c, 1, Team::Recon);
    SpawnEverywhere(c, 2, Team::Recon);
    std::string victim = FirstBotOf(c, Team::Delta);
    ASSERT_FALSE(victim.empty());
    ASSERT_GE(HitsShown(c, 1), 0) << "the map's HUD has a crosshair";
    // The counters run on, so the checks below compare with these values, not with fixed numbers.
    int hitterBefore = HitsShown(c, 1), otherBefore = HitsShown(c, 2), healthBefore = Health(c, 0, victim);

    // A body hit, not a kill: only the hitting peer's crosshair shows it.
    c.On(1, [&] {
        // One box is enough: without the break each further body box would deal its own 20 and the
        // marker count would rise by more than one.
        for (auto* box : c.Bot(1, victim)->gameObject()->GetComponentsInChildren<game::vg_AIHitBox>())
            if (!box->isHead) {
                box->DoDamage(20, "AR-7", Character(c, 1, player)->transform()->position(),
                              game::vg_GameManager::Statics().m_view, false, int(Team::Recon));
                break;
            }
        return 0;
    });
    // Health must have dropped by at least 20 and agree on all three peers. From 100, 60
    // everywhere passes, while 80, 80 and 100 keeps waiting. Damage beyond the 20 is accepted.
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t on = 0; on < c.size(); ++on)
            if (Health(c, on, victim) > healthBefore - 20 || Health(c, on, victim) != Health(c, 0, victim)) return false;
        return true;
    }, 10));
    EXPECT_EQ(HitsShown(c, 1), hitterBefore + 1);
    EXPECT_EQ(HitsShown(c, 2), otherBefore);

    // The look-at pass turns the head toward whatever the bot targets, on the master and on the copies.
    c.Step(1);
    for (size_t on = 0; on < c.size(); ++on) {
        game::vg_AIShooterAgent* bot = c.Bot(on, victim);
        ASSERT_NE(bot, nullptr);
        if (!bot->Target) continue;  // a copy learns targets only when the master announces one
        engine::Animator* body = bot->AIAnim ? bot->AIAnim->animator : nullptr;
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->lookAtWeight(), bot->AIAnim->Weight) << on;
        // The look-at point need not be the target's origin, so 1.5 units of difference are
        // allowed.
        EXPECT_LT(engine::Vector3::Distance(body->lookAtPosition(), bot->Target->position()), 1.5f) << on;
    }
    // The loop skips peers whose bot has no target and could pass without checking anything; this
    // makes sure the master's bot had one.
    EXPECT_TRUE(c.Bot(0, victim)->Target) << "the master's bot targets someone after being hit";
}

// The fire is created on peer 1 alone. The test then expects both peers to show the same burns and
// the same culprit, the view of peer 1's player.
TEST_P(BotBehaviour, AFireAreaAPlayerThrewBurnsABotInThatPlayersName) {
    BotCluster c(2, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(1).size() == 6; }, 10));
    int player = SpawnEverywhere(c, 1, Team::Recon);
    std::string victim = FirstBotOf(c, Team::Delta);
    ASSERT_FALSE(victim.empty());
    // Read inside peer 1's scope to get that peer's value. It must be positive, or the credit
    // check at the end would not point to a spawned player.
    int view = c.On(1, [] { return game::vg_GameManager::Statics().m_view; });
    ASSERT_GT(view, 0);

    // Peer 1's player's fire bomb goes off where the bot stands, as the projectile wires it.
    c.On(1, [&] {
        engine::Vector3 at = c.Bot(1, victim)->transform()->position();
        engine::GameObject* fire = engine::Resources::Instantiate("FireArea", at, engine::Quaternion::identity());
        // A fatal assertion leaves just this lambda, not the test, and compiles only because the
        // lambda returns nothing; adding a `return 0` as elsewhere would break it.
        ASSERT_NE(fire, nullptr);
        // The thrower's name is set before any frame runs, so no burn can happen without an owner.
        fire->GetComponent<game::vg_DamageArea>()->SetInfo(c.client(1).localPlayer()->nickName, false);
    });
    // From a full 100, one burn of 5 gives 95, the highest value that passes. A bot that died
    // reads -1 and does not count as burnt.
    ASSERT_TRUE(c.StepUntil([&] {
        for (size_t on = 0; on < c.size(); ++on) {
            int h = Health(c, on, victim);
            if (h < 0 || h > 95) return false;
        }
        return true;
    }, 10)) << Health(c, 0, victim) << " " << Health(c, 1, victim);
    c.Step(3);
    // A dead bot fails here as well: -1 % 5 is -1 in C++.
    EXPECT_EQ(Health(c, 0, victim) % 5, 0) << "only whole burns of the area's damage";
    EXPECT_EQ(Health(c, 0, victim), Health(c, 1, victim));
    for (size_t on = 0; on < c.size(); ++on)
        EXPECT_EQ(c.Bot(on, victim)->AIHealth->LastActorEnemy, view) << "credited to the thrower, peer " << on;
    (void)player;
}

TEST_P(BotBehaviour, ABotsGrenadeFliesAsAProjectileOnEveryPeerAndHurtsInTheBotsName) {
    BotCluster c(2, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(1).size() == 6; }, 10));
    int player = SpawnEverywhere(c, 1, Team::Recon);
    std::string thrower = FirstBotOf(c, Team::Delta);
    ASSERT_FALSE(thrower.empty());

    // The thrower aims at the player's character, 6 m away from it.
    game::vg_PlayerDamageManager* target = Character(c, 0, player);
    game::vg_AIShooterAgent* bot = c.Bot(0, thrower);
    // Kept to show later that the throw used up exactly one grenade.
    int grenadesBefore = bot->AIWeapon->Grenades;
    c.On(0, [&] {
        engine::NavMeshHit near;
        engine::Vector3 at = target->transform()->position();
        // Tries four sides and stops at the first with a nav mesh point within 1 unit that the
        // agent can warp to. SamplePosition must come first, as it fills the position Warp uses.
        // If no side works the bot stays put, which the distance check is there to notice.
        for (engine::Vector3 side : {engine::Vector3{6, 0, 0}, {-6, 0, 0}, {0, 0, 6}, {0, 0, -6}})
            if (engine::NavMeshWorld::Of(c.world(0)).SamplePosition(at + side, &near, 1) && bot->Agent->Warp(near.position))
                break;
        EXPECT_LT(engine::Vector3::Distance(bot->transform()->position(), at), 8.0f);
        // Target and throw share one call with no frame between them, so the bot's own logic
        // cannot pick another target first.
        bot->Target = target->transform();
        bot->AIWeapon->ThrowGrenadeAtTarget();
        return 0;
    });
    // The bot-thrown projectile on peer `on`, or null before it appears and after it is gone. The
    // waits below use both states: first for it to exist on both peers, then for it to vanish.
    auto projectile = [&](size_t on) {
        return c.On(on, [&]() -> game::vg_Projectile* {
            for (auto* p : c.world(on).FindObjectsOfType<game::vg_Projectile>())
                if (p->AIFrom) return p;
            return nullptr;
        });
    };
    ASSERT_TRUE(c.StepUntil([&] { return projectile(0) && projectile(1); }, 5))
        << (projectile(0) != nullptr) << (projectile(1) != nullptr) << " thrown " << bot->AIWeapon->GrenadesThrown;
    EXPECT_FALSE(projectile(0)->isNetwork) << "the thrower's peer holds the real grenade";
    EXPECT_TRUE(projectile(1)->isNetwork) << "the others fly a harmless copy";
    EXPECT_EQ(projectile(0)->AIViewID, bot->ViewID());
    EXPECT_EQ(projectile(0)->BotName, thrower);
    EXPECT_EQ(bot->AIWeapon->Grenades, grenadesBefore - 1);

    // It explodes by the player, whose health drops alike on both peers.
    ASSERT_TRUE(c.StepUntil([&] { return !projectile(0) && !projectile(1); }, 8));
    // 70 on both peers passes; 70 and 100 waits for the second to catch up. A character missing on
    // either peer also ends the wait, because the blast may have killed the player.
    ASSERT_TRUE(c.StepUntil([&] {
        auto* a = Character(c, 0, player);
        auto* b = Character(c, 1, player);
        return !a || !b || (a->health < 100 && a->health == b->health);
    }, 5)) << Character(c, 0, player)->health;
    if (auto* hurt = Character(c, 1, player)) {
        EXPECT_EQ(hurt->m_LastShot, thrower) << "the blast names the bot";
    }
}

// The master's player is on Delta: a Delta bot's death shows the icon where it fell for 5 s, a Recon bot's
// none.
TEST_P(BotBehaviour, ATeamMateBotsDeathShowsAnIconWhereItFellForFiveSeconds) {
    BotCluster c(2, BotRoom{"Harbor", "TDM", 6}, GetParam().link);
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.BotNames(1).size() == 6; }, 10));
    // The icon is looked for on peer 0, so that peer's player has to be the team mate.
    SpawnEverywhere(c, 0, Team::Delta);
    int enemy = SpawnEverywhere(c, 1, Team::Recon);
    auto shown = [&] {
        return c.On(0, [&]() -> game::vg_ClampIcon* {
            for (auto* i : c.world(0).FindObjectsOfType<game::vg_ClampIcon>())
                if (i->Visible) return i;
            return nullptr;
        });
    };
    // Passes the same 20 as the body hit in the first test, but to the head boxes, and callers
    // expect the bot to die of it. The shooter's character must be alive on peer 1, as its
    // position is read.
    auto kill = [&](const std::string& bot) {
        c.On(1, [&] {
            for (auto* box : c.Bot(1, bot)->gameObject()->GetComponentsInChildren<game::vg_AIHitBox>())
                if (box->isHead)
                    box->DoDamage(20, "AR-7", Character(c, 1, enemy)->transform()->position(),
                                  game::vg_GameManager::Statics().m_view, false, int(Team::Recon));
            return 0;
        });
    };
    std::string foe = FirstBotOf(c, Team::Recon);
    ASSERT_FALSE(foe.empty());
    // Audio takes ownership through the unique_ptr; the raw pointers stay just to read the counts.
    // Installed before the first kill, so that death is counted.
    engine::SilentAudioBackend* heard[2] = {new engine::SilentAudioBackend, new engine::SilentAudioBackend};
    for (size_t i = 0; i < 2; ++i)
        engine::Audio::Of(c.world(i)).SetBackend(std::unique_ptr<engine::AudioBackend>(heard[i]));
    c.On(0, [&] {  // the master's own fire kills the Recon bot
        c.Bot(0, foe)->AIHealth->DoDamage(100, "AR-7", {}, game::vg_GameManager::Statics().m_view, false,
                                          int(Team::Delta), false);
        return 0;
    });
    // Bot() skips dead bots, so null here means the death has reached peer 0.
    ASSERT_TRUE(c.StepUntil([&] { return !c.Bot(0, foe); }, 5));
    EXPECT_EQ(shown(), nullptr) << "an enemy's death shows no icon";
    // Must come before the second kill, whose own cry would raise the counts.
    for (auto* d : heard) EXPECT_EQ(d->CountPlays("Death"), 1) << "every peer hears the bot's last cry once";

    std::string mate = FirstBotOf(c, Team::Delta);
    ASSERT_FALSE(mate.empty());
    // Saved before the kill, as Bot() no longer finds a dead bot.
    engine::Vector3 fell = c.Bot(0, mate)->transform()->position();
    kill(mate);
    ASSERT_TRUE(c.StepUntil([&] { return shown() != nullptr; }, 5));
    game::vg_ClampIcon* icon = shown();
    EXPECT_EQ(icon->Icon, "DeathIcon");
    EXPECT_FLOAT_EQ(icon->Size, 20);
    EXPECT_LT(engine::Vector3::Distance(icon->transform()->position(), fell), 1.5f);
    // 135 frames, then 30 more: the icon must still be there 4.5 s after it was first seen and be
    // gone at 5.5 s, which brackets the 5 s.
    c.Step(4.5f);
    EXPECT_NE(shown(), nullptr);
    c.Step(1);
    EXPECT_EQ(shown(), nullptr) << "gone after 5 s";
}

// The soldier controller the bots' bodies run holds every parameter a bot sets, so a crouch or a grenade
// throw reaches the body's animator instead of logging a warning each frame.
TEST(BotAnimator, TheBodysControllerTakesTheBotsCrouchAndGrenadeThrow) {
    BotCluster c(1, BotRoom{"Harbor", "TDM", 2});
    c.Open();
    ASSERT_TRUE(c.StepUntil([&] { return c.Bots(0).size() == 2; }, 10));
    game::vg_AIShooterAgent* bot = c.Bots(0).front();
    ASSERT_TRUE(bot->Anim);
    c.On(0, [&] {
        bot->SetCrouch(true);
        return 0;
    });
    EXPECT_TRUE(bot->Anim->GetBool("Crouch"));
    EXPECT_EQ(bot->Speed(), 2.0f) << "a crouching bot walks slowly";
    c.On(0, [&] {
        bot->Anim->SetTrigger("Grenade");
        bot->SetCrouch(false);
        return 0;
    });
    EXPECT_FALSE(bot->Anim->GetBool("Crouch"));
    // Gives the animator 30 frames with the new values, so that a warning would be in the log
    // before it is searched. The log sink was added before the map loaded, so earlier warnings
    // count too.
    c.Step(1);
    EXPECT_FALSE(c.Logged(0, "Animator parameter"))
        << "a parameter the bot sets is missing from its controller";
}

// LinkName puts the link into the test's name, so a failure tells which network it happened on.
INSTANTIATE_TEST_SUITE_P(Links, BotBehaviour, ::testing::Values(test::kCleanLink, test::kSlowLossyLink),
                         [](const auto& info) { return test::LinkName(info); });

}  // namespace
