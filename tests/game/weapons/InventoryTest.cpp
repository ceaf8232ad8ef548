// The weapon slots on one device: switching with the holster delay, the quick knife and throw, and weapons
// taken from pick-ups (the pick-up hub runs offline, so its calls run at once).
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "game/core/vg_EventHandler.h"
#include "game/weapons/vg_GunPickUp.h"
#include "game/weapons/vg_PickGunManager.h"
#include "game/weapons/vg_Projectile.h"
#include "tests/game/weapons/WeaponFixture.h"

namespace orva::game::testing {
namespace {

class InventoryTest : public WeaponFixture {
  protected:
    InventoryTest() {
        hub = world.CreateGameObject("PickUpManager")->AddComponent<vg_PickGunManager>();
        token = vg_EventHandler::OnChangeWeapon().Add([this](int id) { drawn.push_back(id); });
    }
    ~InventoryTest() override { vg_EventHandler::OnChangeWeapon().Remove(&token); }

    void Key(engine::KeyCode k) {
        engine::Input::Of(world).PressKey(k);
        Frame(1);
        engine::Input::Of(world).ReleaseKey(k);
        Frame(1);
    }
    int Active() const {
        int n = 0;
        for (auto& g : guns->AllGuns) n += g->gameObject()->activeSelf() ? 1 : 0;
        return n;
    }
    std::vector<vg_GunPickUp*> Pickups() { return world.FindObjectsOfType<vg_GunPickUp>(); }

    vg_PickGunManager* hub = nullptr;
    std::vector<int> drawn;
    EventToken token;
};

TEST_F(InventoryTest, ASwitchHolstersThenDrawsAfterTheDelayAndAnnouncesTheWeapon) {
    ASSERT_EQ(guns->GetCurrentGunID(), 0);
    Key(engine::KeyCode::Alpha2);
    EXPECT_FALSE(guns->CanSwich);
    EXPECT_EQ(guns->m_Current, 1);
    Key(engine::KeyCode::Alpha3);  // read nowhere while a switch runs
    EXPECT_EQ(guns->m_Current, 1);
    EXPECT_TRUE(drawn.empty());
    Seconds(guns->SwichTime);
    EXPECT_TRUE(guns->CanSwich);
    EXPECT_EQ(guns->GetCurrentGunID(), 1);
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(drawn, std::vector<int>{1});

    Key(engine::KeyCode::Alpha2);  // the slot in hand: nothing
    EXPECT_TRUE(guns->CanSwich);
    EXPECT_EQ(guns->SwitchPrevious(), 0);
    Seconds(guns->SwichTime + 0.1f);
    EXPECT_EQ(guns->SwitchPrevious(), 3);  // from the first slot to the last
    Seconds(guns->SwichTime + 0.1f);
    EXPECT_EQ(guns->SwitchNext(), 0);  // and round again
}

TEST_F(InventoryTest, QuickKnifeStrikesAtOnceAndReturnsToTheWeaponInHand) {
    Key(engine::KeyCode::V);
    EXPECT_TRUE(guns->isFastFire);
    EXPECT_EQ(guns->GetCurrentGunID(), 3);
    EXPECT_EQ(Active(), 1);
    Key(engine::KeyCode::Alpha2);  // ignored during the quick action
    Seconds(1.5f);
    EXPECT_FALSE(guns->isFastFire);
    EXPECT_TRUE(guns->CanSwich);
    EXPECT_EQ(guns->GetCurrentGunID(), 0);
    EXPECT_TRUE(drawn.empty());  // quick actions announce nothing
}

TEST_F(InventoryTest, QuickThrowNeedsAGrenadeInTheMagazine) {
    vg_Gun* frag = Gun(2);
    Key(engine::KeyCode::G);
    EXPECT_TRUE(guns->isFastFire);
    Seconds(2.5f);
    EXPECT_FALSE(guns->isFastFire);
    EXPECT_EQ(guns->GetCurrentGunID(), 0);
    EXPECT_EQ(world.FindObjectsOfType<vg_Projectile>().size(), 1u);
    frag->bulletsLeft = 0;
    frag->numberOfClips = 0;
    Seconds(1);
    Key(engine::KeyCode::G);
    EXPECT_FALSE(guns->isFastFire);
}

TEST_F(InventoryTest, AWeaponAlreadyCarriedOnlyAddsAmmunition) {
    vg_Gun* p9 = Gun(1);
    int before = p9->numberOfClips;
    vg_EventHandler::ePickUpGun({1, nullptr, 0, 2, 12});
    EXPECT_GT(p9->numberOfClips, before);
    EXPECT_EQ(guns->GetCurrentGunID(), 0);
    EXPECT_TRUE(guns->CanSwich);
}

// With four full slots the new weapon replaces the one in hand, which is dropped at the throw point with
// its ammunition and does not expire.
TEST_F(InventoryTest, ANewWeaponWithFullSlotsReplacesTheOneInHandWhichIsDropped) {
    vg_Gun* ar = Gun(0);
    ar->bulletsLeft = 17;
    vg_EventHandler::ePickUpGun({5, nullptr, 0, 3, 5});
    EXPECT_FALSE(guns->CanSwich);
    Seconds(guns->PickUpTime + 0.1f);
    EXPECT_EQ(guns->GetCurrentGunID(), 5);
    EXPECT_EQ(guns->GetEquippedGunID(0), 5);
    EXPECT_EQ(Gun(5)->numberOfClips, 3);
    EXPECT_EQ(Gun(5)->bulletsLeft, Gun(5)->bulletsPerClip);  // a taken weapon starts full
    EXPECT_EQ(drawn.back(), 5);
    auto dropped = Pickups();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]->GunID, 0);
    EXPECT_EQ(dropped[0]->Info.Bullets, 17);
    EXPECT_EQ(dropped[0]->Info.Clips, ar->numberOfClips);
    EXPECT_FALSE(dropped[0]->AutoDestroy);
    EXPECT_EQ(dropped[0]->transform()->parent(), hub->transform());
    EXPECT_LT(engine::Vector3::Distance(dropped[0]->transform()->position(), guns->TrowPoint->position()),
              1.0f);
}

TEST_F(InventoryTest, TheDropOfTheWeaponInHandExpiresWhenAskedTo) {
    guns->ThrwoCurrent(true);
    auto dropped = Pickups();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(dropped[0]->AutoDestroy);
    EXPECT_EQ(dropped[0]->gameObject()->name().rfind("PickUpAR7", 0), 0u);
}

}  // namespace
}  // namespace orva::game::testing
