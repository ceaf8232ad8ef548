/*
 * Turns bot score records into one string and back. Commas separate the fields and a bar closes
 * each record, with no escaping, so a name must contain neither character.
 */
#include "game/ai/BotsStats.h"

#include <charconv>

namespace orva::game {

namespace {

// The whole piece must be a number: "12x", an empty piece, a leading space and a value too large
// for int all fail.
bool ParseInt(std::string_view s, int& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

// A record for Ann with 3 kills, 1 death, score 250, team value 1 and view 7 becomes
// "Ann,3,1,250,1,7|".
std::string FormatBotsStats(const std::vector<BotsStats>& stats) {
    std::string out;
    for (const BotsStats& s : stats)
        out += s.Name + "," + std::to_string(s.Kills) + "," + std::to_string(s.Deaths) + "," +
               std::to_string(s.Score) + "," + std::to_string(static_cast<int>(s.Team)) + "," +
               std::to_string(s.ViewID) + "|";
    return out;
}

// Appends to out without clearing it, so good records are kept even when the result is false.
bool ParseBotsStats(const std::string& text, std::vector<BotsStats>& out) {
    bool clean = true;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t bar = rest.find('|');
        std::string_view piece = rest.substr(0, bar);
        // A last record without its closing bar is still read.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        if (piece.empty()) continue;
        std::vector<std::string_view> f;
        while (true) {
            size_t comma = piece.find(',');
            f.push_back(piece.substr(0, comma));
            if (comma == std::string_view::npos) break;
            piece = piece.substr(comma + 1);
        }
        BotsStats s;
        int team = 0;
        // The team is range-checked as an int before the cast, so no value outside the enum's
        // bounds reaches a record.
        if (f.size() != 6 || f[0].empty() || !ParseInt(f[1], s.Kills) || !ParseInt(f[2], s.Deaths) ||
            !ParseInt(f[3], s.Score) || !ParseInt(f[4], team) || !ParseInt(f[5], s.ViewID) || team < 0 ||
            team > static_cast<int>(Team::All)) {
            clean = false;
            continue;
        }
        s.Name = std::string(f[0]);
        s.Team = static_cast<game::Team>(team);
        out.push_back(std::move(s));
    }
    return clean;
}

}  // namespace orva::game
