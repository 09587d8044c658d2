#pragma once
// The auto-player's reading of the rules: where the water and the fire will
// go if nobody touches the map again, and which land tiles, closed by rocks,
// would hold the water in, with a guess at whether the father can close them
// in time.
#include <vector>

class Level;

constexpr int NEVER = 1 << 29;

// What forced environment updates would do to a copy of the level, counted in
// updates from now (0: so already).
struct Forecast {
    int width = 0;
    int height = 0;
    std::vector<int> mud_at;    // the tile is mud or water
    std::vector<int> water_at;  // the tile is water
    std::vector<int> burn_at;   // the tile is on fire
    int settled_at = NEVER;

    int index(int x, int y) const { return y * width + x; }
};

Forecast forecast_level(Level& level, int horizon);

// A dam: the tiles given up to the water, and the line of land tiles around
// them that must hold rocks. Every line tile keeps open land behind it, so
// that its rock is not washed away.
struct DamPlan {
    std::vector<char> state;  // per tile: LAND, FLOODED or LINE
    std::vector<int> line;    // tile indices of the line
    int missing_rocks = 0;    // line tiles without a rock, less the rocks in reach
    int late = 0;             // line tiles the father is likely to close too late
    int lost = 0;             // tiles given up (a measure of the score lost)

    bool empty() const { return state.empty(); }
    bool feasible() const { return missing_rocks == 0 && late == 0; }
};

enum : char { PLAN_LAND = 0, PLAN_FLOODED = 1, PLAN_LINE = 2 };

// What the planner knows of the father: where he can walk and how far.
struct Reach {
    std::vector<int> distance;  // steps from the father, -1 out of reach
    bool carrying = false;
};

// The dam line with the least land given up that looks feasible; when none
// does, the one that looks closest to it.
DamPlan plan_dam(Level& level, const Forecast& forecast, const Reach& reach);
// The same line judged again on a fresh forecast; false when it no longer
// holds the water (the water gets past it, a line tile lost its backing, or
// rocks are missing).
bool review_dam(Level& level, const Forecast& forecast, const Reach& reach, DamPlan& plan);

// The land a plan gives up, with a price on its risks; lower is better.
int plan_cost(const DamPlan& plan);

// Whether a rock may be taken from the tile without opening the dam.
inline bool plan_allows_taking(const DamPlan& plan, int index) {
    return plan.empty() || plan.state[index] != PLAN_LINE;
}

// Open land: water and fire act on it, and nothing lies on it.
bool open_land(Level& level, int x, int y);
// A rock the father can carry (not a boulder).
bool carriable_rock_at(Level& level, int x, int y);
