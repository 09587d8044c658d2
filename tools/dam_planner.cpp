#include "dam_planner.h"

#include <algorithm>
#include <cstdlib>

#include "display/text_panel.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

// The water moves on two turns in five; a trip is reckoned a little slower
// than the straight walk, for detours and children in the way.
constexpr double UPDATES_PER_TURN = 0.4;
constexpr double TRIP_SLACK = 1.25;
// Rounds of moving the line past tiles it cannot close in time.
constexpr int MAX_REPAIRS = 12;
// The land a late tile or a missing rock is reckoned to cost.
constexpr int LATE_COST = 30;
constexpr int MISSING_COST = 60;

const int ORTHO[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

bool is_land(int terrain) {
    return terrain != TERRAIN_WATER && terrain_can_be_open(terrain);
}

bool is_fire(int terrain) {
    return terrain == TERRAIN_BRUSH_FIRE || terrain == TERRAIN_FOREST_FIRE;
}

// The latest update by which a rock must lie on a line tile: before the tile
// turns to mud, and before the water seeps past its corners into the land
// around it.
int deadline(Level& level, const Forecast& forecast, const std::vector<char>& state, int i) {
    int w = level.width;
    int due = forecast.mud_at[i];
    for (int d = 0; d < 8; ++d) {
        Dir o = dir8(d);
        int nx = i % w + o.dx;
        int ny = i / w + o.dy;
        if (level.in_bounds(nx, ny) && state[ny * w + nx] == PLAN_LAND)
            due = std::min(due, forecast.mud_at[ny * w + nx]);
    }
    return due;
}

int king_distance(int a, int b, int w) {
    return std::max(std::abs(a % w - b % w), std::abs(a / w - b / w));
}

// Plays the father's part in outline: the line's open tiles in the order the
// water reaches them, each with the rock that makes the shortest trip. Counts
// the rocks missing and marks the tiles reached too late.
void judge(Level& level, const Forecast& forecast, const Reach& reach, DamPlan& plan, std::vector<int>* late_tiles) {
    int w = level.width;
    std::vector<std::pair<int, int>> tasks;  // deadline, tile
    for (int i : plan.line)
        if (!level.item_at(i % w, i / w)) tasks.push_back({deadline(level, forecast, plan.state, i), i});
    std::sort(tasks.begin(), tasks.end());
    std::vector<int> rocks;
    for (Item* item = level.items; item; item = item->next) {
        if (!level.in_bounds(item->x, item->y) || item->type == ITEM_BOULDER) continue;
        int i = item->y * w + item->x;
        if (plan.state[i] == PLAN_LINE || reach.distance[i] < 0) continue;
        for (int k = 0; k < item->count; ++k) rocks.push_back(i);
    }
    int available = static_cast<int>(rocks.size()) + (reach.carrying ? 1 : 0);
    plan.missing_rocks = std::max(0, static_cast<int>(tasks.size()) - available);
    plan.late = 0;
    double turns = 0;
    int at = -1;  // the father's tile after the last task; -1 where he stands now
    bool in_hand = reach.carrying;
    for (const auto& task : tasks) {
        int i = task.second;
        if (in_hand) {
            turns += reach.distance[i] + 1;
            in_hand = false;
        } else if (!rocks.empty()) {
            size_t best = 0;
            double best_cost = 0;
            for (size_t r = 0; r < rocks.size(); ++r) {
                double to_rock = at < 0 ? reach.distance[rocks[r]] : king_distance(at, rocks[r], w) * TRIP_SLACK;
                double cost = to_rock + king_distance(rocks[r], i, w) * TRIP_SLACK + 2;
                if (r == 0 || cost < best_cost) {
                    best = r;
                    best_cost = cost;
                }
            }
            turns += best_cost;
            rocks.erase(rocks.begin() + static_cast<long>(best));
        } else {
            continue;
        }
        at = i;
        if (turns * UPDATES_PER_TURN + 1 >= task.first) {
            ++plan.late;
            if (late_tiles) late_tiles->push_back(i);
        }
    }
}

// A line tile holds when a rock can lie there (one does, or the father can
// walk there before the water) and open land behind it keeps that rock from
// being washed away.
bool holds(Level& level, const Forecast& forecast, const Reach& reach, const std::vector<char>& state, int i) {
    int w = level.width;
    int x = i % w;
    int y = i / w;
    bool backed = false;
    for (const auto& o : ORTHO) {
        int nx = x + o[0];
        int ny = y + o[1];
        if (!level.in_bounds(nx, ny)) continue;
        if (state[ny * w + nx] == PLAN_LAND && open_land(level, nx, ny)) backed = true;
    }
    if (!backed) return false;
    if (level.item_at(x, y)) return true;
    if (!level.is_walkable(x, y) || reach.distance[i] < 0) return false;
    return reach.distance[i] * UPDATES_PER_TURN < forecast.mud_at[i];
}

// Gives up to the water every tile it reaches within `horizon` updates, moves
// the line outward past every tile that cannot hold, then past the tiles the
// father would reach too late, for as long as that helps.
DamPlan line_for(Level& level, const Forecast& forecast, const Reach& reach, int horizon) {
    int w = level.width;
    int h = level.height;
    DamPlan plan;
    plan.state.assign(static_cast<size_t>(w) * h, PLAN_LAND);
    for (int i = 0; i < w * h; ++i)
        if (forecast.mud_at[i] <= horizon) plan.state[i] = PLAN_FLOODED;
    std::vector<int> work;
    auto add_line = [&](int x, int y) {
        if (!level.in_bounds(x, y)) return;
        int n = y * w + x;
        if (plan.state[n] != PLAN_LAND || !is_land(level.terrain_at(x, y))) return;
        plan.state[n] = PLAN_LINE;
        work.push_back(n);
        // A tile that joins the line no longer backs its neighbours.
        for (const auto& o : ORTHO) {
            int mx = x + o[0];
            int my = y + o[1];
            if (level.in_bounds(mx, my) && plan.state[my * w + mx] == PLAN_LINE) work.push_back(my * w + mx);
        }
    };
    auto give_up = [&](int i) {
        plan.state[i] = PLAN_FLOODED;
        for (const auto& o : ORTHO) add_line(i % w + o[0], i / w + o[1]);
    };
    auto settle_line = [&]() {
        while (!work.empty()) {
            int i = work.back();
            work.pop_back();
            if (plan.state[i] == PLAN_LINE && !holds(level, forecast, reach, plan.state, i)) give_up(i);
        }
        plan.line.clear();
        for (int i = 0; i < w * h; ++i)
            if (plan.state[i] == PLAN_LINE) plan.line.push_back(i);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (plan.state[y * w + x] == PLAN_FLOODED)
                for (const auto& o : ORTHO) add_line(x + o[0], y + o[1]);
    settle_line();
    std::vector<int> late;
    judge(level, forecast, reach, plan, &late);
    for (int round = 0; round < MAX_REPAIRS && !late.empty() && plan.missing_rocks == 0; ++round) {
        DamPlan before = plan;
        for (int i : late) give_up(i);
        settle_line();
        late.clear();
        judge(level, forecast, reach, plan, &late);
        if (plan.missing_rocks > 0) {
            plan = std::move(before);
            break;
        }
    }
    plan.lost = 0;
    for (int i = 0; i < w * h; ++i)
        if (plan.state[i] == PLAN_FLOODED) ++plan.lost;
    return plan;
}

// A plan is weighed by the land it gives up, with a price on every tile the
// father may close too late (the water gets past there and the line must move)
// and on every rock that is missing.
}  // namespace

int plan_cost(const DamPlan& plan) {
    return plan.lost + LATE_COST * plan.late + MISSING_COST * plan.missing_rocks;
}

namespace {}  // namespace

bool open_land(Level& level, int x, int y) {
    return level.in_bounds(x, y) && is_land(level.terrain_at(x, y)) && !level.item_at(x, y);
}

bool carriable_rock_at(Level& level, int x, int y) {
    Item* item = level.item_at(x, y);
    return item && item->type != ITEM_BOULDER;
}

Forecast forecast_level(Level& level, int horizon) {
    Forecast f;
    f.width = level.width;
    f.height = level.height;
    size_t n = static_cast<size_t>(level.width) * level.height;
    f.mud_at.assign(n, NEVER);
    f.water_at.assign(n, NEVER);
    f.burn_at.assign(n, NEVER);

    Level sim;
    sim.resize(level.width, level.height);
    sim.terrain = level.terrain;
    sim.moisture = level.moisture;
    sim.invalidate_caches();
    // The same items in the same list order: which rock washes away first can
    // decide whether its neighbour does.
    std::vector<const Item*> items;
    for (const Item* item = level.items; item; item = item->next)
        if (level.in_bounds(item->x, item->y)) items.push_back(item);
    for (auto it = items.rbegin(); it != items.rend(); ++it) sim.add_item(item_copy(*it));

    // The washing-away reports go to a panel too short to page.
    TextPanel quiet(200, 2);
    TextPanel* previous = msg_panel();
    msg_set_panel(&quiet);
    // Mud the water does not reach yet lies still: it counts as flooded only
    // once the flood beside it does.
    IntGrid body = level.water_body_mask();
    std::vector<char> still(n, 0);
    for (size_t i = 0; i < n; ++i)
        still[i] = static_cast<char>(level.terrain.data()[i] == TERRAIN_MUD && !body.data()[i]);
    int w = level.width;
    auto flood_beside = [&](size_t i, int update) {
        int x = static_cast<int>(i) % w;
        int y = static_cast<int>(i) / w;
        for (const auto& o : ORTHO) {
            if (!level.in_bounds(x + o[0], y + o[1])) continue;
            size_t m = static_cast<size_t>((y + o[1]) * w + x + o[0]);
            if (!still[m] && f.mud_at[m] <= update) return true;
        }
        return false;
    };
    auto record = [&](int update) {
        const int32_t* terrain = sim.terrain.data();
        for (size_t i = 0; i < n; ++i) {
            int t = terrain[i];
            if (f.mud_at[i] == NEVER && (t == TERRAIN_MUD || t == TERRAIN_WATER) && !still[i]) f.mud_at[i] = update;
            if (f.water_at[i] == NEVER && t == TERRAIN_WATER) f.water_at[i] = update;
            if (f.burn_at[i] == NEVER && is_fire(t)) f.burn_at[i] = update;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!still[i] || f.mud_at[i] != NEVER) continue;
            if (terrain[i] == TERRAIN_WATER || flood_beside(i, update)) {
                f.mud_at[i] = update;
                still[i] = 0;
            }
        }
    };
    record(0);
    for (int update = 1; update <= horizon; ++update) {
        if (sim.update_environment(true)) {
            f.settled_at = update;
            break;
        }
        record(update);
    }
    msg_set_panel(previous);
    return f;
}

DamPlan plan_dam(Level& level, const Forecast& forecast, const Reach& reach) {
    std::vector<int> horizons;
    int last = 0;
    for (size_t i = 0; i < forecast.mud_at.size(); ++i)
        if (forecast.mud_at[i] != NEVER) last = std::max(last, forecast.mud_at[i]);
    for (int t = 0; t <= last; t += 1 + t / 6) horizons.push_back(t);
    horizons.push_back(last);
    DamPlan best;
    for (int t : horizons) {
        DamPlan plan = line_for(level, forecast, reach, t);
        // Later horizons give up more land: a feasible line is not beaten.
        bool feasible = plan.feasible();
        // No line at all gives everything up: a late line still has a chance.
        bool better = best.empty() || (best.line.empty() && !plan.line.empty()) ||
                      (plan.line.empty() == best.line.empty() && plan_cost(plan) < plan_cost(best));
        if (better) best = std::move(plan);
        if (feasible && !best.line.empty()) break;
    }
    return best;
}

bool review_dam(Level& level, const Forecast& forecast, const Reach& reach, DamPlan& plan) {
    if (plan.empty()) return false;
    // Land outside the dam about to turn to mud: the water got past it.
    for (size_t i = 0; i < plan.state.size(); ++i)
        if (plan.state[i] == PLAN_LAND && forecast.mud_at[i] <= 1) return false;
    for (int i : plan.line)
        if (!holds(level, forecast, reach, plan.state, i)) return false;
    judge(level, forecast, reach, plan, nullptr);
    return plan.missing_rocks == 0;
}
