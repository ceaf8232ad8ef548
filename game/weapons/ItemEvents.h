// ItemEvents.h -- what this device saw happen to weapons lying about, supply kits and explosions: one
// line each (who, what, where) for a headless run to print, and running counts (world-local).
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "engine/core/Vector3.h"
#include "engine/core/World.h"

namespace orva::game {

struct ItemEvents {
    enum Kind { Drop, PickUp, Kit, Explosion, AirDrop, Kinds };
    static constexpr size_t kKept = 64;  // a reader that falls further behind loses the oldest lines
    std::deque<std::string> lines;
    size_t written = 0;  // lines ever added; a reader remembers how many it printed
    int counts[Kinds] = {};

    static ItemEvents& Get() { return engine::WorldStatic<ItemEvents>::Get(); }
    static void Add(Kind kind, std::string line, engine::Vector3 where) {
        char at[64];
        std::snprintf(at, sizeof at, " at (%.1f, %.1f, %.1f)", where.x, where.y, where.z);
        ItemEvents& e = Get();
        e.lines.push_back(std::move(line) + at);
        if (e.lines.size() > kKept) e.lines.pop_front();
        ++e.written;
        ++e.counts[kind];
    }
};

}  // namespace orva::game
