#pragma once
// A design check for map authors: can the rocks of a map close its rivers?
//
// The check plays the ideal game in one move: it gathers up every rock of the
// map that is not already by the water, finds every land tile the body of
// water can soak, drops a rock on each of them, and then runs forced environment updates (and nothing else) until
// the level settles. It is not a
// proof that a player will win, since in play the river widens while the
// father walks; it does catch a map that cannot be won at all.
#include <vector>

#include "base/grow_list.h"
#include "creature/creature.h"
#include "display/text_panel.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

struct DamReport {
    int gaps = 0;              // open land tiles beside the body of water
    int unreachable_gaps = 0;  // gaps the father cannot walk to (or stand on)
    int rocks = 0;             // loose rocks: on the map away from the water, or carried by the family
    int rocks_in_reach = 0;    // of those, the ones the father can walk to
    int washed_away = 0;       // rocks lost while the level settled
    int updates = 0;           // forced updates run
    bool settled = false;      // the last update reported the level settled
    std::vector<Point> gap_tiles;
    std::vector<Point> unreachable_tiles;
    std::vector<Point> washed_tiles;  // gaps whose rock was washed away

    bool winnable() const { return settled && washed_away == 0 && unreachable_gaps == 0 && rocks_in_reach >= gaps; }
};

namespace dam_check_detail {

inline bool open_tile(Level& level, int x, int y) {
    if (!level.in_bounds(x, y)) return false;
    int t = level.terrain_at(x, y);
    return terrain_can_be_open(t) && level.item_at(x, y) == nullptr;
}

// Whether water standing on (x, y) reaches the neighbour in direction d.
inline bool eligible(Level& level, int x, int y, const Dir& d) {
    if (!open_tile(level, x + d.dx, y + d.dy)) return false;
    if (d.dx == 0 || d.dy == 0) return true;
    return open_tile(level, x + d.dx, y) || open_tile(level, x, y + d.dy);
}

// On the body of water or beside it, corners included.
inline bool touches_body(const Level& level, const IntGrid& body, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (level.in_bounds(x + dx, y + dy) && body.get(x + dx, y + dy)) return true;
    return level.terrain_at(x, y) == TERRAIN_WATER;
}

inline int count_items(const Item* item) {
    int n = 0;
    for (; item; item = item->next) n += item->count;
    return n;
}

inline int rocks_carried_by_family(const Level& level, bool reachable_only, const IntGrid* walk) {
    int n = 0;
    for (const Creature* c = level.creatures; c; c = c->next) {
        if (c->type < CREATURE_YOU || c->type > CREATURE_TREO) continue;
        if (reachable_only && walk && (!level.in_bounds(c->x, c->y) || walk->get(c->x, c->y) < 0)) continue;
        n += count_items(c->items);
    }
    return n;
}

}  // namespace dam_check_detail

// Runs the check on a level just read from its map file; the level is changed
// (rocks added, the world moved on) and is of no further use for play.
inline DamReport dam_check(Level& level, int max_updates) {
    using namespace dam_check_detail;
    DamReport report;
    if (level.width <= 0 || level.height <= 0) return report;

    // Washing-away and drowning reports land in a panel too short to page.
    TextPanel quiet(200, 2);
    TextPanel* previous_panel = msg_panel();
    msg_set_panel(&quiet);

    Creature* father = level.find_creature(CREATURE_YOU);
    IntGrid walk;
    bool have_walk = father && level.in_bounds(father->x, father->y);
    if (have_walk) walk = level.walk_map_from(father->x, father->y);
    auto reachable = [&](int x, int y) {
        if (!level.is_walkable(x, y)) return false;
        return !have_walk || walk.get(x, y) >= 0;
    };

    // The player takes rocks from where they lie, except those already in the
    // bank: a rock just behind a gap is the one that fills it, not one that
    // props up the rock in the gap. Rocks by the water stay where they are.
    IntGrid body = level.water_body_mask();
    for (Item* item = level.items; item;) {
        Item* next = item->next;
        if (!touches_body(level, body, item->x, item->y)) {
            report.rocks += item->count;
            if (reachable(item->x, item->y)) report.rocks_in_reach += item->count;
            level.remove_item(item);
            item_destroy_single(item);  // the tile's item hint goes stale, which lookups allow
        }
        item = next;
    }
    report.rocks += rocks_carried_by_family(level, false, nullptr);
    report.rocks_in_reach += rocks_carried_by_family(level, true, have_walk ? &walk : nullptr);

    body = level.water_body_mask();
    std::vector<char> is_gap(static_cast<size_t>(level.width) * level.height, 0);
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            if (!body.get(x, y)) continue;
            for (int i = 0; i < 8; ++i) {
                Dir d = dir8(i);
                int nx = x + d.dx;
                int ny = y + d.dy;
                if (!eligible(level, x, y, d) || body.get(nx, ny)) continue;
                is_gap[static_cast<size_t>(ny) * level.width + nx] = 1;
            }
        }
    }
    // Rocks go down only after the whole bank is known, so that no rock hides
    // a gap from the corner rule of the tiles after it.
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            if (!is_gap[static_cast<size_t>(y) * level.width + x]) continue;
            ++report.gaps;
            report.gap_tiles.push_back(Point{x, y});
            if (!reachable(x, y)) {
                ++report.unreachable_gaps;
                report.unreachable_tiles.push_back(Point{x, y});
            }
            Item* rock = item_new(ITEM_SMALL_ROCK);
            item_set_position(rock, &level, x, y);
            level.add_item(rock);
        }
    }

    int before = count_items(level.items);
    while (report.updates < max_updates && !report.settled) {
        report.settled = level.update_environment(true);
        ++report.updates;
    }
    report.washed_away = before - count_items(level.items);
    for (const Point& p : report.gap_tiles)
        if (!level.item_at(p.x, p.y)) report.washed_tiles.push_back(p);

    msg_set_panel(previous_panel);
    return report;
}
