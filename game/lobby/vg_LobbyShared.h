// vg_LobbyShared.h -- window indices and small helpers that the files of vg_Lobby share.
#pragma once

#include <string>
#include <vector>

#include "game/core/Enums.h"

namespace orva::game::lobby_detail {

inline constexpr int kNameWindow = 0;
inline constexpr int kMainPanel = 1;
inline constexpr int kRegionWindow = 3;
inline constexpr int kHideMainPanelWindow = 8;
inline constexpr int kStaffPasswordWindow = 9;

inline std::string WithoutLineBreaks(std::string s) {
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
    return s;
}

// Steps index by one through a list of n choices, wrapping at both ends.
inline int Step(int index, int n, bool forward) {
    if (n <= 0) return 0;
    index = forward ? index + 1 : index - 1;
    if (index >= n) return 0;
    if (index < 0) return n - 1;
    return index;
}

template <class T>
T At(const std::vector<T>& v, int i, T fallback = {}) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : fallback;
}

// Capture the flag has bots too: they go for the flags (game/ai's flag goal).
inline bool ModeHasBots(GameMode m) {
    return m == GameMode::TDM || m == GameMode::FFA || m == GameMode::CTF;
}

}  // namespace orva::game::lobby_detail
