// What a short scripted fight sounds like on each peer, read from each world's null device: the
// shooter's gun and its copy on the other peer, the hit where the victim stands, the empty click, the
// reload, and the copy's footsteps on the surface it walks on.
#include <gtest/gtest.h>

#include "engine/assets/Assets.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/vg_GameData.h"
#include "game/match/vg_SpawnPoint.h"
#include "game/player/PlayerTypes.h"
#include "game/player/vg_PlayerSync.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_ObjectPooling.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using test::MatchCluster;
using test::MatchScene;

namespace {

// A metal deck, the bullet pool and two spawn points 12 m apart, facing each other.
void Arena(MatchCluster& m, size_t i) {
    m.On(i, [&](MatchScene& s) {
        engine::World& w = m.net().world(i);
        engine::GameObject* deck = w.CreateGameObject("Deck");
        deck->setTag("Metal");
        deck->transform()->setPosition({0, -0.5f, 0});
        deck->AddComponent<engine::BoxCollider>()->size = {60, 1, 60};
        engine::GameObject* poolGo = w.CreateGameObject("ObjectPooling");
        poolGo->SetActive(false);
        auto* pool = poolGo->AddComponent<game::vg_ObjectPooling>();
        pool->RegistreOnStart.push_back({"bullet", engine::Assets::Of(w).LoadTemplate("Bullet"), 20});
        poolGo->SetActive(true);
        w.CreateGameObject("TouchHelper")->AddComponent<game::vg_TouchHelper>();
        w.CreateGameObject("Joystick")->AddComponent<game::vg_Joystick>();
        s.gm->DeltaSpawnPoint.clear();
        s.gm->ReconSpawnPoint.clear();
        for (auto [team, z, yaw] :
             {std::tuple{game::Team::Delta, 0.0f, 0.0f}, {game::Team::Recon, 12.0f, 180.0f}}) {
            engine::GameObject* p = w.CreateGameObject("Spawn");
            p->SetActive(false);
            p->transform()->SetPositionAndRotation({0, 0, z}, engine::Quaternion::Euler(0, yaw, 0));
            auto* sp = p->AddComponent<game::vg_SpawnPoint>();
            sp->m_Team = team;
            sp->SpawnSpace = 0;
            p->SetActive(true);
        }
        return 0;
    });
}

size_t Players(MatchCluster& m, size_t peer) {
    return m.On(peer, [&](MatchScene&) {
        return m.net().world(peer).FindObjectsOfType<game::vg_PlayerSync>().size();
    });
}

engine::SilentAudioBackend* Listen(MatchCluster& m, size_t peer) {
    auto* device = new engine::SilentAudioBackend;
    engine::Audio::Of(m.net().world(peer)).SetBackend(std::unique_ptr<engine::AudioBackend>(device));
    return device;
}

void Fire(MatchCluster& m, size_t peer, bool down) {
    m.On(peer, [&](MatchScene&) {
        game::vg_TouchHelper::Instance()->FireDown = down;
        if (down) game::vg_TouchHelper::Instance()->OnFireClicked();
        return 0;
    });
}

void Walk(MatchCluster& m, size_t peer, float vertical) {
    m.On(peer, [&](MatchScene&) {
        m.net().world(peer).FindObjectOfType<game::vg_Joystick>()->SetKeyInput(0, vertical);
        return 0;
    });
}

TEST(SoundScenario, AScriptedFightQueuesTheRightSoundsOnEachPeer) {
    game::RegisterPlayerMovementTypes();
    test::MatchRoom room;
    room.mode = "TDM";
    MatchCluster m(2, room);
    m.Open();
    for (size_t i = 0; i < 2; ++i) Arena(m, i);
    ASSERT_TRUE(m.StepUntil([&] {
        return m.Every([](MatchScene& s) { return s.gm->GameMatchState == game::MatchState::Playing; });
    }));
    for (size_t i = 0; i < 2; ++i)
        m.On(i, [&](MatchScene& s) {
            s.ui->JoinTeam(static_cast<int>(i) + 1);
            return 0;
        });
    ASSERT_TRUE(m.StepUntil([&] { return Players(m, 0) == 2 && Players(m, 1) == 2; }));
    m.Step(3.5f);  // spawn protection over, weapons drawn
    game::vg_Gun* gun = m.On(0, [](MatchScene& s) {
        return s.gm->OurPlayer->GetComponentInChildren<game::vg_GunManager>(true)->GetCurrentWeapon();
    });
    ASSERT_TRUE(gun);
    engine::SilentAudioBackend* shooter = Listen(m, 0);
    engine::SilentAudioBackend* victim = Listen(m, 1);

    // One shot: the shooter hears its rifle, the victim hears the copy's; both hear the hit.
    Fire(m, 0, true);
    m.Step(1.0f / 30);
    Fire(m, 0, false);
    m.net().Settle();
    m.Step(0.2f);
    ASSERT_EQ(gun->shotsFired, 1);
    EXPECT_GE(shooter->CountPlays("Shot_Rifle"), 1);
    EXPECT_EQ(victim->CountPlays("Shot_Rifle"), 1);
    EXPECT_EQ(shooter->CountPlays("Hit_"), 1);
    EXPECT_EQ(victim->CountPlays("Hit_"), 1);
    EXPECT_EQ(victim->CountPlays("Step_"), 0);  // nobody has moved yet

    // An empty magazine clicks; a reload plays its sounds.
    gun->bulletsLeft = 0;
    gun->numberOfClips = 0;
    Fire(m, 0, true);
    m.Step(0.2f);
    Fire(m, 0, false);
    EXPECT_GE(shooter->CountPlays("DryFire"), 1);
    EXPECT_EQ(victim->CountPlays("DryFire"), 0);  // the click stays with its gun
    gun->numberOfClips = 2;
    m.On(0, [&](MatchScene&) {
        gun->Reload(0);
        return 0;
    });
    m.Step(2);
    EXPECT_EQ(shooter->CountPlays("Reload_Out"), 1);
    EXPECT_EQ(shooter->CountPlays("Reload_In"), 1);

    // Walking forward on the metal deck: the victim hears the copy's steps, metal ones only.
    Walk(m, 0, 1);
    m.Step(2);
    Walk(m, 0, 0);
    EXPECT_GE(victim->CountPlays("Step_Metal_"), 2);
    EXPECT_EQ(victim->CountPlays("Step_"), victim->CountPlays("Step_Metal_"));
    for (const auto& p : victim->plays) {
        if (p.clip.rfind("Step_", 0) != 0) continue;
        EXPECT_GT(p.volume, 0) << "a step a few metres away is heard";
    }
}

}  // namespace

namespace {

// Plays of a clip heard where a point lies (within a metre), or anywhere when no point is given.
int PlaysOf(const engine::SilentAudioBackend& device, const std::string& clip,
            const engine::Vector3* near = nullptr) {
    int n = 0;
    for (const auto& p : device.plays)
        n += p.clip == clip && (!near || engine::Vector3::Distance(p.position, *near) < 1);
    return n;
}

// The chime as play begins and as the round ends, and a player's last cry where he falls: once each,
// on every peer.
TEST(SoundScenario, EveryPeerHearsTheRoundChimesAndAPlayersDeathCryOnce) {
    game::RegisterPlayerMovementTypes();
    test::MatchRoom room;
    room.mode = "TDM";
    room.timeRoom = 20;
    MatchCluster m(2, room);
    engine::SilentAudioBackend* device[2] = {Listen(m, 0), Listen(m, 1)};
    m.Open();
    for (size_t i = 0; i < 2; ++i) Arena(m, i);
    ASSERT_TRUE(m.StepUntil([&] {
        return m.Every([](MatchScene& s) { return s.gm->GameMatchState == game::MatchState::Playing; });
    }));
    m.net().Settle();
    for (auto* d : device) EXPECT_EQ(PlaysOf(*d, "RoundStart"), 1);
    for (size_t i = 0; i < 2; ++i)
        m.On(i, [&](MatchScene& s) {
            s.ui->JoinTeam(static_cast<int>(i) + 1);
            return 0;
        });
    ASSERT_TRUE(m.StepUntil([&] { return Players(m, 0) == 2 && Players(m, 1) == 2; }));
    m.Step(3.5f);
    for (auto* d : device) EXPECT_EQ(PlaysOf(*d, "Death"), 0) << "nobody has died yet";

    const engine::Vector3 fell = m.On(1, [](MatchScene& s) {
        const engine::Vector3 at = s.gm->OurPlayer->transform()->position();
        s.gm->Suicide();
        return at;
    });
    ASSERT_TRUE(m.StepUntil([&] { return PlaysOf(*device[0], "Death") && PlaysOf(*device[1], "Death"); }, 5));
    for (auto* d : device) EXPECT_EQ(PlaysOf(*d, "Death", &fell), 1) << "once, where the player fell";

    for (auto* d : device) EXPECT_EQ(PlaysOf(*d, "RoundEnd"), 0) << "the round is still on";
    ASSERT_TRUE(
        m.StepUntil([&] { return PlaysOf(*device[0], "RoundEnd") && PlaysOf(*device[1], "RoundEnd"); },
                    room.timeRoom + 5.0f));
    m.Step(3);  // the end is announced again by later score checks; the chime is not
    for (auto* d : device) {
        EXPECT_EQ(PlaysOf(*d, "RoundEnd"), 1);
        EXPECT_EQ(PlaysOf(*d, "RoundStart"), 1);
    }
}

}  // namespace

namespace {

// A chime as one peer heard it, with that peer's round clock at the time.
struct Chime {
    std::string clip;
    float secondsLeft = 0;
    bool finishing = false;
};

// In rounds mode every round opens and closes with its chime on every peer, in turn; a peer that joins a
// round under way hears its end and the next round's start, never a start for the round it walked into.
TEST(SoundScenario, EachRoundOfARoundsMatchStartsAndEndsWithItsChimeOnEveryPeer) {
    game::RegisterPlayerMovementTypes();
    test::MatchRoom room;
    room.mode = "TDM";
    room.style = game::RoundStyle::Rounds;
    room.timeRoom = 35;  // the room closes to newcomers 30 s before the end
    MatchCluster m(2, room);
    std::vector<engine::SilentAudioBackend*> device = {Listen(m, 0), Listen(m, 1)};
    m.Open();
    for (size_t i = 0; i < 2; ++i) Arena(m, i);
    std::vector<std::vector<Chime>> heard(3);
    std::vector<size_t> seen(3, 0);
    // Called after every frame: each new chime is stamped with the clock of the peer that heard it.
    auto record = [&] {
        for (size_t i = 0; i < device.size(); ++i) {
            const auto& plays = device[i]->plays;
            for (; seen[i] < plays.size(); ++seen[i]) {
                const std::string& clip = plays[seen[i]].clip;
                if (clip != "RoundStart" && clip != "RoundEnd") continue;
                heard[i].push_back({clip, m.scene(i).timer->CurrentTime, m.scene(i).timer->isFinish});
            }
        }
    };
    auto ends = [&](size_t i) {
        int n = 0;
        for (const Chime& c : heard[i]) n += c.clip == "RoundEnd";
        return n;
    };
    ASSERT_TRUE(m.StepUntil([&] {
        record();
        return m.Every([](MatchScene& s) { return s.gm->GameMatchState == game::MatchState::Playing; });
    }));
    for (size_t i = 0; i < 2; ++i)
        m.On(i, [&](MatchScene& s) {
            s.ui->JoinTeam(static_cast<int>(i) + 1);
            return 0;
        });
    ASSERT_TRUE(m.StepUntil([&] { return record(), Players(m, 0) == 2 && Players(m, 1) == 2; }));
    // A third player walks into the first round once it is no longer fresh, while the room is still open.
    ASSERT_TRUE(m.StepUntil([&] { return record(), m.scene(0).timer->CurrentTime < room.timeRoom - 3.5f; }));
    ASSERT_FALSE(m.scene(0).timer->roomClose);
    const size_t late = m.AddPeer();
    device.push_back(Listen(m, late));
    // Two rounds end (each followed by its ten-second countdown), and the third begins.
    const float roundSeconds = room.timeRoom + 10.0f;
    ASSERT_TRUE(m.StepUntil(
        [&] {
            record();
            for (size_t i = 0; i < device.size(); ++i)
                if (ends(i) < 2 || heard[i].back().clip != "RoundStart") return false;
            return true;
        },
        3 * roundSeconds));
    auto sequence = [](const std::vector<Chime>& chimes) {
        std::string s;
        for (const Chime& c : chimes) s += c.clip == "RoundStart" ? 'S' : 'E';
        return s;
    };
    EXPECT_EQ(sequence(heard[0]), "SESES");
    EXPECT_EQ(sequence(heard[1]), "SESES");
    EXPECT_EQ(sequence(heard[late]), "ESES") << "the late player heard a start for the round under way";
    for (size_t i = 0; i < device.size(); ++i)
        for (const Chime& c : heard[i]) {
            if (c.clip == "RoundStart") {
                // As play starts: a full clock, not the countdown between rounds.
                EXPECT_FALSE(c.finishing) << "peer " << i;
                EXPECT_GT(c.secondsLeft, room.timeRoom - 3.0f) << "peer " << i;
            } else {
                EXPECT_TRUE(c.finishing) << "peer " << i;
                EXPECT_EQ(c.secondsLeft, 0) << "peer " << i;
            }
        }
}

}  // namespace
