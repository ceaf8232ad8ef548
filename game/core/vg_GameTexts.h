// vg_GameTexts.h -- every fixed display text of the match and lobby screens, kept in one place.
// Texts with placeholders are filled with Format (TextFormat.h); rich-text tags render in text widgets.
#pragma once

#include <array>
#include <string_view>

namespace orva::game {

// Each text is a view of a string literal, so it lives as long as the program, needs no instance
// of the struct and costs no allocation to pass around. Static constexpr members are implicitly
// inline, which lets any number of source files include this header. Placeholder numbers are a
// contract with the callers: moving {0} inside a text is harmless, but renumbering needs a
// matching change wherever the text is filled.
struct vg_GameTexts {
    using Text = std::string_view;

    static constexpr Text Players = "Players";
    static constexpr Text TDM = "Team Death Match";
    static constexpr Text FFA = "Free For All";
    static constexpr Text CTF = "Capture The Flag";
    static constexpr Text SND = "Search And Destroy";
    static constexpr Text CP = "Cover Point";
    static constexpr Text GR = "Gun Race";
    static constexpr Text LSM = "Last Man Standing";
    static constexpr Text PickUpMedicalKit = "Pick up medical kit";
    static constexpr Text PickUpAmmoKit = "Pick up Ammo";
    // The placeholder sits inside the colour tag, so only the inserted name turns light blue. Keep
    // the closing tag after {0}, or the colour would run on into the rest of the sentence.
    static constexpr Text PickUpWeapon = "Touch here to pickup <color=#70ABFF>{0}</color>";
    static constexpr Text PickUpWeaponEquipped = "<color=#70ABFF>{0}</color> is already equipped.";
    // The line break keeps the heading apart from the smaller inserted name. The tags nest, so
    // they close in reverse order: colour first, then size.
    static constexpr Text PlayerStart = "PLAYER STAR:\n<size=14><color=black>{0}</color></size>";
    // Takes three values in this order: a name, then the two sides of a fraction. Mira, 3 and 10
    // give "Mira | 3/10" below the heading.
    static constexpr Text GRPlayerWinning =
        "PLAYER WINNING:\n<size=10><color=black>{0} | {1}/{2}</color></size>";
    static constexpr Text Killed = "Killed";
    static constexpr Text HeadShot = "HeadShot!";
    static constexpr Text JoinedInMatch = "Joined in the match";
    static constexpr Text LeftOfMatch = "Left of match";
    static constexpr Text CommittedSuicide = "Has committed suicide";
    static constexpr Text DeathByFall = "Death by Fall";
    static constexpr Text KilledEnemy = "Killed Enemy";
    static constexpr Text HeatShotBonus = "HeadShot Bonus";
    // The trailing space is part of the text: appending "Delta" gives "Join in Delta", while
    // trimming it would run the words together.
    static constexpr Text JoinIn = "Join in ";
    static constexpr Text NoLimit = "No Limit";
    static constexpr Text Spectating = "Spectating";
    static constexpr Text KillingInAction = "KILLED IN ACTION";
    static constexpr Text ServerMesagge = "[Server]";
    static constexpr Text OpenChatStart = "[Server]: Press 'T' or 'Y' for open chat box";
    static constexpr Text NoOneWonName = "No One";
    static constexpr Text AFKWarning = "You are AFK, you will be kicked in: {0}";
    // Has no placeholder, unlike RespawnIn, so a countdown has to be shown next to it or appended.
    static constexpr Text FinalOneMatch = "Return to Lobby in";
    static constexpr Text FinalRounds = "Next Round in";
    static constexpr Text FinalWinner = "Won this round!";
    static constexpr Text NoRoomsCreated = "NO ROOMS CREATED YET, CREATE ONE TO PLAY.";
    static constexpr Text Spectators = "<b>{0}</b> SPECTATORS";
    // The first value goes before OF and the second after it: 3 and 8 give "3 OF 8", with only
    // that part in bold.
    static constexpr Text WaitingPlayers = "WAITING FOR PLAYERS <b>{0} OF {1}</b>";
    static constexpr Text RespawnIn = "RESPAWN IN: {0}";
    static constexpr Text LoadingLocalContent = "CHECKING FOR UPDATES...";
    static constexpr Text ConnectingToGameServer = "CONNECTING TO HALCYRA DEATHMATCH SERVER...";
    // The size and bold tags close before the first line break, so only the heading is enlarged
    // and the inserted cause appears in the normal style.
    static constexpr Text DisconnectCause =
        "<size=25><b>OPPS!</b></size>\nCOULD NOT CONNECT TO THE SERVER.\nCAUSE: {0}";
    static constexpr Text CaptureTheFlag = "Has capture Flag";
    static constexpr Text ObtainedFlag = "Obtained at the {0} flag";
    static constexpr Text CoverPointTime = "COVER POINT IN: <b>{0}</b>";
    static constexpr Text FireTypeAuto = "AUTO";
    static constexpr Text FireTypeSemi = "SEMI";
    static constexpr Text FireTypeSingle = "SINGLE";
    // Indexed by the anisotropic-filtering preference.
    static constexpr std::array<Text, 3> AntiStropicOptions = {"Disable", "Enable", "Force Enable"};
    // In this and the next three counters the label is bold and the number plain, the reverse of
    // Spectators.
    static constexpr Text RoomsCreated = "<b>ROOMS CREATED:</b> {0}";
    static constexpr Text PlayersOnline = "<b>PLAYERS ONLINE:</b> {0}";
    static constexpr Text PlayersPlaying = "<b>PLAYERS PLAYING:</b> {0}";
    static constexpr Text PlayersInLobby = "<b>PLAYERS IN LOBBY:</b> {0}";
    static constexpr Text KickConfirmation = "{0} HAS BEEN KICKED!";
    static constexpr Text KickFailed = "{0} HAS NOT BEEN KICKED!";
    static constexpr Text VoteBy = "VOTE BY: {0}";
    // The quotes set the inserted name off from the question, which helps when a name contains
    // spaces.
    static constexpr Text KickQuestion = "KICK '{0}'?";
    static constexpr Text YouVote = "YOU VOTE {0}";
    static constexpr Text Kills = "Kills";
    static constexpr Text Deaths = "Deaths";
    static constexpr Text Score = "Score";
    static constexpr Text TimePlayed = "Time Played";
    // The plus sign is fixed text, so pass a non-negative number: 100 gives "Win Match: +100".
    static constexpr Text WinMatch = "Win Match: +{0}";
    static constexpr Text TotalScore = "Total Score";
    // Display names given to bots.
    static constexpr std::array<Text, 18> RandomNames = {
        "Arlo", "Bruna", "Caius", "Dalia", "Emil", "Freya", "Gideon", "Hana", "Ivo",
        "Juno", "Kasia", "Leon",  "Mira",  "Nils", "Oona",  "Pavel",  "Quin", "Rhea"};
};

}  // namespace orva::game
