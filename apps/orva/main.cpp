// main.cpp -- the orva client: `orva sim` (headless run), `orva play` (window), `orva digest`.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/orva/PlayCommand.h"
#include "apps/orva/ServerAddress.h"
#include "apps/orva/ClientSecret.h"
#include "apps/orva/SimAccount.h"
#include "apps/orva/EmbeddedAccountService.h"
#include "apps/orva/SimLobby.h"
#include "apps/orva/SimOptions.h"
#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_UpdateManager.h"

namespace orva::app {
namespace {

using game::vg_GameData;

// Counts the ticks it receives, to show that the scene's dispatcher runs.
class SimHeartbeat : public game::vg_GameComponent {
  public:
    void OnUpdate() override { ++updates; }
    void OnSlowUpdate() override { ++slowTicks; }
    int64_t updates = 0;
    int64_t slowTicks = 0;
};

std::filesystem::path ContentDir(const SimOptions& o) {
    return ResolveContentDir(o.contentDir);
}

std::string Hex(engine::Color c) {
    return "#" + c.ToHexRGBA();
}

// Besides informing the reader, the listing shows what the flags accept: Offered() compares --mode
// with the first column of the game modes, and HasMap() compares --map with the scene column.
void PrintGameData(const vg_GameData& d) {
    // The enum name is turned into a std::string to give printf a terminated C string; the
    // temporary lives until the call ends.
    std::printf("GameData: version %s, respawn %.1f s, AFK limit %.0f s, ammo counted as %s\n",
                d.GameVersion.c_str(), d.PlayerRespawnTime, d.AFKTimeLimit,
                std::string(game::EnumName(d.AmmoType)).c_str());
    std::printf("  teams: %s %s, %s %s\n", d.Team1Name.c_str(), Hex(d.Team1Color).c_str(),
                d.Team2Name.c_str(), Hex(d.Team2Color).c_str());
    std::printf("  maps (%zu):\n", d.AllScenes.size());
    for (const auto& s : d.AllScenes)
        std::printf("    %-12s scene %s\n", s.ShowName.c_str(), s.RealSceneName.c_str());
    std::printf("  game modes (%zu):\n", d.m_GameModesAvailables.size());
    for (const auto& m : d.m_GameModesAvailables)
        std::printf("    %-4s %s%s\n", std::string(game::EnumName(m.m_GameMode)).c_str(), m.ModeName.c_str(),
                    m.isEnabled ? "" : " (disabled)");
    std::printf("  weapons (%zu):\n", d.AllWeapons.size());
    for (size_t i = 0; i < d.AllWeapons.size(); ++i) {
        const auto& g = d.AllWeapons[i];
        std::printf("    %2zu %-14s %-10s damage %3d  rate %.2f s  range %4d  pick-up %s\n", i,
                    g.Name.c_str(), std::string(game::EnumName(g.Type)).c_str(), g.Damage, g.FireRate,
                    g.Range, g.PickUpTemplate ? g.PickUpTemplate->name().c_str() : "-");
    }
    // An unset template prints as "-" instead of being dereferenced, as with the pick-up column
    // above.
    auto name = [](const engine::Handle<engine::GameObject>& t) { return t ? t->name() : std::string("-"); };
    std::printf("  templates: Player1 %s, Player2 %s, BotTeam1 %s, BotTeam2 %s\n", name(d.Player1).c_str(),
                name(d.Player2).c_str(), name(d.BotTeam1).c_str(), name(d.BotTeam2).c_str());
    std::printf("  staff entries: %zu\n", d.GameTeam.size());
}

// The match is exact, including case. A disabled entry is skipped and does not end the search, so
// a mode listed twice counts as offered if either entry is enabled.
bool Offered(const vg_GameData& d, const std::string& mode) {
    for (const auto& m : d.m_GameModesAvailables)
        if (m.isEnabled && game::EnumName(m.m_GameMode) == mode) return true;
    return false;
}

// Compares the real scene name, not the ShowName printed in front of it, so a display name is
// refused wherever the two differ.
bool HasMap(const vg_GameData& d, const std::string& map) {
    for (const auto& s : d.AllScenes)
        if (s.RealSceneName == map) return true;
    return false;
}

// Loads the game configuration, settles which account service to use, checks the chosen mode and
// map and then hands over to the lobby step. The exit code is 2 for an option value that is
// refused and 1 when something the run needs is unavailable; after the checks it is whatever
// RunLobbySim returns.
int RunSim(const SimOptions& o) {
    engine::WorldOptions wo;
    wo.name = "sim";
    wo.seed = o.seed;
    engine::World world(wo);
    // The Instance() calls below name no world, so this scope has to be open before the first of
    // them and stays open until the function returns.
    engine::World::Scope scope(world);
    const std::filesystem::path content = ContentDir(o);
    // Has to precede vg_GameData::Instance(), which needs the content folder to find the
    // configuration.
    engine::Assets::Of(world).SetContentRoot(content);
    std::printf("content: %s\n", content.string().c_str());

    vg_GameData* data = vg_GameData::Instance();
    if (!data) {
        std::fprintf(stderr, "orva sim: the game configuration \"GameData\" could not be loaded\n");
        return 1;
    }
    PrintGameData(*data);
    if (std::string error; !ApplyClientSecret(o.secretFile, &error))
        return std::fprintf(stderr, "orva sim: %s\n", error.c_str()), 2;
    // Declared outside the branches so that an embedded service started below lives until
    // RunLobbySim has returned.
    EmbeddedAccountService accounts;  // without --server the account service runs embedded
    if (!o.server.empty()) {
        ServerAddress server;
        if (!ParseServerAddress(o.server, server))
            return std::fprintf(stderr, "orva sim: bad --server %s (HOST or HOST:PORT)\n", o.server.c_str()), 2;
        // The port flags are applied after the address is parsed and before AccountsHostPath() is
        // read, so the path stored in the asset and the one printed both reflect them.
        ApplyPortFlags(o.ports, server);
        if (auto* asset = game::vg_LoginProDataBase::Instance()) asset->PhpHostPath = server.AccountsHostPath();
        std::printf("accounts: service at %s\n", server.AccountsHostPath().c_str());
    } else if (!o.account.empty() && SimAccount::Folder().empty()) {
        // Caught here because an empty folder would otherwise reach Start() as "", the same
        // argument that a run without --account passes. With --server this branch is not reached.
        std::fprintf(stderr, "orva sim: --account keeps the account in the user's data folder: set HOME\n");
        return 1;
    } else if (std::string accountsError;
               !accounts.Start(o.clients, &accountsError, o.account.empty() ? "" : SimAccount::Folder().string())) {
        std::fprintf(stderr, "orva sim: %s\n", accountsError.c_str());
        return 1;
    }
    // An empty mode or map passes both checks and leaves the choice to the lobby. A name that is
    // given must exist, so a typing error ends the run with code 2 before any lobby work.
    if (!o.mode.empty() && !Offered(*data, o.mode)) {
        std::fprintf(stderr, "orva sim: game mode %s is not offered\n", o.mode.c_str());
        return 2;
    }
    if (!o.map.empty() && !HasMap(*data, o.map)) {
        std::fprintf(stderr, "orva sim: no map named %s\n", o.map.c_str());
        return 2;
    }

    const auto& build = engine::Assets::Of(world).buildList();
    std::printf("build list (%zu):", build.size());
    for (size_t i = 0; i < build.size(); ++i) std::printf(" %zu=%s", i, build[i].c_str());
    std::printf("\n");

    std::printf("lobby step (seed %llu, %d client(s), %d bot(s))\n", static_cast<unsigned long long>(o.seed),
                o.clients, o.bots);
    return RunLobbySim(o, content);
}

int RunDigest() {
    std::string password;
    // Reading standard input keeps the password out of the command line, where shell history and
    // process lists would show it. getline drops the newline, so it does not become part of the
    // hashed text, while spaces are kept.
    if (!std::getline(std::cin, password) || password.empty()) {
        std::fprintf(stderr, "orva digest: give the password on one line of standard input\n");
        return 2;
    }
    std::string digest = game::MakePasswordDigest(password);
    // An empty digest is the sign of failure. Nothing has gone to standard output at that point,
    // so a script that captures the output gets either a digest or nothing along with exit code 1.
    if (digest.empty()) {
        std::fprintf(stderr, "orva digest: hashing failed\n");
        return 1;
    }
    std::printf("%s\n", digest.c_str());
    return 0;
}

// Picks the subcommand and passes its exit code on. Help that was asked for goes to standard
// output with code 0; a bare `orva` is a usage error, so the same text goes to standard error with
// code 2.
int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kMainHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    // The option parsers expect only their own flags: `orva sim --bots 2` reaches ParseSimOptions
    // as "--bots", "2".
    args.erase(args.begin());
    std::string error;
    if (command == "sim") {
        SimOptions o;
        if (!ParseSimOptions(args, o, error)) {
            std::fprintf(stderr, "orva sim: %s\n%s", error.c_str(), kSimHelp);
            return 2;
        }
        // The comma expression prints the help and returns 0. It is reached only when parsing
        // succeeded, so --help next to a flag that the parser rejects still ends in the error
        // above.
        if (o.help) return std::fputs(kSimHelp, stdout), 0;
        return RunSim(o);
    }
    if (command == "play") {
        PlayOptions o;
        if (!ParsePlayOptions(args, o, error)) {
            std::fprintf(stderr, "orva play: %s\n%s", error.c_str(), kPlayHelp);
            return 2;
        }
        if (o.help) return std::fputs(kPlayHelp, stdout), 0;
        return RunPlay(o);
    }
    if (command == "digest") return RunDigest();
    std::fprintf(stderr, "orva: unknown command %s\n%s", command.c_str(), kMainHelp);
    return 2;
}

}  // namespace
}  // namespace orva::app

int main(int argc, char** argv) {
    orva::game::RegisterGameTypes();  // before any content loads
    return orva::app::Main(argc, argv);
}
