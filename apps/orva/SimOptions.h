// SimOptions.h -- the command line of `orva sim` and `orva play`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/orva/ServerAddress.h"

namespace orva::app {

struct SimOptions {
    int clients = 1;
    int bots = 4;
    bool botsGiven = false;  // --bots was given: the room is sized for the bots
    std::string mode;  // a GameMode name; empty: the first offered mode
    std::string map;   // a scene of AllScenes; empty: the first map
    float seconds = 3;
    uint64_t seed = 1;
    int latencyMs = 0;
    float lossPercent = 0;
    std::string contentDir;  // empty: $ORVA_CONTENT_DIR, ./content, or the source tree's content
    // ---- the lobby step ----
    std::string name = "Sim";  // player name of the first device; the others get a number after it
    int maxPlayers = 0;        // 0: the lobby's first choice
    int roundSeconds = 0;      // 0: the lobby's first choice
    int killLimit = 0;         // 0: the lobby's first choice
    int maxPingMs = 0;         // 0: the lobby's first choice
    std::string password;      // of the created room; also typed when joining it
    std::string roomName;      // empty: the lobby's generated room name
    bool autoMatch = false;    // every device auto-matches instead of create-and-join
    std::string joinRoom;      // every device joins this listed room by name
    std::string regionsFile;   // region -> relay endpoints; empty: every region on the embedded relay
    std::string server;        // HOST[:PORT]: that server's relay, chat and accounts; empty: embedded
    ServerPorts ports;
    // ---- the match step ----
    int matchSeconds = 0;       // > 0: the round lasts this long and the run goes on to the match's end
    std::string team = "auto";  // auto (the in-room automatic choice), Delta, Recon or All
    bool rounds = false;        // rounds mode: the run ends after the first round reset
    std::string account;  // sign in as this account (registered on the first run) and print its totals
    float voiceToneHz = 0;      // > 0: the first device talks this tone into the room's voice chat
    std::string kickVote;       // "yes" or "no": 20 s in, the second device asks to kick the last one and
                                // every other device votes so (at least 3 clients)
    std::string secretFile;     // the account service's request-hash secret (apps/orva/ClientSecret.h)
    std::string region;         // every device's preferred region (a region of --regions); empty: the default
    std::string chatServer;     // HOST:PORT of a lobby chat node, or several split by commas; empty: embedded (or --server's)
    int nodes = 1;              // embedded relay nodes of one region sharing a directory
    bool help = false;
};

struct PlayOptions {
    std::string server;  // empty: embedded services on loopback
    ServerPorts ports;
    int width = 1280, height = 720;
    int64_t frames = 0;          // 0: until the window closes
    std::string screenshot;      // PNG written after the last of --frames
    std::string scene;           // empty: the first playable scene
    std::string input = "auto";  // "touch": the left mouse button is finger 0; "auto": as the game asks
    std::string contentDir;
    std::string script;  // scripted input steps (apps/front/PlayScript.h)
    // ---- straight into a match (embedded services) ----
    std::string map;   // a map scene: create a room on it at once
    std::string mode;  // with map: the game mode; empty: the lobby's first
    int bots = -1;     // with map: -1 fills the lobby's default room with bots, 0 none, N bots
    int mates = 0;            // with map: players from this process who join the window's team in view
    std::string team = "auto";  // with map: the team joined (auto, Delta or Recon)
    float voiceToneHz = 0;    // with mates: the first talks this tone (0: none)
    std::string secretFile;  // the account service's request-hash secret (apps/orva/ClientSecret.h)
    int matchSeconds = 0;    // > 0: the lobby offers, and first selects, a round this long
    bool autopilot = false;  // the local player plays itself, as in the headless run
    bool objectives = false;  // with autopilot: it also plays the mode's objectives (the flags)
    bool help = false;
};

// False with error filled on an unknown flag, a missing value or a value out of range.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& out, std::string& error);

// The content folder: the flag's value, else $ORVA_CONTENT_DIR, else ./content, else the source tree's.
std::filesystem::path ResolveContentDir(const std::string& flagValue);

extern const char* const kMainHelp;
extern const char* const kSimHelp;
extern const char* const kPlayHelp;

}  // namespace orva::app
