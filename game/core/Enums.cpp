// Enums.cpp -- name tables of the shared enumerations and their registration.
#include "game/core/Enums.h"

#include <initializer_list>
#include <utility>

#include "engine/reflect/Registry.h"

namespace orva::game {

namespace {
// These tables repeat the enumerators of Enums.h by hand and the compiler does not compare the
// two, so change both together. Names are unique only within one table: "Recon" is 2 as a Team but
// 1 as a PlayerClass.
constexpr EnumEntry kTeam[] = {{"None", 0}, {"Delta", 1}, {"Recon", 2}, {"All", 3}};
constexpr EnumEntry kGameMode[] = {{"TDM", 0}, {"FFA", 1}, {"CTF", 2}, {"DM", 3}};
constexpr EnumEntry kGunType[] = {{"Shotgun", 0}, {"Machinegun", 1}, {"Sniper", 2}, {"Pistol", 3},
                                  {"Burst", 4},   {"Grenade", 5},    {"Knife", 6}};
constexpr EnumEntry kPlayerClass[] = {{"Assault", 0}, {"Recon", 1}, {"Support", 2}, {"Engineer", 3}};
constexpr EnumEntry kAmmunitionType[] = {{"Clips", 0}, {"Bullets", 1}};
// The position in the table is not the value: Explosion is the third entry but has value 3.
// EnumName finds nothing for 2 and returns an empty name.
constexpr EnumEntry kDamageCause[] = {{"Player", 0}, {"Bot", 1}, {"Explosion", 3}, {"FallDamage", 4},
                                      {"Self", 5},   {"Map", 6}, {"Fire", 7}};
constexpr EnumEntry kMatchState[] = {{"Starting", 0}, {"Playing", 1}, {"Waiting", 2}, {"Finishing", 3}};
// The spelling OneMacht is part of the format. ParseEnum compares exactly, so correcting it here
// would make data with the present name fail to parse.
constexpr EnumEntry kRoundStyle[] = {{"Rounds", 0}, {"OneMacht", 1}};
constexpr EnumEntry kPlayerState[] = {{"Idle", 0},      {"Walking", 1}, {"Running", 2},
                                      {"Crouching", 3}, {"Jumping", 4}, {"Climbing", 5}};
// The values jump from 4 to 9, so look-ups must compare the value field and not index the array.
constexpr EnumEntry kPlayerFPState[] = {{"Idle", 0},   {"Firing", 1},  {"Reloading", 2},
                                        {"Aiming", 3}, {"Running", 4}, {"FireAiming", 9}};
constexpr EnumEntry kLobbyState[] = {{"PlayerName", 0}, {"MainMenu", 1},     {"Host", 2}, {"Join", 3},
                                     {"Settings", 4},   {"ChangeServer", 5}, {"Quit", 6}};
// "none" is an ordinary entry with value 4, so ParseEnum returns a region for it, while an unknown
// token gives nullopt.
constexpr EnumEntry kSeverRegionCode[] = {{"eu", 0},  {"us", 1},  {"asia", 2}, {"jp", 3},  {"none", 4},
                                          {"au", 5},  {"usw", 6}, {"sa", 7},   {"cae", 8}, {"kr", 9},
                                          {"in", 10}, {"ru", 11}, {"rue", 12}};
constexpr EnumEntry kRole[] = {{"Admin", 0}, {"Moderator", 1}};
constexpr EnumEntry kApplyType[] = {{"Toogle", 0}, {"Text", 1}};

// Copies an enum's table into its registered type info. It can use EnumEntries before the
// definitions below because Enums.h already declares each specialization.
template <class E>
void RegisterEnum(const char* name) {
    auto builder = reflect::Register<E>(name);
    // Entries are appended, so this must run once per enum; the guard in RegisterEnumTypes sees to
    // that.
    for (const EnumEntry& e : EnumEntries<E>())
        builder.info().enumValues.emplace_back(std::string(e.name), e.value);
}
}  // namespace

// Each specialization returns a view of a constant array with static storage, so the span stays
// valid for the whole run. The primary template has no body: an enum without a specialization
// fails to link when it is looked up.
template <>
std::span<const EnumEntry> EnumEntries<Team>() {
    return kTeam;
}
template <>
std::span<const EnumEntry> EnumEntries<GameMode>() {
    return kGameMode;
}
template <>
std::span<const EnumEntry> EnumEntries<GunType>() {
    return kGunType;
}
template <>
std::span<const EnumEntry> EnumEntries<PlayerClass>() {
    return kPlayerClass;
}
template <>
std::span<const EnumEntry> EnumEntries<AmmunitionType>() {
    return kAmmunitionType;
}
template <>
std::span<const EnumEntry> EnumEntries<DamageCause>() {
    return kDamageCause;
}
template <>
std::span<const EnumEntry> EnumEntries<MatchState>() {
    return kMatchState;
}
template <>
std::span<const EnumEntry> EnumEntries<RoundStyle>() {
    return kRoundStyle;
}
template <>
std::span<const EnumEntry> EnumEntries<PlayerState>() {
    return kPlayerState;
}
template <>
std::span<const EnumEntry> EnumEntries<PlayerFPState>() {
    return kPlayerFPState;
}
template <>
std::span<const EnumEntry> EnumEntries<LobbyState>() {
    return kLobbyState;
}
template <>
std::span<const EnumEntry> EnumEntries<SeverRegionCode>() {
    return kSeverRegionCode;
}
template <>
std::span<const EnumEntry> EnumEntries<Role>() {
    return kRole;
}
template <>
std::span<const EnumEntry> EnumEntries<ApplyType>() {
    return kApplyType;
}

// A new enum needs a table, a specialization declared in the header and a line here. Without the
// line, EnumName and ParseEnum still work, but the registry does not get its names.
void RegisterEnumTypes() {
    static const bool once = [] {
        RegisterEnum<Team>("Team");
        RegisterEnum<GameMode>("GameMode");
        RegisterEnum<GunType>("GunType");
        RegisterEnum<PlayerClass>("PlayerClass");
        RegisterEnum<AmmunitionType>("AmmunitionType");
        RegisterEnum<DamageCause>("DamageCause");
        RegisterEnum<MatchState>("MatchState");
        RegisterEnum<RoundStyle>("RoundStyle");
        RegisterEnum<PlayerState>("PlayerState");
        RegisterEnum<PlayerFPState>("PlayerFPState");
        RegisterEnum<LobbyState>("LobbyState");
        RegisterEnum<SeverRegionCode>("SeverRegionCode");
        RegisterEnum<Role>("Role");
        RegisterEnum<ApplyType>("ApplyType");
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
