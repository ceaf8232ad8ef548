// SimMatch.cpp -- drives and reports the match of `orva sim`.
#include "apps/orva/SimMatch.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "game/ai/vg_AIShooterAgent.h"
#include "game/core/Enums.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/vg_Lobby.h"
#include "game/match/MatchTypes.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_UIReferences.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/match_features/vg_ChatRoom.h"
#include "game/match_features/vg_KickVotation.h"
#include "game/match_features/vg_KickVotationUI.h"
#include "game/match_features/vg_KillFeed.h"
#include "game/modes/vg_FlagInfo.h"
#include "game/player/PlayerTypes.h"
#include "game/player/vg_Autopilot.h"
#include "game/weapons/ItemEvents.h"
#include "game/weapons/vg_Gun.h"
#include "net/client/NetworkSession.h"

namespace orva::app {

namespace {

// Plain text of a rich-text label.
std::string Plain(const std::string& s) {
    // Copies the text outside '<...>' and then cuts leading spaces; trailing spaces stay. A '<'
    // with no '>' after it drops the rest of the text, and text of only tags and spaces gives an
    // empty string.
    std::string out;
    bool tag = false;
    for (char c : s) {
        // The flag goes up before the append and down after it, so both brackets are dropped with
        // the tag: "<b>Ann</b> wins" becomes "Ann wins".
        if (c == '<') tag = true;
        if (!tag) out += c;
        if (c == '>') tag = false;
    }
    size_t b = out.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b);
}

// What was last printed for one device.
struct Seen {
    // Holds the last printed match state as an int, so the first reading that differs from -1 is
    // printed.
    int state = -1;
    // 0 stands for no character; a death that takes the character away brings it back to 0, so the
    // next spawn is printed even under the same view id.
    int viewId = 0;
    int countdown = -1;
    bool finished = false;
    // Set once and never cleared, so the closing of the room is printed at most once per device,
    // whatever number of rounds follow.
    bool closed = false;
    // The clock divided by ten seconds. Printed readings are above zero and give 0 or more, so -1
    // lets the first one through.
    int clockTens = -1;
    // Value of the feed's running total at the last print, not an index into its list;
    // chatReceived and itemsShown work the same way.
    size_t feedShown = 0;
    int chatReceived = 0;
    // First index 0 is the Recon flag and 1 the Delta flag, in the order PrintFlags visits them.
    int flagEvents[2][4] = {};      // per flag: pick-ups, drops, returns, captures
    // Agree compares this list between devices, so it must hold only lines that each device is
    // expected to show; event lines are printed but not kept.
    std::vector<std::string> feed;  // every kill line printed, oldest first
    size_t itemsShown = 0;          // item lines printed
    int kickOpened = 0, kickYes = 0, kickNo = 0, kicks = 0, kickFails = 0;
    // Set at the end of a report that found the match objects and not cleared afterwards, so
    // PrintRemoval still knows about the match once the map is unloaded.
    bool inMatch = false;  // was in the room with the match running
    // Final once set: All, Agree and LostRoom pass over the device from then on.
    bool gone = false;     // left the room before the match's end (kicked, idle or ping)
};

// Drives the devices through one match by simulated time. Run is the script; all its waiting goes
// through Steps and FrameUntil, which call Frame, and each Frame advances every world and then
// prints what changed on each device against its Seen record. That record is also what the later
// agreement check and the waits read, so frames must not be stepped around Frame.
class MatchSim {
  public:
    // Options, device list and step function are kept by reference and must outlive the object.
    // Each device gets one Seen record under the same index.
    MatchSim(const SimOptions& o, const std::vector<SimDevice>& d, const std::function<void()>& step,
             float dt)
        : o_(o), devices_(d), step_(step), dt_(dt), seen_(d.size()) {}

    int Run();

  private:
    // Makes device i's world the current one while f runs, because the Instance() lookups take no
    // world argument. The result comes back by value, after the scope has ended; the singletons
    // must not be looked up outside such a call.
    template <class F>
    auto On(size_t i, F&& f) {
        engine::World::Scope scope(*devices_[i].world);
        return f();
    }
    bool Ready(size_t i);
    void JoinTeam(size_t i);
    void Report(size_t i);
    std::string Scoreboard(size_t i);
    bool Agree();
    void PrintFeed(const char* who, Seen& s);
    void PrintChat(const char* who, Seen& s);
    void PrintFlags(const char* who, Seen& s);
    void PrintItems(const char* who, Seen& s);
    void PrintKick(const char* who, Seen& s);
    void PrintRemoval(size_t i);
    void AskKick();
    void Talk(size_t i);
    void Steps(float seconds) {
        // Counts simulated time, not wall time: 1 second at a frame of 0.25 gives 4 frames. The
        // frame length must be above zero or the loop does not end.
        for (float t = 0; t < seconds; t += dt_) Frame();
    }
    void Frame() {
        // All devices advance before any is reported, so the lines of one frame describe the same
        // moment and come out in device order.
        step_();
        for (size_t i = 0; i < devices_.size(); ++i) Report(i);
    }
    bool FrameUntil(const std::function<bool()>& done, float seconds, const char* what);
    int LostRoom();
    void ReportLostRoom(size_t i);
    // Every device still in the match; one removed from it (kicked, idle, ping) counts as done.
    bool All(const std::function<bool(size_t)>& f) {
        // Also true when every device is gone, so a wait built on it ends at once instead of
        // running into its time limit.
        for (size_t i = 0; i < devices_.size(); ++i)
            if (!seen_[i].gone && !f(i)) return false;
        return true;
    }

    const SimOptions& o_;
    const std::vector<SimDevice>& devices_;
    const std::function<void()>& step_;
    float dt_;
    std::vector<Seen> seen_;
};

bool MatchSim::Ready(size_t i) {
    // Report prints nothing for a device until these exist, and JoinTeam uses the second without a
    // null check, so Run waits for this before anything else.
    return On(i, [] { return game::vg_GameManager::Instance() && game::vg_UIReferences::Instance(); });
}

void MatchSim::JoinTeam(size_t i) {
    On(i, [&] {
        if (o_.team == "auto") {
            game::vg_RoomMenu::Instance()->AutoTeam();
            return;
        }
        // Team ids here are 1 for Delta and 2 for Recon; "All", the one other name the option
        // parser lets through, becomes 0.
        int id = o_.team == "Delta" ? 1 : o_.team == "Recon" ? 2 : 0;
        game::vg_UIReferences::Instance()->JoinTeam(id);
    });
    std::printf("match: %s joins %s\n", devices_[i].label.c_str(),
                o_.team == "auto" ? "a team automatically" : ("team " + o_.team).c_str());
}

void MatchSim::Report(size_t i) {
    On(i, [&] {
        auto* gm = game::vg_GameManager::Instance();
        auto* timer = game::vg_RoundTime::Instance();
        auto* ui = game::vg_UIReferences::Instance();
        // Before the map is loaded and after it is unloaded there is nothing to compare, and the
        // Seen record stays as it was.
        if (!gm || !timer || !ui) return;
        Seen& s = seen_[i];
        const char* who = devices_[i].label.c_str();
        int state = static_cast<int>(gm->GameMatchState);
        if (state != s.state) {
            std::printf("match: %s state %s\n", who, std::string(game::EnumName(gm->GameMatchState)).c_str());
            s.state = state;
        }
        // The character can be missing before the spawn or after a death, and then the view id
        // counts as 0.
        auto* view = gm->OurPlayer ? gm->OurPlayer->GetComponent<net::NetworkView>() : nullptr;
        int viewId = view ? view->viewId() : 0;
        // A change to 0 is not printed but is still stored below, which arms the line for the next
        // spawn.
        if (viewId != s.viewId && viewId) {
            auto p = gm->OurPlayer->transform()->position();
            std::printf("match: %s spawned in %s at (%.1f, %.1f, %.1f), view %d\n", who,
                        std::string(game::EnumName(gm->LocalPlayerTeam())).c_str(), p.x, p.y, p.z, viewId);
        }
        s.viewId = viewId;
        // The cast drops the fraction before the whole-number division: 599.9 and 590 both give
        // 59, and 589.9 gives 58, so a line appears about every ten seconds of the clock.
        int tens = static_cast<int>(timer->CurrentTime) / 10;
        // Only the first device prints the clock, which keeps the same reading from being repeated
        // once per device.
        if (i == 0 && timer->Initialized && !timer->isFinish && timer->CurrentTime > 0 &&
            tens != s.clockTens) {
            std::printf("clock: %s shows %s\n", who, timer->TimeLabel().c_str());
            s.clockTens = tens;
        }
        if (timer->roomClose && !s.closed) {
            std::printf("match: %s closed the room to newcomers (%s left)\n", who,
                        timer->TimeLabel().c_str());
            s.closed = true;
        }
        if (timer->isFinish && !s.finished) {
            std::printf("match: %s round over: %s | %s (clock %s)\n", who, Plain(ui->FinalWinnerLine).c_str(),
                        ui->FinalLabel.c_str(), timer->TimeLabel().c_str());
            // Forgets the countdown of an earlier round, so this round's first value is printed
            // even if it equals the last one shown. It has to come before the comparison below.
            s.countdown = -1;
        }
        if (timer->isFinish && ui->CountDownValue != s.countdown) {
            std::printf("countdown: %s %d\n", who, ui->CountDownValue);
            s.countdown = ui->CountDownValue;
        }
        // Follows the timer both ways: when a new round clears isFinish, the next round's end is
        // reported again.
        s.finished = timer->isFinish;
        PrintFeed(who, s);
        PrintChat(who, s);
        PrintFlags(who, s);
        PrintItems(who, s);
        PrintKick(who, s);
        s.inMatch = true;
    });
    // Stands outside the call above because that one returns early once the map is gone, which is
    // just when a removal has to be noticed. It enters the device's world by itself.
    PrintRemoval(i);
}

// Each device's view of a kick vote: its opening, the counts as they arrive and its end.
void MatchSim::PrintKick(const char* who, Seen& s) {
    game::vg_KickVotation* k = game::vg_KickVotation::Instance();
    if (!k) return;
    // The component counts votes opened, so a new vote is noticed even if it opened and closed
    // between two reports. The stored counts go back to zero with it, so the new vote's first
    // ballot shows up as a change.
    if (k->VotesOpened != s.kickOpened) {
        std::printf("kick: %s vote opened against %s\n", who, k->UI ? k->UI->CacheTargetName.c_str() : "?");
        s.kickOpened = k->VotesOpened;
        s.kickYes = s.kickNo = 0;
    }
    // Only an open vote's counts are shown, and only when one of them moved; a fresh vote at 0 to
    // 0 prints nothing.
    if (k->IsOpen && (k->YesCount != s.kickYes || k->NoCount != s.kickNo)) {
        std::printf("kick: %s votes yes %d no %d of %d\n", who, k->YesCount, k->NoCount, k->AllVoters);
        s.kickYes = k->YesCount;
        s.kickNo = k->NoCount;
    }
    // Passed and failed votes are running counters too; a jump of more than one in a frame still
    // gives a single line.
    if (k->Kicks != s.kicks) std::printf("kick: %s vote passed: the player is kicked\n", who);
    if (k->Failed != s.kickFails) std::printf("kick: %s vote failed\n", who);
    s.kicks = k->Kicks;
    s.kickFails = k->Failed;
}

// A device that left the match before its end, and why: the notice its lobby shows.
void MatchSim::PrintRemoval(size_t i) {
    Seen& s = seen_[i];
    // Limits the line to one per device, and to devices that were seen in the running match.
    if (s.gone || !s.inMatch) return;
    On(i, [&] {
        net::RoomClient& c = net::NetworkSession::Of(*devices_[i].world).client();
        if (c.inRoom()) return;
        game::vg_NetworkGame* ng = game::vg_NetworkGame::Instance();
        const char* why = nullptr;
        // When more than one reason holds, the first in this order is named: vote, then idle, then
        // ping.
        if (game::Prefs::GetInt(game::PropertiesKeys::KickKey, 0) == 1) why = "kicked by a vote";
        else if (ng && ng->hasAFKKick) why = "idle too long";
        else if (ng && ng->hasPingKick) why = "ping above the room's limit";
        if (!why) return;  // a lost room (the relay went away) is reported on its own
        std::printf("removed: %s is out of the match: %s\n", devices_[i].label.c_str(), why);
        // From here on the waits no longer depend on this device. Without a known reason the flag
        // stays false, and LostRoom then finds the device.
        s.gone = true;
    });
}

// The second device asks to kick the last one; every device but the target votes as --kick-vote says.
void MatchSim::AskKick() {
    // Needs at least two devices, and three for a target other than the asker; Run checks for
    // three before calling.
    size_t target = devices_.size() - 1;
    // The vote names its target by actor number, which is read in the target's own world; 0 means
    // it has no local player.
    int actor = On(target, [&] {
        const net::Player* me = net::NetworkSession::Of(*devices_[target].world).client().localPlayer();
        return me ? me->actorNumber : 0;
    });
    std::printf("kick: %s asks to kick %s\n", devices_[1].label.c_str(), devices_[target].label.c_str());
    On(1, [&] {
        if (auto* k = game::vg_KickVotation::Instance()) k->RequestKick(actor);
    });
    // Gives the request time to travel, since the other devices can vote only once their own
    // component shows the vote open.
    Steps(1.0f);
    // Stops before the target: with four devices, 0, 1 and 2 are visited and 3 is left out. A
    // device that has already voted, or sees the vote as against itself, is skipped.
    for (size_t i = 0; i < target; ++i)
        On(i, [&] {
            auto* k = game::vg_KickVotation::Instance();
            if (k && k->IsOpen && !k->Voted && !k->isAgainMy) k->SendVote(o_.kickVote == "yes");
        });
}

// Each device's feed as its lines appear: killer, weapon or event, victim.
void MatchSim::PrintFeed(const char* who, Seen& s) {
    game::vg_KillFeed* feed = game::vg_KillFeed::Instance();
    if (!feed) return;
    // Shown counts all lines so far while Lines may hold fewer, so the difference is cut to the
    // list's size. With 5 seen, a total of 9 and 3 lines held, 4 are new but only the 3 held can
    // be printed. A total that restarted lower wraps to a huge unsigned number and is cut the same
    // way.
    size_t fresh = std::min(feed->Shown - s.feedShown, feed->Lines.size());
    for (size_t k = feed->Lines.size() - fresh; k < feed->Lines.size(); ++k) {
        const game::KillFeed& l = feed->Lines[k];
        std::string line = l.Killer;
        // Empty parts are left out, so an entry without a weapon or victim gets no double space:
        // "Ann", "Rifle" and "Bob" give "Ann Rifle Bob".
        for (const std::string& part : {Plain(l.HowKill), l.Killed})
            if (!part.empty()) line += " " + part;
        std::printf("killfeed: %s %s\n", who, line.c_str());
        if (!l.isEvent()) s.feed.push_back(line);  // a device never sees its own join line
    }
    s.feedShown = feed->Shown;
}

// Each device's in-room chat lines as they arrive.
void MatchSim::PrintChat(const char* who, Seen& s) {
    game::vg_ChatRoom* chat = game::vg_ChatRoom::Instance();
    if (!chat) return;
    // The type is spelled out to bring both arguments to size_t; a negative difference becomes a
    // huge number and is cut to the list's size.
    size_t fresh = std::min<size_t>(chat->Received - s.chatReceived, chat->messages.size());
    for (size_t k = chat->messages.size() - fresh; k < chat->messages.size(); ++k)
        std::printf("chat: %s %s\n", who, chat->messages[k].c_str());
    s.chatReceived = chat->Received;
}

// Each device's view of the flags: every pick-up, drop, return and capture as it applies there.
void MatchSim::PrintFlags(const char* who, Seen& s) {
    for (int team = 0; team < 2; ++team) {
        game::vg_FlagInfo* f = game::vg_FlagInfo::GetFlag(team ? game::Team::Delta : game::Team::Recon);
        // A mode without flags may have no flag object or an inactive one; its counters are then
        // left alone.
        if (!f || !f->gameObject()->activeInHierarchy()) continue;
        const int now[4] = {f->Pickups, f->Drops, f->Returns, f->Captures};
        static const char* const kWhat[4] = {"taken", "dropped", "returned home", "captured"};
        for (int k = 0; k < 4; ++k) {
            // Several events of one kind within a frame give one line, and different kinds come
            // out in the order of kWhat, not in the order they happened.
            if (now[k] == s.flagEvents[team][k]) continue;
            // The position is the one at the time of the report, after the frame, not at the event
            // itself.
            engine::Vector3 p = f->transform()->position();
            std::printf("flag: %s the %s flag %s at (%.1f, %.1f, %.1f)\n", who,
                        std::string(game::EnumName(f->Team)).c_str(), kWhat[k], p.x, p.y, p.z);
            s.flagEvents[team][k] = now[k];
        }
    }
}

// Weapons dropped and taken, kits taken, air drops and explosions as each device saw them.
void MatchSim::PrintItems(const char* who, Seen& s) {
    game::ItemEvents& e = game::ItemEvents::Get();
    // Same counting as in PrintFeed: the total written less the total printed, at most the number
    // of lines still held.
    size_t fresh = std::min(e.written - s.itemsShown, e.lines.size());
    for (size_t k = e.lines.size() - fresh; k < e.lines.size(); ++k)
        std::printf("items: %s %s\n", who, e.lines[k].c_str());
    s.itemsShown = e.written;
}

// A line to everybody and one to the team, as a player would type them.
void MatchSim::Talk(size_t i) {
    On(i, [&] {
        game::vg_ChatRoom* chat = game::vg_ChatRoom::Instance();
        if (!chat) return;
        // SetChat takes only the text, so the audience must be set before each call. The target
        // stays on the team afterwards.
        chat->messageTarget = game::MessageTarget::All;
        chat->SetChat("good luck, have fun");
        chat->messageTarget = game::MessageTarget::Team;
        // Odd devices say one line and even ones the other, so neighbouring devices can be told
        // apart in the chat output.
        chat->SetChat(i % 2 ? "I take the left side" : "I go for their flag");
    });
}

// Device i's final scoreboard as text, without the device's name.
std::string MatchSim::Scoreboard(size_t i) {
    return On(i, [&] {
        auto* ui = game::vg_UIReferences::Instance();
        auto* settings = game::vg_RoomSettings::Instance();
        // Refreshes the rows first; RowsOf would otherwise return those of the last update.
        ui->UpdateScoreboard();
        std::string out;
        char row[160];
        auto rows = [&](const std::string& title, engine::Transform* panel) {
            auto list = ui->RowsOf(panel);
            // An empty panel also loses its title, so a team without players does not appear on
            // the board at all.
            if (list.empty()) return;
            out += "  " + title + "\n";
            for (auto* r : list) {
                std::snprintf(row, sizeof row, "    %-16s kills %3d  deaths %3d  score %5d\n",
                              Plain(r->Name).c_str(), r->Kills, r->Deaths, r->Score);
                out += row;
            }
        };
        // Free-for-all has one panel; every other mode, and a device without room settings, gets
        // the two team panels, with scores of 0 when the settings are missing.
        if (settings && settings->m_GameMode == game::GameMode::FFA) {
            rows("players", ui->TeamFFAPanel.get());
        } else {
            rows("Delta " + std::to_string(settings ? settings->Team_1_Score : 0), ui->Team1Panel.get());
            rows("Recon " + std::to_string(settings ? settings->Team_2_Score : 0), ui->Team2Panel.get());
        }
        out += "  spectators " + std::to_string(ui->SpectatorCount) + "\n";
        return out;
    });
}

// Every device still in the match printed the same kill feed and shows the same final scoreboard.
bool MatchSim::Agree() {
    size_t first = 0;
    while (first < devices_.size() && seen_[first].gone) ++first;
    // With every device gone there is nothing to compare, and that counts as no agreement. Run
    // relies on this when it looks for the first device left.
    if (first == devices_.size()) return false;
    std::string board = Scoreboard(first);
    for (size_t i = first + 1; i < devices_.size(); ++i)
        if (!seen_[i].gone && (seen_[i].feed != seen_[first].feed || Scoreboard(i) != board)) return false;
    return true;
}

bool MatchSim::FrameUntil(const std::function<bool()>& done, float seconds, const char* what) {
    for (float t = 0; t < seconds; t += dt_) {
        // Tested before each frame, so a condition that already holds costs no frame, and once
        // more after the loop, so success in the very last frame is not reported as a timeout.
        if (done()) return true;
        Frame();
    }
    if (done()) return true;
    std::fprintf(stderr, "orva sim: timed out waiting for %s\n", what);
    return false;
}

// The first device that is no longer in its room (its relay went away), or -1.
int MatchSim::LostRoom() {
    // Removed devices are outside their room by right and are skipped; the first device in index
    // order is returned even if several lost theirs.
    for (size_t i = 0; i < devices_.size(); ++i)
        if (!seen_[i].gone && !net::NetworkSession::Of(*devices_[i].world).client().inRoom())
            return static_cast<int>(i);
    return -1;
}

// A device that lost its room mid-match goes back to the lobby, which tells the player why.
void MatchSim::ReportLostRoom(size_t i) {
    auto& client = net::NetworkSession::Of(*devices_[i].world).client();
    std::printf("match: %s lost its room (%s)\n", devices_[i].label.c_str(),
                client.lastErrorText().empty() ? "disconnected" : client.lastErrorText().c_str());
    // An empty string means that the notice is not on screen yet; hidden text is not read, because
    // the panel must be active first.
    auto notice = [&] {
        return On(i, [] {
            game::vg_Lobby* l = game::vg_Lobby::Instance();
            return l && l->DisconnectCauseUI && l->DisconnectCauseUI->activeInHierarchy() && l->DisconnectCauseText
                       ? Plain(l->DisconnectCauseText->text())
                       : std::string();
        });
    };
    // Waits up to 30 simulated seconds with all devices still running. No frame passes between the
    // last test and the print, so both read the same text.
    if (FrameUntil([&] { return !notice().empty(); }, 30, "the lobby's notice of the lost room"))
        std::printf("match: %s is back in the lobby with the notice \"%s\"\n", devices_[i].label.c_str(),
                    notice().c_str());
}

int MatchSim::Run() {
    if (!FrameUntil([&] { return All([&](size_t i) { return Ready(i); }); }, 10,
                    "the match layer of the map"))
        return 1;
    Steps(1.0f);  // the room settings have reset everyone's properties
    for (size_t i = 0; i < devices_.size(); ++i) {
        // Devices join one after another, not in one frame, because the automatic choice depends
        // on the teams as they stand.
        JoinTeam(i);
        On(i, [&] { return AttachObjectivePilot(*devices_[i].world); });  // moving players
        Steps(0.5f);  // the next automatic choice sees this one
    }
    for (size_t i = 0; i < devices_.size(); ++i) Talk(i);
    // With fewer than three devices the vote is skipped without a message and the match goes on.
    if (!o_.kickVote.empty() && devices_.size() >= 3) {
        Steps(20.0f);
        AskKick();
    }
    auto finished = [&](size_t i) {
        return On(i, [] {
            game::vg_RoundTime* timer = game::vg_RoundTime::Instance();
            return timer && timer->isFinish;  // no timer: the map is gone (the room was lost)
        });
    };
    // Simulated seconds counted from here, after the joins and any kick vote; a round of 120 s
    // gets 180.
    float budget = static_cast<float>(o_.matchSeconds) + 60;
    // The room check is part of the condition because a device without a timer never counts as
    // finished, and the wait would otherwise run to its limit.
    if (!FrameUntil([&] { return LostRoom() >= 0 || All(finished); }, budget, "the end of the round")) return 1;
    // Asked again since either half may have ended the wait; a lost room fails the run even when
    // the others have finished.
    if (int lost = LostRoom(); lost >= 0) {
        ReportLostRoom(static_cast<size_t>(lost));
        return 1;
    }
    // The last kill's properties and feed line may still be on their way to some devices.
    bool agreed = FrameUntil([&] { return Agree(); }, 5, "every device to agree");
    // The boards are printed before the verdict, so a disagreement can be read from the output.
    for (size_t i = 0; i < devices_.size(); ++i)
        if (!seen_[i].gone)
            std::printf("final scoreboard of %s:\n%s", devices_[i].label.c_str(), Scoreboard(i).c_str());
    if (!agreed) {
        std::printf("disagreement: the devices' kill feeds or final scoreboards differ\n");
        return 1;
    }
    // Agreement means that at least one device is left, so the loop below always moves first off
    // its out-of-range start value.
    size_t present = 0, first = devices_.size();
    // Runs downwards so that first ends at the lowest index: with three devices and 0 gone, it
    // becomes 2, then 1, and present is 2.
    for (size_t i = devices_.size(); i-- > 0;)
        if (!seen_[i].gone) ++present, first = i;
    std::printf(
        "agreement: all %zu devices printed the same %zu kill lines and show the same final "
        "scoreboard\n",
        present, seen_[first].feed.size());
    for (size_t i = 0; i < devices_.size(); ++i)
        On(i, [&] {
            if (auto* pilot = devices_[i].world->FindObjectOfType<game::vg_Autopilot>())
                std::printf(
                    "autopilot: %s reached %d destinations, jumped %d times, engaged %d enemies, pulled the "
                    "trigger %d times\n",
                    devices_[i].label.c_str(), pilot->destinationsReached, pilot->jumps, pilot->engagements,
                    pilot->shotsPulled);
            const game::BotMovementStats& bots = game::vg_AIShooterAgent::Movement();
            // A height at or below -1e8 is no place on a map and is taken as no bot measured, so
            // the line is left out.
            if (bots.highestY > -1e8f)
                std::printf(
                    "bots: %s drove bots to %d destinations, crossed %d ladder or jump-pad links, highest point %.1f m; "
                    "longest time still with a path %.1f s (%s)\n",
                    devices_[i].label.c_str(), bots.destinationsReached, bots.linksCrossed, bots.highestY,
                    bots.longestStillSeconds, bots.longestStillBot.empty() ? "none" : bots.longestStillBot.c_str());
            if (auto* pilot = devices_[i].world->FindObjectOfType<game::vg_Autopilot>()) {
                const game::ItemEvents& e = game::ItemEvents::Get();
                std::printf(
                    "items: %s saw %d weapons dropped, %d taken, %d kits taken, %d air drops, %d explosions; its "
                    "autopilot asked for %d weapons, went for %d kits and threw %d grenades\n",
                    devices_[i].label.c_str(), e.counts[game::ItemEvents::Drop], e.counts[game::ItemEvents::PickUp],
                    e.counts[game::ItemEvents::Kit], e.counts[game::ItemEvents::AirDrop],
                    e.counts[game::ItemEvents::Explosion], pilot->pickUpsTried, pilot->kitsFetched,
                    pilot->grenadesThrown);
            }
            const game::WeaponStats& shots = game::vg_Gun::Stats();
            // The rate is a whole percentage rounded down: 7 hits in 30 shots give 700 / 30 = 23.
            // Without shots it is 0, which avoids a division by zero.
            std::printf("weapons: %s fired %d shots (%d reached a player, hit rate %d%%) and threw %d\n",
                        devices_[i].label.c_str(), shots.shots, shots.hits,
                        shots.shots ? shots.hits * 100 / shots.shots : 0, shots.throws);
            return 0;
        });
    if (!FrameUntil(
            [&] {
                return All([&](size_t i) {
                    // A device whose next round has already started counts as done, since its
                    // countdown may have been set anew. This test also keeps the unchecked lookup
                    // after it from running on a device without a timer.
                    return !finished(i) ||
                           On(i, [] { return game::vg_UIReferences::Instance()->CountDownValue <= 0; });
                });
            },
            15, "the end countdown"))
        return 1;
    if (!o_.rounds) {
        Steps(0.5f);
        std::printf("done: the match ended on every device\n");
        return 0;
    }
    // In rounds mode the end is reached only when isFinish has been cleared on every remaining
    // device, within 5 seconds after the countdown.
    if (!FrameUntil([&] { return All([&](size_t i) { return !finished(i); }); }, 5, "the round reset"))
        return 1;
    // A few more frames let the reset reach the other devices before their values are read.
    Steps(0.5f);
    for (size_t i = 0; i < devices_.size(); ++i)
        On(i, [&] {
            auto* gm = game::vg_GameManager::Instance();
            auto* timer = game::vg_RoundTime::Instance();
            auto* settings = game::vg_RoomSettings::Instance();
            auto& client = net::NetworkSession::Of(*devices_[i].world).client();
            int kills = 0, teams = 0;
            for (const net::Player* p : client.players()) {
                kills += game::PlayerProperties::GetKills(*p);
                // The comparison adds 1 for each player in a team: Delta, None and Recon make 2.
                teams += game::PlayerProperties::GetPlayerTeam(*p) != game::Team::None;
            }
            std::printf(
                "round reset: %s new clock %s, scores %d:%d, kills %d, players in a team %d, character %s, "
                "overview camera %s, room %s\n",
                devices_[i].label.c_str(), timer->TimeLabel().c_str(), settings->Team_1_Score,
                settings->Team_2_Score, kills, teams, gm->OurPlayer ? "kept" : "removed",
                gm->m_RoomCamera && gm->m_RoomCamera->activeSelf() ? "on" : "off",
                client.room()->isOpen ? "open" : "closed");
        });
    std::printf("done: a new round started on every device\n");
    return 0;
}

}  // namespace

int RunMatchSim(const SimOptions& o, const std::vector<SimDevice>& devices, const std::function<void()>& step,
                float frameSeconds) {
    // The object refers to the arguments without copying them, which holds because it does not
    // live past this call.
    MatchSim sim(o, devices, step, frameSeconds);
    return sim.Run();
}

game::vg_Autopilot* AttachObjectivePilot(engine::World& world) {
    game::vg_Autopilot* pilot = game::vg_Autopilot::Attach(world);
    engine::World* w = &world;
    // The callback keeps plain pointers to the world and to the pilot that holds it, so the world
    // must outlive the pilot. The first argument is not used.
    pilot->Goal = [w, pilot](engine::Vector3, engine::Vector3* goal) {
        bool carrying = false;
        // Fills in the goal and whether the player carries a flag; the return value says if there
        // is an objective at all and is passed on to the pilot.
        bool any = game::vg_FlagInfo::Objective(*w, goal, &carrying);
        // Set anew each time a goal is asked for, so a carrier who loses the flag gets the 5
        // seconds back at the next request.
        pilot->FightSeconds = carrying ? 0.5f : 5.0f;  // a carrier runs home
        return any;
    };
    return pilot;
}

}  // namespace orva::app
