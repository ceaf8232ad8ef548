// Every GunType of the shipped player template: rate, bursts, pellets, throws, knife reach, both
// ammunition modes, reload timing, and bullets that never pass through a wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "game/match/vg_RoomMenu.h"
#include "game/weapons/vg_Bullet.h"
#include "game/weapons/vg_Projectile.h"
#include "game/weapons/vg_Recoil.h"
#include "game/weapons/vg_SniperScope.h"
#include "game/weapons/vg_WeaponAnimation.h"
#include "game/weapons/vg_WeaponBob.h"
#include "game/weapons/vg_WeaponSway.h"
#include "tests/game/weapons/WeaponFixture.h"

namespace orva::game::testing {
namespace {

using engine::Vector3;

// Held sets FireDown before each frame, as for the machine guns in the table; Tap raises the click
// event before each frame, far more often than the gun may fire.
enum class Trigger { Held, Tap };

// Both counts are compared at the end of the run. The rounds are the magazine's net change, so a
// reload that refills it in the meantime brings the number back down.
struct RateCase {
    int gunID;
    GunType type;
    Trigger trigger;
    int expectedShots;   // bullets, pellets and strikes started
    int expectedRounds;  // rounds spent from the magazine
};

// GoogleTest finds this by argument type and uses it to name the gun in a failure message instead
// of dumping the struct's bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << "gun " << c.gunID << " (" << EnumName(c.type) << ")";
}

class GunRate : public WeaponFixture, public ::testing::WithParamInterface<RateCase> {};

// The trigger is worked for 3.5 fire periods (held, or tapped every frame): four shots leave, the
// first at once. A shotgun shot is 8 pellets for one round, a burst 3 rounds; a thrower's magazine
// holds one, so each throw is followed by a reload and the next throw waits for the fire period.
TEST_P(GunRate, FiresAtItsRate) {
    const RateCase& c = GetParam();
    vg_Gun* gun = Hold(c.gunID);
    ASSERT_TRUE(gun && gun->Info);
    ASSERT_EQ(gun->Type(), c.type);
    int before = gun->bulletsLeft;
    // Shots are due at 0, 1, 2 and 3 periods. Stopping at 3.5 leaves half a period on either side,
    // so rounding to whole frames can neither lose the fourth shot nor let in a fifth.
    int frames = static_cast<int>(std::lround(3.5f * gun->Info->FireRate / kFrame));
    for (int i = 0; i < frames; ++i) {
        if (c.trigger == Trigger::Held)
            helper->FireDown = true;
        else
            vg_TouchHelper::OnFireClick().Invoke();
        Frame();
    }
    // Released before the extra wait, otherwise a held gun would go on firing through it.
    helper->FireDown = false;
    Seconds(0.3f);  // a burst under way finishes
    EXPECT_EQ(gun->shotsFired, c.expectedShots);
    // The knife's rounds are not compared, so the 0 in its row is only a filler.
    if (c.type != GunType::Knife) {
        EXPECT_EQ(before - gun->bulletsLeft, c.expectedRounds);
    }
}

// The shotgun's 32 is 4 shots of 8 pellets and the burst's 12 is 4 shots of 3 rounds. The throwers
// show 2 throws but 0 rounds, because the magazine is full again when it is compared.
INSTANTIATE_TEST_SUITE_P(AllTypes, GunRate,
                         ::testing::Values(RateCase{0, GunType::Machinegun, Trigger::Held, 4, 4},
                                           RateCase{7, GunType::Machinegun, Trigger::Held, 4, 4},
                                           RateCase{1, GunType::Pistol, Trigger::Tap, 4, 4},
                                           RateCase{4, GunType::Shotgun, Trigger::Tap, 32, 4},
                                           RateCase{5, GunType::Sniper, Trigger::Tap, 4, 4},
                                           RateCase{6, GunType::Burst, Trigger::Tap, 12, 12},
                                           RateCase{3, GunType::Knife, Trigger::Tap, 4, 0},
                                           RateCase{2, GunType::Grenade, Trigger::Tap, 2, 0},
                                           RateCase{8, GunType::Grenade, Trigger::Tap, 2, 0}));

class GunTest : public WeaponFixture {};

// Each press lasts a single frame, so it can give one shot at most. The second shot has to come in
// the very frame of the second press, which relies on the 0.5 s pause being longer than the fire
// period of gun 0.
TEST_F(GunTest, APauseLongerThanTheRateMakesTheNextShotImmediate) {
    vg_Gun* gun = Hold(0);
    helper->FireDown = true;
    Frame();
    helper->FireDown = false;
    Seconds(0.5f);
    helper->FireDown = true;
    Frame();
    helper->FireDown = false;
    EXPECT_EQ(gun->shotsFired, 2);
}

TEST_F(GunTest, ABurstStopsEarlyWhenTheMagazineRunsDryAndReloads) {
    vg_Gun* gun = Hold(6);
    // One round fewer than a burst of 3 needs. The wait below is long enough for both shots and
    // the start of the reload, but not for its end.
    gun->bulletsLeft = 2;
    vg_TouchHelper::OnFireClick().Invoke();
    Seconds(0.3f);
    EXPECT_EQ(gun->shotsFired, 2);
    EXPECT_EQ(gun->bulletsLeft, 0);
    EXPECT_TRUE(gun->isReloading);
}

TEST_F(GunTest, AShotgunShotSendsEveryPelletForOneRound) {
    vg_Gun* gun = Hold(4);
    int pooledBefore = 0;
    // Bullets are the first pool in the list and are found by index, so this depends on the order
    // in which the pools are registered. Counting before and after leaves out objects that were
    // active already.
    for (auto& b : pool->PoolObjectList[0].PoolList) pooledBefore += b->activeSelf() ? 1 : 0;
    vg_TouchHelper::OnFireClick().Invoke();
    int flying = 0;
    // No frame runs between the click and this count: the pellets must leave within the Invoke
    // call itself.
    for (auto& b : pool->PoolObjectList[0].PoolList) flying += b->activeSelf() ? 1 : 0;
    EXPECT_EQ(flying - pooledBefore, gun->pelletsPerShot);
    EXPECT_EQ(gun->shotsFired, gun->pelletsPerShot);
    EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip - 1);
}

// The reserve is counted in magazines for Clips and in single rounds for Bullets.
struct AmmoCase {
    AmmunitionType mode;
    int left, reserve;
    int wantLeft, wantReserve;
};

// Clips: a reload refills the magazine and spends one whatever was left; Bullets: rounds move from
// the reserve. The reload ends ReloadTime after its 0.2 s delay, not earlier.
TEST_F(GunTest, ReloadsInBothAmmunitionModesAfterTheReloadTime) {
    // With Clips the 5 loaded rounds are lost: the magazine goes to 30 and the reserve from 3 to
    // 2. With Bullets 25 rounds are missing; a reserve of 12 gives 5 + 12 = 17 and leaves 0, a
    // reserve of 100 fills up to 30 and leaves 75.
    const AmmoCase cases[] = {{AmmunitionType::Clips, 5, 3, 30, 2},
                              {AmmunitionType::Bullets, 5, 12, 17, 0},
                              {AmmunitionType::Bullets, 5, 100, 30, 75}};
    vg_Gun* gun = Hold(0);
    ASSERT_EQ(gun->bulletsPerClip, 30);
    for (const AmmoCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        gun->AmmoType = c.mode;
        gun->bulletsLeft = c.left;
        // This one field holds the reserve in both modes.
        gun->numberOfClips = c.reserve;
        vg_TouchHelper::OnReload().Invoke();
        // Stops 0.1 s before the reload is due to end. The 0.2 s wait further down ends 0.1 s
        // after it, so the end is pinned to within a tenth of a second either way.
        Seconds(0.2f + gun->Info->ReloadTime - 0.1f);
        EXPECT_TRUE(gun->isReloading);
        EXPECT_EQ(gun->bulletsLeft, c.left);
        EXPECT_FALSE(gun->m_CanFire());
        Seconds(0.2f);
        EXPECT_FALSE(gun->isReloading);
        EXPECT_EQ(gun->bulletsLeft, c.wantLeft);
        EXPECT_EQ(gun->Reserve(), c.wantReserve);
        EXPECT_TRUE(gun->m_CanFire());
    }
}

TEST_F(GunTest, AReloadWithNoReserveOnlyRestoresFire) {
    vg_Gun* gun = Hold(0);
    gun->bulletsLeft = 0;
    gun->numberOfClips = 0;
    gun->Reload(0);
    // The reload time of gun 0 is much longer than this, as the holstering test finds it still
    // reloading after a full second. The reload therefore has to give up without waiting it out.
    Seconds(0.1f);
    EXPECT_FALSE(gun->isReloading);
    EXPECT_EQ(gun->bulletsLeft, 0);
    // The flag must come back even with an empty gun, or the weapon would stay locked after
    // ammunition is picked up.
    EXPECT_TRUE(gun->CanFire);
}

TEST_F(GunTest, HolsteringHalfwayThroughAClipsReloadSpendsOnlyOneMagazine) {
    vg_Gun* gun = Hold(0);
    gun->AmmoType = AmmunitionType::Clips;
    gun->bulletsLeft = 5;
    gun->numberOfClips = 3;
    vg_TouchHelper::OnReload().Invoke();
    Seconds(1.0f);
    ASSERT_TRUE(gun->isReloading);
    guns->ChangeToInstant(1);
    Seconds(0.5f);
    // The unfinished reload is remembered while the gun is put away, which is what makes it start
    // again when the gun is drawn.
    EXPECT_TRUE(gun->inReloadMode);
    guns->ChangeToInstant(0);
    // Time for drawing the gun, then the delay and the whole reload time, since the reload starts
    // over and does not resume halfway.
    Seconds(0.6f + 0.2f + gun->Info->ReloadTime);
    EXPECT_FALSE(gun->isReloading);
    EXPECT_EQ(gun->bulletsLeft, 30);
    // Two reloads were begun but one finished: 3 - 1 = 2. Taking a magazine at each start would
    // leave 1.
    EXPECT_EQ(gun->numberOfClips, 2);
}

// Start clip, one round per InsertSpeed, end clip; fire during it stops after the round under way.
TEST_F(GunTest, AShotgunReloadsRoundByRoundAndFireCutsItShort) {
    vg_Gun* gun = Hold(4);
    vg_WeaponAnimation* anim = gun->WeaponAnimation.get();
    ASSERT_TRUE(anim);
    gun->AmmoType = AmmunitionType::Bullets;
    gun->numberOfClips = 20;
    gun->bulletsLeft = gun->bulletsPerClip - 4;
    // The first round begins to go in at this moment and counts one InsertSpeed later. The checks
    // therefore fall at 0.5 intervals (none in), 1.5 (one in) and past 4.5 (all four in, reserve
    // 20 - 4 = 16).
    float start = 0.2f + anim->StartReloadLength;
    vg_TouchHelper::OnReload().Invoke();
    Seconds(start + anim->InsertSpeed * 0.5f);
    EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip - 4);
    Seconds(anim->InsertSpeed);
    EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip - 3);
    Seconds(anim->InsertSpeed * 3 + anim->AfterReloadLength);
    EXPECT_FALSE(gun->isReloading);
    EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip);
    EXPECT_EQ(gun->numberOfClips, 16);

    gun->bulletsLeft = gun->bulletsPerClip - 4;
    vg_TouchHelper::OnReload().Invoke();
    Seconds(start + anim->InsertSpeed * 1.5f);
    ASSERT_EQ(gun->bulletsLeft, gun->bulletsPerClip - 3);
    // At 1.5 intervals the second round is halfway in. It is still completed, so two of the four
    // missing rounds end up loaded; the count also shows that this click did not fire a shot.
    vg_TouchHelper::OnFireClick().Invoke();  // rounds are loaded: stop after this one
    Seconds(anim->InsertSpeed + anim->AfterReloadLength + 0.05f);
    EXPECT_FALSE(gun->isReloading);
    EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip - 2);
}

TEST_F(GunTest, TheKnifeReachesItsRangeAndNoFurther) {
    vg_Gun* knife = Hold(3);
    float range = static_cast<float>(knife->Info->Range);
    // The box is only 0.1 deep, so its near face lies 0.35 inside the range here, and 0.45 beyond
    // it after the move below.
    BotHealthProbe* nearBot = BotAt({0, 1, range - 0.3f}, {1, 2, 0.1f});
    vg_TouchHelper::OnFireClick().Invoke();
    ASSERT_EQ(nearBot->hits.size(), 1u);
    EXPECT_EQ(nearBot->hits[0], knife->Info->Damage);
    nearBot->gameObject()->transform()->setPosition({0, 1, range + 0.5f});
    // Waits out the fire period so that the second click really strikes. The count of 2 shots at
    // the end tells a strike that missed from a click that was ignored.
    Seconds(knife->Info->FireRate + 0.1f);
    vg_TouchHelper::OnFireClick().Invoke();
    EXPECT_EQ(nearBot->hits.size(), 1u);
    EXPECT_EQ(knife->shotsFired, 2);
}

TEST_F(GunTest, AThrowReleasesAProjectileThatExplodes) {
    vg_Gun* frag = Hold(2);
    vg_TouchHelper::OnFireClick().Invoke();
    // The projectile appears only after DelayFire, not on the click.
    Seconds(frag->DelayFire + 0.1f);
    auto projectiles = world.FindObjectsOfType<vg_Projectile>();
    ASSERT_EQ(projectiles.size(), 1u);
    EXPECT_FALSE(projectiles[0]->isNetwork);
    EXPECT_EQ(projectiles[0]->damage, frag->Info->Damage);
    Seconds(static_cast<float>(projectiles[0]->TimeToExploit) + 0.2f);
    EXPECT_TRUE(world.FindObjectsOfType<vg_Projectile>().empty());
    EXPECT_EQ(frag->bulletsLeft, 1);  // reloaded from the reserve
}

// Skips empty slots and throwers. With no gun left it returns 0, which the caller's check on the
// minimum speed catches.
float FastestMuzzleSpeed(vg_GunManager* guns) {
    float fastest = 0;
    for (auto& g : guns->AllGuns)
        if (g && !g->isGrenadeType()) fastest = std::max(fastest, g->bulletSpeed);
    return fastest;
}

// A bullet of the fastest weapon in the template stops at a wall 1 cm thick at every distance.
TEST_F(GunTest, BulletsNeverTunnelThroughAThinWall) {
    float speed = FastestMuzzleSpeed(guns);
    // Keeps the test meaningful: above 500 a second a bullet covers more than 5 in a hundredth of
    // a second, some 500 times the wall's thickness, so checking only its position each frame
    // could miss the wall.
    ASSERT_GT(speed, 500);
    // Uneven distances, so that the wall falls at different points within a frame's step.
    for (float z : {3.0f, 17.3f, 61.7f, 140.1f}) {
        SCOPED_TRACE(z);
        engine::BoxCollider* wall = Box("Wall", {0, 1.5f, z}, {4, 4, 0.01f}, "Metal");
        BulletData data;
        data.Speed = speed;
        data.Damage = 10;
        engine::GameObject* go = pool->Instantiate("bullet", {0, 1.5f, 0}, engine::Quaternion::identity());
        auto* bullet = go->GetComponent<vg_Bullet>();
        bullet->SetUp(data);
        Seconds(z / speed + 0.1f);
        EXPECT_TRUE(bullet->hasHit);
        // The near face is half the thickness before the centre: for the wall at 3 that is 2.995.
        EXPECT_NEAR(bullet->newPos.z, z - 0.005f, 0.01f);
        EXPECT_FALSE(go->activeSelf());
        // Must go before the next pass, as the nearer wall would stop the bullet meant for the
        // farther one.
        world.DestroyImmediate(wall->gameObject());
    }
}

// Checked at 4.9 s and 5.1 s, on either side of the limit. At a speed of 200 five seconds make
// 1000, and the tolerance of 10 equals 0.05 s of flight.
TEST_F(GunTest, ABulletThatHitsNothingRetiresAfterFiveSeconds) {
    BulletData data;
    data.Speed = 200;
    engine::GameObject* go = pool->Instantiate("bullet", {0, 30, 0}, engine::Quaternion::identity());
    go->GetComponent<vg_Bullet>()->SetUp(data);
    Seconds(4.9f);
    EXPECT_TRUE(go->activeSelf());
    Seconds(0.2f);
    EXPECT_FALSE(go->activeSelf());
    EXPECT_NEAR(go->transform()->position().z, 1000, 10);
}

TEST_F(GunTest, ABulletDamagesABotUnlessItIsANetworkCopyWhichOnlyDrawsBlood) {
    BotHealthProbe* bot = BotAt({0, 1.5f, 10});
    for (bool copy : {false, true}) {
        BulletData data;
        data.Speed = 300;
        data.Damage = 24;
        data.isNetwork = copy;
        engine::GameObject* go = pool->Instantiate("bullet", {0, 1.5f, 0}, engine::Quaternion::identity());
        go->GetComponent<vg_Bullet>()->SetUp(data);
        Seconds(0.2f);
    }
    // The single hit has to come from the first pass, with 24 damage, while the two active blood
    // objects show that both bullets reached the bot.
    ASSERT_EQ(bot->hits.size(), 1u);
    EXPECT_EQ(bot->hits[0], 24);
    int blood = 0;
    for (auto& b : pool->PoolObjectList[1].PoolList) blood += b->activeSelf() ? 1 : 0;
    EXPECT_EQ(blood, 2);
}

TEST_F(GunTest, APoolHandsOutItsOldestObjectWhenEmptyAndReplacesDestroyedOnes) {
    pool->RegisterObject("ring", engine::Assets::Of(world).LoadTemplate("BulletDecal"), 10);
    PoolObject& ring = pool->PoolObjectList.back();
    std::vector<engine::GameObject*> out;
    // Ten objects serve eleven requests, so the last one gets the first object again, moved to x =
    // 10.
    for (int i = 0; i < 11; ++i) out.push_back(pool->Instantiate("ring", {float(i), 0, 0}, {}));
    EXPECT_EQ(out[10], out[0]);
    EXPECT_EQ(out[0]->transform()->position().x, 10);
    // After out[0] was reused, out[1] is the next in turn. The pool must notice that it is gone
    // and put a new object in its place, keeping the size at 10. The old pointer is only compared
    // from here on, not followed.
    world.DestroyImmediate(out[1]);
    engine::GameObject* fresh = pool->Instantiate("ring", {}, {});
    EXPECT_TRUE(fresh && fresh != out[1] && fresh->activeSelf());
    EXPECT_EQ(ring.PoolList.size(), 10u);
    EXPECT_EQ(pool->Instantiate("nothing", {}, {}), nullptr);
    EXPECT_TRUE(log->Contains("Object nothing has not been register for pooling."));
}

TEST_F(GunTest, AimingASniperCollapsesTheSpreadAndFadesTheScopeIn) {
    vg_Gun* sniper = Hold(5);
    helper->isAim = true;
    Frame();
    EXPECT_FLOAT_EQ(sniper->baseSpread, 0.01f);
    EXPECT_FLOAT_EQ(sniper->maxSpread, 0.01f);
    auto* scope = sniper->gameObject()->GetComponent<vg_SniperScope>();
    ASSERT_TRUE(scope);
    float previous = 0;
    // The scope must grow more opaque on each of these frames and still be short of full after
    // them, so a jump straight to the end would fail. The spread, in contrast, changes within one
    // frame both ways.
    for (int i = 0; i < 5; ++i) {
        Frame();
        EXPECT_GT(scope->m_alpha, previous);
        previous = scope->m_alpha;
    }
    EXPECT_LT(scope->m_alpha, 0.99f);
    helper->isAim = false;
    Frame();
    EXPECT_FLOAT_EQ(sniper->baseSpread, sniper->DefaultSpreat);
    EXPECT_FALSE(scope->returnedAim);
    Seconds(1);
    EXPECT_TRUE(scope->returnedAim);
}

TEST_F(GunTest, RecoilKicksUpWhileFiringWithinItsBound) {
    vg_Gun* gun = Hold(0);
    auto* recoil = player->GetComponentInChildren<vg_Recoil>(true);
    ASSERT_TRUE(recoil);
    helper->FireDown = true;
    Seconds(0.6f);
    EXPECT_GT(recoil->Tilt(), 0.5f);
    EXPECT_LE(recoil->Recoil, recoil->MaxRecoil);
    helper->FireDown = false;
    Seconds(2);
    EXPECT_NEAR(recoil->Tilt(), 0, 0.3f);
    // Makes sure the gun really fired during the 0.6 s, so the recoil checks are about a burst of
    // shots.
    EXPECT_GT(gun->shotsFired, 3);
}

// The walk bob: still at rest, a swing that grows from walking to running with a footstep per side, back to
// rest when the player stops, and next to nothing while aiming.
TEST_F(GunTest, WeaponBobGrowsWithSpeedAndRestsWhenStill) {
    Hold(0);
    auto* bob = player->GetComponentInChildren<vg_WeaponBob>(true);
    ASSERT_TRUE(bob);
    const engine::Vector3 rest = bob->transform()->localPosition();
    // Returns the largest distance from the rest position seen while the stick is held at the
    // given value. The stick stays there afterwards, so callers must reset it.
    auto widest = [&](float forward, float seconds) {
        stick->SetKeyInput(0, forward);
        float most = 0;
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            Frame();
            most = std::max(most, (bob->transform()->localPosition() - rest).magnitude());
        }
        return most;
    };
    EXPECT_FLOAT_EQ(widest(0, 0.5f), 0) << "standing still";
    const float walk = widest(0.6f, 1.5f);
    // Steps is a running total, so the walking count is saved before the run adds to it.
    const int walkSteps = bob->Steps;
    const float run = widest(1, 1.5f);
    EXPECT_GT(walk, 0.005f);
    EXPECT_GT(run, walk * 1.2f);
    EXPECT_GE(walkSteps, 2);
    EXPECT_GT(bob->Steps, walkSteps);
    stick->SetKeyInput(0, 0);
    Seconds(1);
    EXPECT_LT((bob->transform()->localPosition() - rest).magnitude(), 1e-4f) << "back to rest";
    helper->isAim = true;
    // The result is dropped: these frames still contain the full swing from before aiming and
    // would spoil the measurement that follows.
    widest(0.6f, 0.2f);  // the gun tells the bob from its next frame on
    EXPECT_LT(widest(0.6f, 1.5f), walk * 0.05f) << "aimed";
    helper->isAim = false;
    stick->SetKeyInput(0, 0);
}

// The sway tilts against the mouse while it moves, within its bound, and returns when it stops.
TEST_F(GunTest, WeaponSwayFollowsTheMouseAndReturns) {
    Hold(0);
    auto* sway = player->GetComponentInChildren<vg_WeaponSway>(true);
    ASSERT_TRUE(sway);
    engine::Input& in = engine::Input::Of(world);
    for (int i = 0; i < 10; ++i) {
        in.MovePointerBy({40, 0});
        Frame();
    }
    EXPECT_LT(sway->Tilt.y, -0.5f) << "turning right leaves the weapon to the left";
    // Ten moves of 40 in a row push hard enough to test the bound, which is checked on the side
    // the weapon leans to.
    EXPECT_GE(sway->Tilt.y, -sway->MaxAmount);
    for (int i = 0; i < 10; ++i) {
        in.MovePointerBy({0, -40});
        Frame();
    }
    EXPECT_LT(sway->Tilt.x, -0.5f);
    Seconds(1.5f);
    EXPECT_NEAR(sway->Tilt.x, 0, 0.05f);
    EXPECT_NEAR(sway->Tilt.y, 0, 0.05f);
}

TEST_F(GunTest, NoFireWhileRunningWhenTheGameForbidsIt) {
    vg_Gun* gun = Hold(1);
    vg_GameData::Instance()->CanFireWhileRunning = false;
    // Set directly, with no frame run afterwards, so the controller has no chance to work out the
    // state anew before the checks.
    gun->Controller->State = PlayerState::Running;
    EXPECT_FALSE(gun->m_CanFire());
    EXPECT_FALSE(gun->m_CamAim());
    // Leaves room in the magazine, as this gun holds at least the 4 rounds it fires in the rate
    // test. A full magazine can then not be the reason for refusing the reload.
    gun->bulletsLeft = 3;
    EXPECT_FALSE(gun->m_CanReload());
    // Puts the shared setting back for later tests. The player still counts as running, so the
    // shot now allowed shows that the setting alone had blocked it.
    vg_GameData::Instance()->CanFireWhileRunning = true;
    EXPECT_TRUE(gun->m_CanFire());
}

}  // namespace
}  // namespace orva::game::testing

namespace orva::game::testing {
namespace {

// The slots come from the class chosen for the spawn: each class starts with its primary drawn, and
// the switcher's calls (by name) cycle the slots.
class Loadout : public WeaponFixture, public ::testing::WithParamInterface<std::pair<PlayerClass, int>> {};

TEST_P(Loadout, ThePlayerHoldsItsClassPrimaryAndSwitchesThroughTheSlots) {
    auto [playerClass, primary] = GetParam();
    vg_RoomMenu::playerClass() = playerClass;  // read when the next character spawns
    // The guns belong to the player, so the fixture's pointers to both are replaced together
    // before anything uses them.
    world.DestroyImmediate(player);
    player = engine::Resources::Instantiate("Player1", {0, 1.1f, 0}, engine::Quaternion::identity());
    guns = player->GetComponentInChildren<vg_GunManager>(true);
    Seconds(0.6f);
    EXPECT_EQ(guns->GetCurrentGunID(), primary);
    EXPECT_EQ(guns->GetEquippedGunID(3), 3);  // the knife
    net::Value id;
    // Each pass compares the ID fetched by name with the weapon actually in hand. The wait covers
    // SwichTime, so one switch is over before the next is asked for.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(guns->CallMethod("SwitchNext", {}));  // as the on-screen switcher calls it
        Seconds(guns->SwichTime + 0.1f);
        // The result comes back through id; if it held no integer, asInt would give -1 and the
        // comparison would fail.
        ASSERT_TRUE(guns->CallMethod("GetCurrentGunID", {}, &id));
        vg_Gun* g = guns->GetCurrentWeapon();
        EXPECT_EQ(id.asInt(-1), g->GunID);
        EXPECT_TRUE(g->gameObject()->activeSelf());
    }
    EXPECT_EQ(guns->GetCurrentGunID(), primary);  // four slots: back to the first
    // Counts over all guns, not just the four slots, to show that switching leaves no earlier
    // weapon switched on.
    int active = 0;
    for (auto& g : guns->AllGuns) active += g->gameObject()->activeSelf() ? 1 : 0;
    EXPECT_EQ(active, 1);
    // The choice is static and outlives this test, so it is set back to the class the other tests
    // expect.
    vg_RoomMenu::playerClass() = PlayerClass::Assault;
}

// Each class is paired with the gun ID of its primary, the one expected in hand after the spawn
// and again after four switches.
INSTANTIATE_TEST_SUITE_P(Classes, Loadout,
                         ::testing::Values(std::pair{PlayerClass::Assault, 0},
                                           std::pair{PlayerClass::Recon, 5},
                                           std::pair{PlayerClass::Support, 7},
                                           std::pair{PlayerClass::Engineer, 4}));

}  // namespace
}  // namespace orva::game::testing
