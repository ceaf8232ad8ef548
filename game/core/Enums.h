// Enums.h -- the enumerations shared by the whole game; their numbers and names are wire and storage format.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orva::game {

enum class Team : int32_t { None = 0, Delta = 1, Recon = 2, All = 3 };
enum class GameMode : int32_t { TDM = 0, FFA = 1, CTF = 2, DM = 3 };
enum class GunType : int32_t {
    Shotgun = 0,
    Machinegun = 1,
    Sniper = 2,
    Pistol = 3,
    Burst = 4,
    Grenade = 5,
    Knife = 6
};
enum class PlayerClass : int32_t { Assault = 0, Recon = 1, Support = 2, Engineer = 3 };
enum class AmmunitionType : int32_t { Clips = 0, Bullets = 1 };
// There is no value 2.
enum class DamageCause : int32_t {
    Player = 0,
    Bot = 1,
    Explosion = 3,
    FallDamage = 4,
    Self = 5,
    Map = 6,
    Fire = 7
};
enum class MatchState : int32_t { Starting = 0, Playing = 1, Waiting = 2, Finishing = 3 };
enum class RoundStyle : int32_t { Rounds = 0, OneMacht = 1 };
enum class PlayerState : int32_t {
    Idle = 0,
    Walking = 1,
    Running = 2,
    Crouching = 3,
    Jumping = 4,
    Climbing = 5
};
enum class PlayerFPState : int32_t {
    Idle = 0,
    Firing = 1,
    Reloading = 2,
    Aiming = 3,
    Running = 4,
    FireAiming = 9
};
enum class LobbyState : int32_t {
    PlayerName = 0,
    MainMenu = 1,
    Host = 2,
    Join = 3,
    Settings = 4,
    ChangeServer = 5,
    Quit = 6
};
// Region tokens of the networking service; `none` means no fixed region.
enum class SeverRegionCode : int32_t {
    eu = 0,
    us = 1,
    asia = 2,
    jp = 3,
    none = 4,
    au = 5,
    usw = 6,
    sa = 7,
    cae = 8,
    kr = 9,
    in = 10,
    ru = 11,
    rue = 12
};
// Role of a staff entry.
enum class Role : int32_t { Admin = 0, Moderator = 1 };
// What a preference-bound widget drives.
enum class ApplyType : int32_t { Toogle = 0, Text = 1 };

struct EnumEntry {
    std::string_view name;
    int32_t value;
};

// Name/value tables in declaration order (the order name look-ups compare in).
template <class E>
std::span<const EnumEntry> EnumEntries();
template <>
std::span<const EnumEntry> EnumEntries<Team>();
template <>
std::span<const EnumEntry> EnumEntries<GameMode>();
template <>
std::span<const EnumEntry> EnumEntries<GunType>();
template <>
std::span<const EnumEntry> EnumEntries<PlayerClass>();
template <>
std::span<const EnumEntry> EnumEntries<AmmunitionType>();
template <>
std::span<const EnumEntry> EnumEntries<DamageCause>();
template <>
std::span<const EnumEntry> EnumEntries<MatchState>();
template <>
std::span<const EnumEntry> EnumEntries<RoundStyle>();
template <>
std::span<const EnumEntry> EnumEntries<PlayerState>();
template <>
std::span<const EnumEntry> EnumEntries<PlayerFPState>();
template <>
std::span<const EnumEntry> EnumEntries<LobbyState>();
template <>
std::span<const EnumEntry> EnumEntries<SeverRegionCode>();
template <>
std::span<const EnumEntry> EnumEntries<Role>();
template <>
std::span<const EnumEntry> EnumEntries<ApplyType>();

// Declaration name of a value ("" when the value has no name).
template <class E>
std::string_view EnumName(E value) {
    for (const EnumEntry& e : EnumEntries<E>())
        if (e.value == static_cast<int32_t>(value)) return e.name;
    return {};
}

// Value of an exact (case-sensitive) declaration name.
template <class E>
std::optional<E> ParseEnum(std::string_view name) {
    for (const EnumEntry& e : EnumEntries<E>())
        if (e.name == name) return static_cast<E>(e.value);
    return std::nullopt;
}

// Registers every enumeration above with the reflection registry (names usable in data files).
void RegisterEnumTypes();

}  // namespace orva::game
