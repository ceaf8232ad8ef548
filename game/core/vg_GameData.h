// vg_GameData.h -- the game configuration asset (resource "GameData") and its records.
// Loaded once per world and cached; never saved back. Defaults are those of a newly created asset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/DataAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "game/core/Enums.h"

namespace orva::game {

// A staff account (administrator or moderator).
struct GameTeamInfo {
    std::string UserName;  // the player name that identifies the staff member
    Role m_Role = Role::Moderator;
    std::string Password;  // a salted one-way digest (libsodium argon2id string), never clear text
    engine::Color m_Color = engine::Color::white();  // colour of the role tag
};

struct ScoreRewards {
    int ScorePerKill = 50;
    int ScorePerHeadShot = 25;  // added on top of ScorePerKill
    int ScoreForWinMatch = 100;
    int ScorePerTimePlayed = 3;
};

struct VirtualCoin {
    int InitialCoins = 1000;    // coins of a newly registered account
    int CoinScoreValue = 1000;  // score points that make one coin
    int UserCoins = 0;          // run-time copy of the signed-in user's coins

    // UserCoins = the stored coins of userName (InitialCoins when none are stored).
    void LoadCoins(std::string_view userName);
    // Adds coins to the stored total of userName and writes it back.
    void SetCoins(int coins, std::string_view userName);
    // Preference key of userName's coins: "{userName}.{PropertiesKeys::UserCoins()}".
    static std::string CoinsKey(std::string_view userName);
};

struct SceneInfo {
    std::string ShowName;       // shown in the lobby
    std::string m_Scene;        // editor-only reference to the scene asset; never read by the game
    std::string RealSceneName;  // the scene that is loaded and published as "LevelName"
    std::string Preview;        // image shown in the lobby (sprite name)
};

struct DefaultSettingsData {
    float DefaultSensitivity = 5.0f;
    float DefaultSensitivityAim = 2.0f;
    int DefaultQualityLevel = 3;
    int DefaultAnisoTropic = 2;  // index into "Disable", "Enable", "Force Enable"
    float DefaultVolume = 1.0f;
    int DefaultWeaponFoV = 60;
    bool DefaultShowFrameRate = false;
    bool DefaultMotionBlur = true;
};

struct GameModesEnabled {
    std::string ModeName;  // shown in the lobby
    GameMode m_GameMode = GameMode::TDM;
    bool isEnabled = true;  // disabled entries are not offered
};

// One weapon; its index in vg_GameData::AllWeapons is its gun ID everywhere, on the wire included.
struct vg_GunInfo {
    std::string Name;  // unique
    GunType Type = GunType::Machinegun;
    int Damage = 0;
    float FireRate = 0.1f;    // seconds between two shots, at least
    float ReloadTime = 2.5f;  // seconds
    int Range = 0;            // world units
    int Accuracy = 0;
    int Weight = 0;                                     // slows the carrier while in hand
    int Price = 0;                                      // coins; shown only
    engine::Handle<engine::GameObject> PickUpTemplate;  // spawned when the weapon is dropped
    std::string GunIcon;                                // sprite name
};

class vg_GameData : public engine::DataAsset {
  public:
    static void Bind();
    // ---- feature switches ----
    bool UseLobbyChat = true;
    bool UseVoiceChat = true;
    bool BulletTracer = false;
    bool DropGunOnDeath = true;
    bool SelfGrenadeDamage = true;
    bool CanFireWhileRunning = true;
    bool HealthRegeneration = true;
    bool ShowTeamMateHealthBar = true;
    bool CanChangeTeam = false;
    bool KillCamFollowEnemys = true;
    bool ShowBlood = true;
    bool DetectAFK = false;
    bool MasterCanKickPlayers = true;
    bool ArriveKitsCauseDamage = true;
    bool CalculateNetworkFootSteps = false;
    bool Lock60FPS = true;
    bool ShowNetworkStats = false;
    bool RememberPlayerName = true;
    bool ShowWeaponLoadout = true;
    bool AutoWeaponFire = false;
    AmmunitionType AmmoType = AmmunitionType::Bullets;

    // ---- rewards, times, scenes ----
    ScoreRewards ScoreReward;
    VirtualCoin VirtualCoins;
    std::string GameVersion = "1.0";
    float AFKTimeLimit = 60;      // seconds
    float PlayerRespawnTime = 5;  // seconds
    int MaxChangeTeamTimes = 3;
    std::string MainMenuScene = "MainMenu";
    std::string OnDisconnectScene = "MainMenu";
    std::vector<SceneInfo> AllScenes;  // in the order the lobby cycles through them
    std::vector<vg_GunInfo> AllWeapons;
    DefaultSettingsData DefaultSettings;
    std::vector<GameModesEnabled> m_GameModesAvailables;

    // ---- teams and templates ----
    std::string Team1Name = "Delta";
    engine::Color Team1Color = engine::Color(0, 0, 1, 1);
    std::string Team2Name = "Recon";
    engine::Color Team2Color = engine::Color(0, 1, 0, 1);
    engine::Handle<engine::GameObject> Player1;  // team Recon, and any other team value
    engine::Handle<engine::GameObject> Player2;  // team Delta
    engine::Handle<engine::GameObject> BotTeam1;
    engine::Handle<engine::GameObject> BotTeam2;

    // ---- staff ----
    std::vector<GameTeamInfo> GameTeam;  // may grow at run time (signed-in staff accounts)

    // ---- run-time state (this loaded copy only) ----
    bool isChating = false;  // the chat input is open; gameplay input is suppressed

    // The staff entry the local user authenticated as, or none. Kept as an index because GameTeam
    // may grow, which would move its elements.
    GameTeamInfo* CurrentTeamUser();
    const GameTeamInfo* CurrentTeamUser() const;
    void SetCurrentTeamUser(int gameTeamIndex);  // -1 clears
    void ClearCurrentTeamUser() { currentTeamUser_ = -1; }
    // Appends a staff entry and returns its index.
    int AddTeamUser(GameTeamInfo info);

    // ---- static access (world-local) ----
    // The cached asset; when none is cached and no asynchronous load runs, loads "GameData" now.
    static vg_GameData* Instance();
    // Loads "GameData" on later frames (when not cached yet) and always ends with isDataCached set.
    // Start it on a component: StartTask(vg_GameData::AsyncLoadData()).
    static engine::Task AsyncLoadData();
    static bool isCaching();
    static bool isDataCached();

    // ---- look-ups ----
    // AllWeapons[ID]; an ID outside the list yields the first weapon (an empty list is a
    // configuration error: logged, and a default record is returned).
    const vg_GunInfo& GetWeapon(int ID) const;
    // Index of the first weapon named exactly gunName, or -1.
    int GetWeaponID(std::string_view gunName) const;
    std::vector<std::string> AllWeaponStringList() const;
    // 1: a staff name; 2: contains '[' or '{' (forbidden); 0: allowed (and the staff login is cleared).
    int CheckPlayerName(std::string_view pName);
    // Authenticates as the first staff entry with this name whose digest matches Pass.
    bool CheckPasswordUse(std::string_view PName, std::string_view Pass);
    // " <color=#RRGGBBAA>[Role]</color>" for the authenticated staff entry, else "".
    std::string RolePrefix() const;

    void OnUnloaded() override;

  private:
    int currentTeamUser_ = -1;
};

// Makes a staff password digest (argon2id, random salt, in libsodium's self-describing string form).
// The cost defaults to libsodium's interactive level; tests pass smaller costs. Empty on failure.
std::string MakePasswordDigest(std::string_view password, unsigned long long opsLimit = 0,
                               size_t memLimitBytes = 0);
// True when password matches the digest (constant-time); a malformed digest never matches.
bool CheckPasswordDigest(std::string_view digest, std::string_view password);

}  // namespace orva::game
