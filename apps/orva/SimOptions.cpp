// SimOptions.cpp -- strict flag parsing: every number is checked, nothing unknown is ignored.
#include "apps/orva/SimOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "game/core/Enums.h"

namespace orva::app {

// Names the commands only; the flags are described in the two texts below, so a new command needs
// an entry here and a help text of its own.
const char* const kMainHelp =
    "usage: orva <command> [flags]\n"
    "\n"
    "commands:\n"
    "  sim      headless match: prints progress, the kill feed and the final scoreboard\n"
    "  play     the game in a desktop window\n"
    "  digest   reads a staff password on stdin and prints its salted digest for GameData\n"
    "\n"
    "Run `orva <command> --help` for the flags of a command.\n";

// Plain text that nothing checks against the code: a changed flag, default or range in
// ParseSimOptions or its struct must be changed here by hand.
const char* const kSimHelp =
    "usage: orva sim [flags]\n"
    "\n"
    "  --clients N      signed-in clients that join the match (default 1)\n"
    "  --bots N         bots in the room (default 4); alone it also sizes the room for N\n"
    "  --mode NAME      game mode: TDM, FFA, CTF or DM (default: the first offered mode)\n"
    "  --map NAME       map scene name (default: the first map of GameData)\n"
    "  --seconds S      simulated seconds to run (default 3)\n"
    "  --seed N         random seed of every world (default 1)\n"
    "  --latency-ms N   one-way latency of the loopback network (default 0)\n"
    "  --loss PCT       packet loss of the loopback network, 0 to 100 (default 0)\n"
    "  --content DIR    content folder (default: $ORVA_CONTENT_DIR or ./content)\n"
    "  --name NAME      player name of the first client; the others get a number after it (default Sim)\n"
    "  --room NAME      name of the room the first client creates (default: the lobby's generated name)\n"
    "  --max-players N  room size: one of the lobby's choices 6, 2, 4, 8 (default 6)\n"
    "  --round-time S   round seconds: one of 600, 300, 900, 1200 (default 600)\n"
    "  --kill-limit N   one of 50, 100, 150, 200 (default 50)\n"
    "  --max-ping MS    highest ping the room admits: one of 100, 200, 500, 1000 (default 100)\n"
    "  --password P     password of the created room (default none)\n"
    "  --auto-match on  every client auto-matches instead of create-and-join\n"
    "  --join NAME      every client joins this listed room (from a relay of --regions)\n"
    "  --regions FILE   region -> relay endpoints (default: every region on the embedded relay)\n"
    "  --region NAME    every client prefers this region (eu, us, asia, ...) and plays on its relay\n"
    "  --chat HOST:PORT with --regions: the lobby chat node to use (default: an embedded chat service);\n"
    "                   HOST:PORT,HOST:PORT,... gives the devices the chat nodes in turn\n"
    "  --nodes N        the embedded relay as N nodes of one region (1-8, default 1); clients arrive at\n"
    "                   different nodes and are redirected to the one that hosts their room\n"
    "  --server HOST[:PORT]  play on that server's relay, lobby chat and account service, in real time\n"
    "  --room-port N, --chat-port N, --accounts-port N\n"
    "                   with --server: its ports (default 5055, 5056, 8080)\n"
    "  --match-seconds S  play the match: each round lasts S seconds, the run goes to the match's end\n"
    "  --team NAME      with --match-seconds: auto, Delta, Recon or All (default auto)\n"
    "  --rounds on      with --match-seconds: rounds mode; the run ends after the first round reset\n"
    "  --account NAME   the first client signs in as this account (registered on the first run) and the\n"
    "                   run prints its totals before and after the match\n"
    "  --secret-file F  the account service's request-hash secret, on the first line of F (default: the\n"
    "                   file accounts-secret in the user's data folder, else the public default)\n"
    "  --voice-tone HZ  the first client talks a tone (50-4000 Hz) into the voice chat; the others report\n"
    "                   the frames they heard and the mouth-to-ear latency\n"
    "  --kick-vote yes|no  with --match-seconds and 3 or more clients: 20 s in, the second client asks\n"
    "                   to kick the last one and every other client votes so\n"
    "  --help           this text\n"
    "\n"
    "Exit status 0 only when the run reached its end.\n";

// Describes the flags ParsePlayOptions accepts. Some share a name with a sim flag but differ in
// range or in what they require, so the two texts are kept separately.
const char* const kPlayHelp =
    "usage: orva play [--server HOST] [--map NAME [--mode M] [--bots N]] [--frames N] [--screenshot "
    "FILE.png]\n"
    "\n"
    "  --server HOST        online services to use (default: embedded services on loopback)\n"
    "  --room-port N, --chat-port N, --accounts-port N\n"
    "                       with --server: its ports (default 5055, 5056, 8080)\n"
    "  --width W            window width (default 1280)\n"
    "  --height H           window height (default 720)\n"
    "  --frames N           stop after N frames (default: when the window closes)\n"
    "  --screenshot FILE    with --frames, write the last frame as a PNG\n"
    "  --scene NAME         scene to start in (default: the lobby); a map scene starts a match there\n"
    "  --map NAME           straight into a match on this map (Harbor, Citadel, ...)\n"
    "  --mode M             with --map: TDM, FFA, CTF or DM (default: the first offered)\n"
    "  --bots N             with --map: N bots (default: the room fills with bots; 0: none)\n"
    "  --mates N            with --map: N more players (this process) join your team and stand in your view\n"
    "  --team NAME          with --map: auto, Delta or Recon: the team you join (default auto)\n"
    "  --voice-tone HZ      with --mates: the first mate talks a tone (50-4000 Hz) into the voice chat\n"
    "  --input auto|mouse|touch\n"
    "                       touch: the on-screen controls, the left mouse button acting as a finger;\n"
    "                       auto (default) and mouse: mouse and keyboard, no on-screen controls\n"
    "  --content DIR        content folder (default: $ORVA_CONTENT_DIR or ./content)\n"
    "  --script FILE        scripted input, one step a line (wait, wait-for, wait-drawn, click, tap, key,\n"
    "                       move, drag, type, screenshot, expect-text, quit, wait-seen, wait-sound, wait-log,\n"
    "                       mate-look); exits 1 when a step fails\n"
    "  --secret-file FILE   the account service's request-hash secret, on the first line of FILE\n"
    "                       (default: the file accounts-secret in the user's data folder, else the\n"
    "                       public default a default orva-server also uses)\n"
    "  --match-seconds S    the lobby offers, and first selects, a round of S seconds (short test matches)\n"
    "  --autopilot on|off   on: the local player walks, fights, takes weapons and kits by itself, as the\n"
    "                       players of orva sim do (default off)\n"
    "  --autopilot objectives  as on, and it plays the mode's objectives: in capture the flag it goes for\n"
    "                       the flags and a carrier runs home\n"
    "  --help               this text\n";

namespace {
// Reads a whole number or a float within min and max, both included. The text must be a number
// from its first to its last character, so "", " 5", "+5" and "12x" are all refused. On failure
// out keeps its value, which leaves the option's default in place.
template <class N>
bool ParseNumber(const std::string& text, N min, N max, N& out) {
    N value{};
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    // The error code catches text that is no number or does not fit the type; the end pointer
    // catches trailing characters.
    if (r.ec != std::errc() || r.ptr != end) return false;
    if constexpr (std::is_floating_point_v<N>) {
        // from_chars accepts "nan" and "inf" for floats, and a NaN would pass the range test below
        // because both comparisons are false for it.
        if (!std::isfinite(value)) return false;
    }
    if (value < min || value > max) return false;
    out = value;
    return true;
}

// --room-port, --chat-port, --accounts-port: true when flag is one of them, with ok set by the value.
bool ParsePortFlag(const std::string& flag, const std::string& v, ServerPorts& ports, bool& ok) {
    // Two answers are given: the return value says whether the flag is a port flag, ok whether its
    // number was good. For any other flag ok is left untouched, so it may be read only after true.
    uint16_t* port = flag == "--room-port"       ? &ports.room
                     : flag == "--chat-port"     ? &ports.chat
                     : flag == "--accounts-port" ? &ports.accounts
                                                 : nullptr;
    if (!port) return false;
    ok = ParsePort(v, *port);
    return true;
}

// A login name the sign-up screen would accept: 3 to 15 letters, digits or spaces.
bool ValidAccountName(const std::string& v) {
    if (v.size() < 3 || v.size() > 15) return false;
    // Unsigned because isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (unsigned char c : v)
        if (!std::isalnum(c) && c != ' ') return false;
    return true;
}

// A region a relay can serve: a name of the region enumeration other than "none".
bool ValidRegion(const std::string& v) {
    // The name must match exactly, including case; "none" is an entry of the enumeration too and
    // is ruled out separately.
    for (const game::EnumEntry& e : game::EnumEntries<game::SeverRegionCode>())
        if (e.name == v && v != game::EnumName(game::SeverRegionCode::none)) return true;
    return false;
}

// HOST:PORT with a port of 1 to 65535.
bool ValidHostPort(const std::string& v) {
    // Splits at the last colon and needs at least one character before it, so ":5056" is refused.
    // The host itself is not looked at, and the parsed port is thrown away.
    size_t colon = v.rfind(':');
    uint16_t port = 0;
    // The order matters: without a colon, npos + 1 is 0 and the whole text would be taken for the
    // port.
    return colon != std::string::npos && colon > 0 && ParsePort(v.substr(colon + 1), port);
}

// "on"/"off" (also true/false, 1/0).
bool ParseBool(const std::string& text, bool& out) {
    // The comma assigns first and then returns true. Other spellings, such as "On", are refused
    // and leave out unchanged.
    if (text == "on" || text == "true" || text == "1") return out = true, true;
    if (text == "off" || text == "false" || text == "0") return out = false, true;
    return false;
}

// Walks "--flag value" pairs; fn(flag, value) returns false to reject.
template <class Fn>
bool WalkFlags(const std::vector<std::string>& args, bool& help, std::string& error, Fn fn) {
    // Goes from left to right and stops at the first error, with earlier flags already stored. A
    // flag given twice is stored twice, so the later value wins.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            // Help takes no value and does not end the walk, so a bad flag after it still fails
            // the parse.
            help = true;
            continue;
        }
        // rfind with position 0 looks only at the start of the text, which makes it a prefix test.
        if (flag.rfind("--", 0) != 0) {
            error = "unexpected argument: " + flag;
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "missing value for " + flag;
            return false;
        }
        // Takes the next argument whatever it looks like: "--name --bots" sets the name to
        // "--bots". The increment keeps the loop from reading the value as a flag.
        const std::string& value = args[++i];
        if (!fn(flag, value)) {
            // Keeps a message that fn has set, such as the one for an unknown flag. This needs
            // error to be empty when the walk begins.
            if (error.empty()) error = "bad value for " + flag + ": " + value;
            return false;
        }
    }
    return true;
}
}  // namespace

// The first source that is given wins: the flag, then the environment, then ./content, then the
// folder set at build time. Only ./content is checked for existence; a wrong path from the flag or
// the environment is returned as it is.
std::filesystem::path ResolveContentDir(const std::string& flagValue) {
    if (!flagValue.empty()) return flagValue;
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("ORVA_CONTENT_DIR"); env && *env) return env;
    if (std::filesystem::is_directory("content")) return "content";
    return ORVA_DEFAULT_CONTENT_DIR;
}

// Each flag is checked by itself during the walk and combinations afterwards. On false, o may be
// partly filled and should not be used; error says why.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
    // Despite its name, this receives whether a port flag's value was good; that the flag was
    // recognised is ParsePortFlag's return value.
    bool handled = false;
    const bool ok = WalkFlags(args, o.help, error, [&](const std::string& flag, const std::string& v) {
        if (flag == "--clients") return ParseNumber(v, 1, 64, o.clients);
        // Records that the flag was given, so that an explicit number can be told from the default
        // even when they are equal.
        if (flag == "--bots") return o.botsGiven = true, ParseNumber(v, 0, 64, o.bots);
        if (flag == "--mode") return o.mode = v, true;
        if (flag == "--map") return o.map = v, true;
        if (flag == "--seconds") return ParseNumber(v, 0.0f, 86400.0f, o.seconds);
        // The type is named because 0 and UINT64_MAX have different types and could not be deduced
        // as one. A negative seed is refused by the unsigned parse.
        if (flag == "--seed") return ParseNumber<uint64_t>(v, 0, UINT64_MAX, o.seed);
        if (flag == "--latency-ms") return ParseNumber(v, 0, 10000, o.latencyMs);
        if (flag == "--loss") return ParseNumber(v, 0.0f, 100.0f, o.lossPercent);
        if (flag == "--content") return o.contentDir = v, true;
        // The value is stored only after the test, so an empty name leaves the default alone.
        if (flag == "--name") return !v.empty() && (o.name = v, true);
        // Only the range 1 to 64 is checked here, not whether the size is among the lobby's
        // choices; the round time, kill limit and ping below are handled likewise.
        if (flag == "--max-players") return ParseNumber(v, 1, 64, o.maxPlayers);
        if (flag == "--round-time") return ParseNumber(v, 1, 86400, o.roundSeconds);
        if (flag == "--kill-limit") return ParseNumber(v, 1, 100000, o.killLimit);
        if (flag == "--max-ping") return ParseNumber(v, 1, 100000, o.maxPingMs);
        if (flag == "--password") return o.password = v, true;
        if (flag == "--room") return !v.empty() && (o.roomName = v, true);
        if (flag == "--auto-match") return ParseBool(v, o.autoMatch);
        if (flag == "--join") return !v.empty() && (o.joinRoom = v, true);
        if (flag == "--regions") return o.regionsFile = v, true;
        if (flag == "--server") return o.server = v, !v.empty();
        if (ParsePortFlag(flag, v, o.ports, handled)) return handled;
        if (flag == "--match-seconds") return ParseNumber(v, 1, 86400, o.matchSeconds);
        if (flag == "--team")
            return (v == "auto" || v == "Delta" || v == "Recon" || v == "All") && (o.team = v, true);
        if (flag == "--rounds") return ParseBool(v, o.rounds);
        if (flag == "--account") return ValidAccountName(v) && (o.account = v, true);
        if (flag == "--secret-file") return !v.empty() && (o.secretFile = v, true);
        if (flag == "--voice-tone") return ParseNumber(v, 50.0f, 4000.0f, o.voiceToneHz);
        if (flag == "--kick-vote") return (v == "yes" || v == "no") && (o.kickVote = v, true);
        if (flag == "--region") return ValidRegion(v) && (o.region = v, true);
        if (flag == "--chat") {
            // Checks each piece between commas: "a:1,b:2" is tested as "a:1" and then, from
            // position 4, as "b:2". For the last piece comma is npos, and the huge length makes
            // substr run to the end. An empty piece, as after a trailing comma, fails the whole
            // list.
            for (size_t from = 0;;) {
                size_t comma = v.find(',', from);
                if (!ValidHostPort(v.substr(from, comma - from))) return false;
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            // The list is stored unsplit, and only when all its pieces have passed.
            return o.chatServer = v, true;
        }
        if (flag == "--nodes") return ParseNumber(v, 1, 8, o.nodes);
        // Set before returning false so that WalkFlags does not call it a bad value instead.
        error = "unknown flag: " + flag;
        return false;
    });
    // Tested after the walk, so the order of the two flags does not matter, and only when it
    // succeeded, so an earlier error is not replaced.
    if (ok && !o.server.empty() && !o.regionsFile.empty()) {
        error = "--server and --regions both name the relays: give one";
        return false;
    }
    if (ok && !o.server.empty() && !o.chatServer.empty()) {
        error = "--server names the lobby chat already: use --chat-port, not --chat";
        return false;
    }
    return ok;
}

// Works like ParseSimOptions, but many flags here store the value before testing it, so a refused
// value can remain in o; the caller must go by the return value.
bool ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& o, std::string& error) {
    bool handled = false;
    const bool ok = WalkFlags(args, o.help, error, [&](const std::string& flag, const std::string& v) {
        if (flag == "--server") return o.server = v, true;
        if (ParsePortFlag(flag, v, o.ports, handled)) return handled;
        if (flag == "--width") return ParseNumber(v, 64, 16384, o.width);
        if (flag == "--height") return ParseNumber(v, 64, 16384, o.height);
        // The lowest count is 1, which keeps 0 free to mean that no limit was given; the
        // screenshot test at the end relies on it.
        if (flag == "--frames") return ParseNumber<int64_t>(v, 1, INT64_MAX, o.frames);
        if (flag == "--screenshot") return o.screenshot = v, !v.empty();
        if (flag == "--scene") return o.scene = v, !v.empty();
        if (flag == "--input") return o.input = v, v == "auto" || v == "mouse" || v == "touch";
        if (flag == "--content") return o.contentDir = v, true;
        if (flag == "--script") return o.script = v, !v.empty();
        if (flag == "--map") return o.map = v, !v.empty();
        if (flag == "--mode") return o.mode = v, !v.empty();
        if (flag == "--bots") return ParseNumber(v, 0, 64, o.bots);
        if (flag == "--secret-file") return !v.empty() && (o.secretFile = v, true);
        if (flag == "--mates") return ParseNumber(v, 0, 8, o.mates);
        if (flag == "--voice-tone") return ParseNumber(v, 50.0f, 4000.0f, o.voiceToneHz);
        if (flag == "--match-seconds") return ParseNumber(v, 1, 86400, o.matchSeconds);
        // Both switches are set from the one word: "on" gives autopilot alone, "objectives" gives
        // both, "off" neither. Any other word also gives neither but is refused by the last test.
        if (flag == "--autopilot")
            return o.autopilot = v == "on" || v == "objectives", o.objectives = v == "objectives",
                   o.autopilot || v == "off";
        if (flag == "--team") return o.team = v, v == "auto" || v == "Delta" || v == "Recon";
        error = "unknown flag: " + flag;
        return false;
    });
    // A bot count of 0 is a real request, so any value from 0 up counts as given; the default has
    // to stay negative for this test to work.
    if (ok && o.map.empty() && (!o.mode.empty() || o.bots >= 0)) {
        error = "--mode and --bots need --map";
        return false;
    }
    // These are compared with their defaults, so "--mates 0" or "--team auto" without a map is
    // accepted as asking for nothing.
    if (ok && o.map.empty() && (o.mates > 0 || o.team != "auto")) {
        error = "--mates and --team need --map";
        return false;
    }
    // An accepted tone is at least 50 Hz, so a value above zero means that the flag was given.
    if (ok && o.mates == 0 && o.voiceToneHz > 0) {
        error = "--voice-tone needs --mates";
        return false;
    }
    if (ok && !o.screenshot.empty() && o.frames == 0) {
        error = "--screenshot needs --frames";
        return false;
    }
    return ok;
}

}  // namespace orva::app
