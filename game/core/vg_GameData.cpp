// vg_GameData.cpp -- the cached configuration asset, its look-ups and the staff checks.
#include "game/core/vg_GameData.h"

#include <sodium.h>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/CoreTypes.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"

namespace orva::game {

namespace {
constexpr std::string_view kResourceName = "GameData";

// Static state of the class, one set per world.
struct GameDataStatics {
    engine::Handle<vg_GameData> m_Data;
    // True only while AsyncLoadData is waiting for the asset; Instance reads it to avoid starting
    // a load of its own in the meantime.
    bool isCaching = false;
    bool isDataCached = false;
};

GameDataStatics& Statics() {
    return engine::WorldStatic<GameDataStatics>::Get();
}

vg_GameData* LoadNow() {
    return engine::Resources::Load<vg_GameData>(kResourceName);
}
}  // namespace

// ---- VirtualCoin ----

std::string VirtualCoin::CoinsKey(std::string_view userName) {
    // Both the given name and the stored player name go into the key: with Ann for both it is
    // "Ann.Ann.orva.coins". Changing either one leads to a different balance.
    return Format("{0}.{1}", userName, PropertiesKeys::UserCoins());
}

void VirtualCoin::LoadCoins(std::string_view userName) {
    UserCoins = Prefs::GetInt(CoinsKey(userName), InitialCoins);
}

// The amount is added to the balance, not put in its place: with 50 stored, passing 20 saves 70
// and passing -20 saves 30. Loading first matters because UserCoins may still hold another user's
// balance.
void VirtualCoin::SetCoins(int coins, std::string_view userName) {
    LoadCoins(userName);
    UserCoins += coins;
    Prefs::SetInt(CoinsKey(userName), UserCoins);
}

// ---- static access ----

vg_GameData* vg_GameData::Instance() {
    GameDataStatics& s = Statics();
    // The first call loads the asset on the spot, but during an asynchronous load this returns
    // null, so callers must be ready for that.
    if (!s.m_Data && !s.isCaching) s.m_Data = LoadNow();
    return s.m_Data.get();
}

bool vg_GameData::isCaching() {
    return Statics().isCaching;
}

bool vg_GameData::isDataCached() {
    return Statics().isDataCached;
}

engine::Task vg_GameData::AsyncLoadData() {
    if (!Statics().m_Data) {
        // The flag has to be up before the first wait, because other code can call Instance in the
        // frames between. It comes down only after m_Data is assigned.
        Statics().isCaching = true;
        // If no operation comes back, the wait is skipped and the direct load below does the work.
        engine::AsyncOperationPtr op = engine::Resources::LoadAsync(kResourceName);
        while (op && !op->isDone()) co_await engine::NextFrame();
        // The asset is cached by now; this only checks its type.
        Statics().m_Data = engine::Resources::Load<vg_GameData>(kResourceName);
        Statics().isCaching = false;
    }
    // Marks the end of loading, not its success; Instance can still return null afterwards.
    Statics().isDataCached = true;
}

void vg_GameData::OnUnloaded() {
    // The flag belongs to a world, so with no current world there is nothing to reset.
    if (engine::World::Current()) Statics().isDataCached = false;
}

// ---- staff entry ----

GameTeamInfo* vg_GameData::CurrentTeamUser() {
    // The current entry is kept as an index, because a pointer would dangle once GameTeam grows.
    // The range is checked again on each call, and -1 stands for no entry.
    return currentTeamUser_ >= 0 && currentTeamUser_ < static_cast<int>(GameTeam.size())
               ? &GameTeam[currentTeamUser_]
               : nullptr;
}

const GameTeamInfo* vg_GameData::CurrentTeamUser() const {
    // The cast only lets both versions share one range check; the other overload modifies nothing.
    return const_cast<vg_GameData*>(this)->CurrentTeamUser();
}

void vg_GameData::SetCurrentTeamUser(int gameTeamIndex) {
    // Anything out of range clears the selection: with three entries, 3 becomes -1.
    currentTeamUser_ =
        gameTeamIndex >= 0 && gameTeamIndex < static_cast<int>(GameTeam.size()) ? gameTeamIndex : -1;
}

int vg_GameData::AddTeamUser(GameTeamInfo info) {
    // Growing the vector can move its entries, so pointers obtained earlier from CurrentTeamUser
    // must not be used after this. Indices stay valid.
    GameTeam.push_back(std::move(info));
    return static_cast<int>(GameTeam.size()) - 1;
}

// ---- look-ups ----

const vg_GunInfo& vg_GameData::GetWeapon(int ID) const {
    if (AllWeapons.empty()) {
        // It is static because the caller receives a reference that must outlive this call.
        static const vg_GunInfo none;
        engine::Log::Error("GameData: AllWeapons is empty");
        return none;
    }
    // An unknown ID gives the first weapon, and that includes the -1 that GetWeaponID returns for
    // an unknown name. Callers that need to tell the two apart must test the ID first.
    if (ID < 0 || ID >= static_cast<int>(AllWeapons.size())) return AllWeapons[0];
    return AllWeapons[ID];
}

int vg_GameData::GetWeaponID(std::string_view gunName) const {
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < AllWeapons.size(); ++i)
        if (AllWeapons[i].Name == gunName) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> vg_GameData::AllWeaponStringList() const {
    std::vector<std::string> names;
    names.reserve(AllWeapons.size());
    for (const vg_GunInfo& g : AllWeapons) names.push_back(g.Name);
    return names;
}

// Returns 1 for a name on the staff list, 2 for one containing an opening square or curly bracket,
// and 0 for an ordinary name. The staff list is tested first, so a listed name with a bracket
// still gives 1. Only the 0 case drops the current staff entry.
int vg_GameData::CheckPlayerName(std::string_view pName) {
    for (const GameTeamInfo& t : GameTeam)
        if (t.UserName == pName) return 1;
    if (pName.find('[') != std::string_view::npos || pName.find('{') != std::string_view::npos) return 2;
    ClearCurrentTeamUser();
    return 0;
}

bool vg_GameData::CheckPasswordUse(std::string_view PName, std::string_view Pass) {
    for (size_t i = 0; i < GameTeam.size(); ++i) {
        // The name is compared first, so the deliberately slow digest check runs only for matching
        // entries. If two entries share a name, the second is tried when the first one's password
        // does not fit.
        if (GameTeam[i].UserName != PName || !CheckPasswordDigest(GameTeam[i].Password, Pass)) continue;
        currentTeamUser_ = static_cast<int>(i);
        return true;
    }
    return false;
}

std::string vg_GameData::RolePrefix() const {
    const GameTeamInfo* t = CurrentTeamUser();
    if (!t) return {};
    // The placeholders are out of order on purpose: argument 1, the colour, is written before
    // argument 0, the role name.
    return Format(" <color=#{1}>[{0}]</color>", EnumName(t->m_Role), t->m_Color.ToHexRGBA());
}

// ---- digests ----

namespace {
bool SodiumReady() {
    // Initialisation runs once, on first use. sodium_init returns 1 when the library was already
    // initialised, so any result from 0 up counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

std::string MakePasswordDigest(std::string_view password, unsigned long long opsLimit, size_t memLimitBytes) {
    if (!SodiumReady()) return {};
    // Zero for either limit selects libsodium's interactive preset for that limit alone.
    if (opsLimit == 0) opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    if (memLimitBytes == 0) memLimitBytes = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    // A fresh random salt goes into each digest, so the same password gives a different string
    // every time; compare with CheckPasswordDigest, never with ==. Failure, such as too little
    // memory for the limit, yields an empty string.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit, memLimitBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool CheckPasswordDigest(std::string_view digest, std::string_view password) {
    // STRBYTES counts the terminating zero, so a digest of exactly that length would leave no room
    // for it. An empty digest matches no password.
    if (!SodiumReady() || digest.empty() || digest.size() >= crypto_pwhash_STRBYTES) return false;
    // The view need not end in a zero but libsodium expects a C string; the zero-filled buffer
    // supplies the terminator.
    char buf[crypto_pwhash_STRBYTES] = {};
    digest.copy(buf, digest.size());
    return crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

void vg_GameData::Bind() {
    using G = vg_GameData;
    // A new setting has to be added to this list to be visible through reflection. The selected
    // staff index is left out, as it is chosen at run time.
    reflect::Register<G>("vg_GameData")
        .base<engine::DataAsset>()
        .field("UseLobbyChat", &G::UseLobbyChat)
        .field("UseVoiceChat", &G::UseVoiceChat)
        .field("BulletTracer", &G::BulletTracer)
        .field("DropGunOnDeath", &G::DropGunOnDeath)
        .field("SelfGrenadeDamage", &G::SelfGrenadeDamage)
        .field("CanFireWhileRunning", &G::CanFireWhileRunning)
        .field("HealthRegeneration", &G::HealthRegeneration)
        .field("ShowTeamMateHealthBar", &G::ShowTeamMateHealthBar)
        .field("CanChangeTeam", &G::CanChangeTeam)
        .field("KillCamFollowEnemys", &G::KillCamFollowEnemys)
        .field("ShowBlood", &G::ShowBlood)
        .field("DetectAFK", &G::DetectAFK)
        .field("MasterCanKickPlayers", &G::MasterCanKickPlayers)
        .field("ArriveKitsCauseDamage", &G::ArriveKitsCauseDamage)
        .field("CalculateNetworkFootSteps", &G::CalculateNetworkFootSteps)
        .field("Lock60FPS", &G::Lock60FPS)
        .field("ShowNetworkStats", &G::ShowNetworkStats)
        .field("RememberPlayerName", &G::RememberPlayerName)
        .field("ShowWeaponLoadout", &G::ShowWeaponLoadout)
        .field("AutoWeaponFire", &G::AutoWeaponFire)
        .field("AmmoType", &G::AmmoType)
        .field("ScoreReward", &G::ScoreReward)
        .field("VirtualCoins", &G::VirtualCoins)
        .field("GameVersion", &G::GameVersion)
        .field("AFKTimeLimit", &G::AFKTimeLimit)
        .field("PlayerRespawnTime", &G::PlayerRespawnTime)
        .field("MaxChangeTeamTimes", &G::MaxChangeTeamTimes)
        .field("MainMenuScene", &G::MainMenuScene)
        .field("OnDisconnectScene", &G::OnDisconnectScene)
        .field("AllScenes", &G::AllScenes)
        .field("AllWeapons", &G::AllWeapons)
        .field("DefaultSettings", &G::DefaultSettings)
        .field("m_GameModesAvailables", &G::m_GameModesAvailables)
        .field("Team1Name", &G::Team1Name)
        .field("Team1Color", &G::Team1Color)
        .field("Team2Name", &G::Team2Name)
        .field("Team2Color", &G::Team2Color)
        .field("Player1", &G::Player1)
        .field("Player2", &G::Player2)
        .field("BotTeam1", &G::BotTeam1)
        .field("BotTeam2", &G::BotTeam2)
        .field("GameTeam", &G::GameTeam);
}

}  // namespace orva::game
