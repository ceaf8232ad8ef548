// PropertiesKeys.h -- room/player property keys, preference keys and the preference helpers.
// Keys are case-sensitive and stored exactly as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orva::game {

struct PropertiesKeys {
    using Key = std::string_view;

    // Application identity used to build preference keys.
    static constexpr Key CompanyName = "Orva";
    static constexpr Key ProductName = "orva";

    // ---- room and player custom properties ----
    static constexpr Key TimeRoomKey = "TimeRoom";
    static constexpr Key GameModeKey = "GameMode";
    static constexpr Key SceneNameKey = "LevelName";
    static constexpr Key CustomSceneName = "CustomSceneName";
    static constexpr Key RoomRoundKey = "GamePerRounds";
    static constexpr Key RoomMaxKills = "RoomMaxKills";
    static constexpr Key TeamSelectionKey = "AutoTeam";
    static constexpr Key RoomFriendlyFire = "RoomFrienlyFire";
    static constexpr Key Team1Score = "Team1Score";
    static constexpr Key Team2Score = "Team2Score";
    static constexpr Key MaxPing = "MaxPing";
    static constexpr Key RoomPassworld = "RoomPassworld";
    static constexpr Key WithBotsKey = "withbots";
    static constexpr Key TeamKey = "Team";
    static constexpr Key KillsKey = "Kills";
    static constexpr Key DeathsKey = "Deaths";
    static constexpr Key ScoreKey = "Score";
    static constexpr Key UserRole = "UserRole";
    // Also the preference set to 1 when this client was kicked out of a room.
    static constexpr Key KickKey = "Kick";
    static constexpr uint8_t KickPlayerEvent = 101;
    // The master tells the rest of the room whom it kicked (content: the actor number), so they stop
    // hearing it before it has gone.
    static constexpr uint8_t KickNoticeEvent = 102;

    // ---- preference keys ----
    static constexpr Key WeaponFov = "orva.weapon.fov";
    static constexpr Key Quality = "orva.settings.quality";
    static constexpr Key Aniso = "orva.settings.aniso";
    static constexpr Key Volume = "orva.settings.volume";
    static constexpr Key BackgroundVolume = "orva.settings.backvolume";
    static constexpr Key EffectsVolume = "orva.settings.effectsvolume";  // sound effects, under the volume
    static constexpr Key Sensitivity = "orva.settings.sensitivity";
    static constexpr Key SensitivityAim = "orva.settings.sensitivity.aim";
    static constexpr Key FrameRate = "orva.settings.framerate";
    static constexpr Key InvertMouseVertical = "orva.settings.imv";
    static constexpr Key InvertMouseHorizontal = "orva.settings.imh";
    static constexpr Key MuteVoiceChat = "orva.settings.mutevoicechat";
    static constexpr Key PushToTalk = "orva.settings.pushtotalk";
    static constexpr Key PreferredRegion = "orva.lobby.region";
    static constexpr Key MotionBlur = "orva.settings.motionb";
    static constexpr Key PlayerName = "orva.game.username";

    // "{product}.playerclass": the chosen PlayerClass (int, default 0).
    static std::string PlayerClassKey();
    // "{0}.orva.coins" with the stored player name ("" when none is stored).
    static std::string UserCoins();
    // "{company}.{product}.{key}".
    static std::string GetUniqueKey(std::string_view key);
    // True exactly when the stored int equals 1; absent keys read as defaultValue.
    static bool GetBoolPrefs(std::string_view key, bool defaultValue);
    static void SetBoolPrefs(std::string_view key, bool value);
};

}  // namespace orva::game
