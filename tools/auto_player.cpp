/*
 * Plays one whole game with no person at the keys. The scripted terminal asks the player object
 * for keys when its queue is empty, and the player answers from the last lines of the message
 * panel. Setup questions are answered from the given setup; at a turn prompt the father's logic
 * forecasts water and fire, keeps a dam plan and turns it into one command. An empty answer ends
 * the game through a quit request. The game runs inside a temporary directory, and the earlier
 * terminal backend is put back after the loop.
 */
#include "auto_player.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/turn_clock.h"
#include "creature/creature.h"
#include "dam_planner.h"
#include "display/screen.h"
#include "display/scripted_backend.h"
#include "display/text_panel.h"
#include "game/game_loop.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace fs = std::filesystem;

namespace {

constexpr int FORECAST_UPDATES = 400;  // 1000 turns
constexpr int REFORECAST_TURNS = 10;
constexpr int PLAN_SWITCH_MARGIN = 20;  // tiles of land
constexpr int DANGER_UPDATES = 2;       // a tile about to flood or burn is not stepped on
constexpr int CHILD_DANGER_UPDATES = 60;
constexpr int RECALL_TURNS = 25;

// A terminal that asks the player for keys whenever the game waits for one.
class AutoBackend : public ScriptedBackend {
public:
    explicit AutoBackend(std::function<std::string()> next) : next_(std::move(next)) {}

    bool wait_for_input(int ms, int wake_fd) override {
        // The player is asked only once the queued keys are used up, so a two-key command such as
        // "r1" goes out whole before the panel is read again.
        if (keys_left() == 0 && !scr_quit_signal_received()) {
            std::string keys = next_();
            if (keys.empty()) {
                scr_request_quit();
                return true;
            }
            push_keys(keys);
        }
        return ScriptedBackend::wait_for_input(ms, wake_fd);
    }

private:
    std::function<std::string()> next_;
};

// A scratch game home: text.txt beside rooms/ and saves/, saves/ entered.
class ScratchHome {
public:
    bool enter(const AutoPlaySetup& setup) {
        // mkdtemp overwrites the trailing X's with the name it picked, so this must be a writable
        // array.
        char pattern[] = "/tmp/brookvigil_autoplay_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        root_ = pattern;
        std::error_code error;
        fs::create_directory(root_ + "/rooms", error);
        fs::create_directory(root_ + "/saves", error);
        if (!setup.text_path.empty()) fs::copy_file(setup.text_path, root_ + "/text.txt", error);
        if (!setup.map_path.empty())
            fs::copy_file(setup.map_path, root_ + "/rooms/" + fs::path(setup.map_path).filename().string(), error);
        if (!setup.dict_path.empty()) fs::copy_file(setup.dict_path, root_ + "/rooms/piecelist.dict", error);
        old_cwd_ = fs::current_path().string();
        return !error && chdir((root_ + "/saves").c_str()) == 0;
    }

    ~ScratchHome() {
        if (root_.empty()) return;
        // Leaves the scratch tree before deleting it. If the old directory can't be entered again,
        // the tree is left in place.
        if (chdir(old_cwd_.c_str()) != 0) return;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    std::string root_;
    std::string old_cwd_;
};

// Indexed by [dy + 1][dx + 1]: a step up and to the left, dx = -1 and dy = -1, gives '7'. The
// middle entry, no step at all, is the rest key '.', which the methods below also return for
// "nothing to do".
const char STEP_KEYS[3][3] = {{'7', '8', '9'}, {'4', '.', '6'}, {'1', '2', '3'}};

bool is_fire(int terrain) {
    return terrain == TERRAIN_BRUSH_FIRE || terrain == TERRAIN_FOREST_FIRE;
}

// The environment updates that run from the start of turn `from` to the start
// of turn `to`: one after each turn whose phase is 0.
int updates_between(int from, int to) {
    int n = 0;
    // Turn 1 counts whatever its phase and nothing before it counts, so from 0 to 2 gives 1. The
    // end turn is left out: from 3 to 3 gives 0.
    for (int t = std::max(from, 1); t < to; ++t) n += t == 1 || TURN_PHASES[t % 5] == 0;
    return n;
}

// The rules' dam test, read off the map without moving the world: no fire,
// no rock about to wash away, and nothing but water beside the body of water.
bool looks_dammed(Level& level) {
    int w = level.width;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < w; ++x)
            if (is_fire(level.terrain_at(x, y))) return false;
    auto water = [&](int x, int y) { return level.terrain_at(x, y) == TERRAIN_WATER; };
    auto open = [&](int x, int y) { return open_land(level, x, y) || (water(x, y) && !level.item_at(x, y)); };
    for (Item* item = level.items; item; item = item->next) {
        if (water(item->x, item->y)) return false;
        bool wet = false;
        bool backed = false;
        for (int d = 0; d < 4; ++d) {
            Dir o = dir4(d);
            wet = wet || water(item->x + o.dx, item->y + o.dy);
            backed = backed || open_land(level, item->x + o.dx, item->y + o.dy);
        }
        // Only the four straight neighbours matter here. A rock with water on one of them and open
        // land on none is taken as about to wash away, so the map does not pass.
        if (wet && !backed) return false;
    }
    IntGrid body = level.water_body_mask();
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!body.get(x, y)) continue;
            for (int d = 0; d < 8; ++d) {
                Dir o = dir8(d);
                int nx = x + o.dx;
                int ny = y + o.dy;
                if (!open_land(level, nx, ny)) continue;
                // Water gets past a corner only if one of the two tiles beside it is open. From
                // (2, 2) to (3, 3) those are (3, 2) and (2, 3); when both are closed, the land at
                // (3, 3) is cut off from this water tile and does not count against the dam.
                if (o.dx != 0 && o.dy != 0 && !open(x + o.dx, y) && !open(x, y + o.dy)) continue;
                return false;
            }
        }
    }
    return true;
}

// The father's side of the game: where to walk, what to carry, where to drop.
class FatherMind {
public:
    explicit FatherMind(bool trace) : trace_(trace) {}
    std::string decide(Level& level, Creature& father);
    int drops() const { return drops_; }

private:
    bool passable(Level& level, int x, int y) const;
    void note_walkable(Level& level);
    std::vector<int> distances_to(Level& level, int goal_x, int goal_y) const;
    char step_towards(Level& level, Creature& father, int goal) const;
    char keep_safe(Level& level, Creature& father) const;
    char escape(Level& level, Creature& father) const;
    // Updates from now until the tile floods into water or burns, as last forecast.
    int doom(size_t i) const { return std::min(forecast_.water_at[i], forecast_.burn_at[i]) - forecast_age_; }
    void refresh(Level& level, Creature& father);
    int pick_task(Level& level, const std::vector<int>& from_father) const;
    int pick_rock(Level& level, const std::vector<int>& from_father, int task) const;
    std::string call_children(Level& level);

    Forecast forecast_;
    DamPlan plan_;
    // Far enough in the past that the first refresh finds the forecast stale.
    int forecast_turn_ = -1000000;
    int forecast_age_ = 0;        // updates run since the forecast was made
    std::vector<char> walkable_;  // per tile: walkable terrain without a boulder
    int drops_ = 0;
    // The value of drops_ at the last forecast. A drop makes the two differ, so the next refresh
    // forecasts and plans again without waiting for REFORECAST_TURNS.
    int drops_seen_ = -1;
    int quiet_until_turn_ = 0;  // after a 'v' that found the water still moving
    bool trace_;
    // One entry per child, counted from CREATURE_PRIMUS; the start values let each first call go
    // out without a wait.
    int last_recall_[3] = {-1000000, -1000000, -1000000};
};

bool FatherMind::passable(Level& level, int x, int y) const {
    if (!level.in_bounds(x, y) || !walkable_[static_cast<size_t>(y * level.width + x)]) return false;
    // Time is counted from now: a tile due to flood at update 12 of a forecast that is 10 updates
    // old has 2 left, which is not more than DANGER_UPDATES, so it is closed. Needs a forecast and
    // a filled walkable_.
    return doom(forecast_.index(x, y)) > DANGER_UPDATES;
}

// The level's item list is walked once a turn, not once for every tile a
// search looks at: on a big map that walk is most of the work.
void FatherMind::note_walkable(Level& level) {
    int w = level.width;
    size_t n = static_cast<size_t>(w) * level.height;
    walkable_.assign(n, 0);
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < w; ++x)
            walkable_[static_cast<size_t>(y * w + x)] = static_cast<char>(level.is_walkable(x, y));
    // As for item_at, the first item of the list on a tile is the one there.
    std::vector<char> seen(n, 0);
    for (const Item* item = level.items; item; item = item->next) {
        if (!level.in_bounds(item->x, item->y)) continue;
        size_t i = static_cast<size_t>(item->y * w + item->x);
        if (!seen[i] && item->type == ITEM_BOULDER) walkable_[i] = 0;
        seen[i] = 1;
    }
}

// Steps from every tile to the goal over tiles the father will step on.
std::vector<int> FatherMind::distances_to(Level& level, int goal_x, int goal_y) const {
    int w = level.width;
    std::vector<int> dist(static_cast<size_t>(w) * level.height, -1);
    std::deque<int> queue;
    // The goal is entered without a passable check, so a search from the father's own tile works
    // even when that tile is about to flood. Because the search spreads outward from the goal, it
    // serves both for the way to a target and for distances from the father. Tiles it can't reach
    // stay at -1.
    dist[goal_y * w + goal_x] = 0;
    queue.push_back(goal_y * w + goal_x);
    while (!queue.empty()) {
        int i = queue.front();
        queue.pop_front();
        for (int d = 0; d < 8; ++d) {
            Dir o = dir8(d);
            int nx = i % w + o.dx;
            int ny = i / w + o.dy;
            if (!passable(level, nx, ny) || dist[ny * w + nx] >= 0) continue;
            dist[ny * w + nx] = dist[i] + 1;
            queue.push_back(ny * w + nx);
        }
    }
    return dist;
}

char FatherMind::step_towards(Level& level, Creature& father, int goal) const {
    int w = level.width;
    std::vector<int> dist = distances_to(level, goal % w, goal / w);
    int best = dist[father.y * w + father.x];
    // The father's tile has no distance when it is closed itself or cut off from the goal. The
    // huge value then lets any neighbour with a distance win, where -1 would rule them all out.
    if (best < 0) best = 1 << 30;
    char key = '.';
    for (int d = 0; d < 8; ++d) {
        Dir o = dir8(d);
        int nx = father.x + o.dx;
        int ny = father.y + o.dy;
        if (!level.in_bounds(nx, ny)) continue;
        int n = dist[ny * w + nx];
        if (n < 0 || n >= best) continue;
        best = n;
        key = STEP_KEYS[o.dy + 1][o.dx + 1];
    }
    return key;
}

// Out of the way of the water and the fire: to the nearest tile neither will
// reach, or failing that the one they reach last.
char FatherMind::keep_safe(Level& level, Creature& father) const {
    size_t here = static_cast<size_t>(forecast_.index(father.x, father.y));
    if (forecast_.water_at[here] == NEVER && forecast_.burn_at[here] == NEVER) return '.';
    std::vector<int> dist = distances_to(level, father.x, father.y);
    size_t best = here;
    for (size_t t = 0; t < dist.size(); ++t) {
        if (dist[t] < 0) continue;
        // Time left comes first and distance only breaks ties: a tile with 30 updates left at 5
        // steps beats one with 29 at 1 step. Tiles that are never reached all tie, so the nearest
        // of them wins, and the father's own tile, at distance 0, wins any tie it is in.
        if (doom(t) > doom(best) || (doom(t) == doom(best) && dist[t] < dist[best])) best = t;
    }
    if (best == here) return '.';
    return step_towards(level, father, static_cast<int>(best));
}

// A tile about to flood into water or burn is left at once, for the
// neighbour that holds out longest.
char FatherMind::escape(Level& level, Creature& father) const {
    size_t here = static_cast<size_t>(forecast_.index(father.x, father.y));
    if (doom(here) > DANGER_UPDATES) return '.';
    char key = '.';
    int best = doom(here);
    for (int d = 0; d < 8; ++d) {
        Dir o = dir8(d);
        int nx = father.x + o.dx;
        int ny = father.y + o.dy;
        // Tests the map directly instead of through passable, which would refuse a neighbour with
        // 2 updates left even when this tile has 0. Such a step still gains time. If no neighbour
        // lasts longer, '.' is returned and decide carries on as if there were no danger.
        if (!level.is_walkable(nx, ny) || level.creature_at(nx, ny)) continue;
        Item* item = level.item_at(nx, ny);
        if (item && item->type == ITEM_BOULDER) continue;
        int n = doom(static_cast<size_t>(forecast_.index(nx, ny)));
        if (n <= best) continue;
        best = n;
        key = STEP_KEYS[o.dy + 1][o.dx + 1];
    }
    return key;
}

void FatherMind::refresh(Level& level, Creature& father) {
    bool stale = turn_number() - forecast_turn_ >= REFORECAST_TURNS || drops_ != drops_seen_;
    if (!stale) return;
    // The order matters: distances_to reads the forecast and its age through passable, so both
    // must be new before the reach is measured, and the plans are judged by that reach.
    forecast_ = forecast_level(level, FORECAST_UPDATES);
    forecast_turn_ = turn_number();
    forecast_age_ = 0;
    drops_seen_ = drops_;
    Reach reach;
    reach.distance = distances_to(level, father.x, father.y);
    reach.carrying = father.items != nullptr;
    // A line that still holds is changed only for one clearly better, so that
    // the father does not run to and fro between two.
    bool holding = review_dam(level, forecast_, reach, plan_);
    DamPlan fresh = plan_dam(level, forecast_, reach);
    // With a margin of 20, a held plan that costs 100 gives way to a fresh one at 79 but not at
    // 80. A plan that no longer holds is replaced whatever the cost.
    if (!holding || plan_cost(fresh) + PLAN_SWITCH_MARGIN < plan_cost(plan_)) {
        plan_ = std::move(fresh);
        if (trace_) {
            std::fprintf(stderr, "turn %d: new plan: lost %d, line %zu, missing %d, late %d\n", turn_number(),
                         plan_.lost, plan_.line.size(), plan_.missing_rocks, plan_.late);
            for (int y = 0; y < level.height; ++y) {
                std::string row;
                for (int x = 0; x < level.width; ++x) {
                    int i = y * level.width + x;
                    char ch = terrain_def(level.terrain_at(x, y)).symbol;
                    if (Item* item = level.item_at(x, y)) ch = item_def(item->type).symbol;
                    // In the traced map 'X' is a line tile that has its rock, '!' one still open,
                    // and ':' a tile the plan counts as flooded. The father's '@' is set last and
                    // covers the rest.
                    if (plan_.state[i] == PLAN_LINE)
                        ch = level.item_at(x, y) ? 'X' : '!';
                    else if (plan_.state[i] == PLAN_FLOODED && ch != '~')
                        ch = ':';
                    if (x == father.x && y == father.y) ch = '@';
                    row += ch;
                }
                std::fprintf(stderr, "%s\n", row.c_str());
            }
        }
    }
}

// The open line tile the water reaches first; the nearer one of a tie.
int FatherMind::pick_task(Level& level, const std::vector<int>& from_father) const {
    int best = -1;
    for (int i : plan_.line) {
        // A line tile with an item on it is done, and one the father can't reach is no use to him.
        // If nothing else is left the result is -1, which decide takes as having no dam work.
        if (level.item_at(i % level.width, i / level.width) || from_father[i] < 0) continue;
        if (best < 0 || forecast_.mud_at[i] < forecast_.mud_at[best] ||
            (forecast_.mud_at[i] == forecast_.mud_at[best] && from_father[i] < from_father[best]))
            best = i;
    }
    return best;
}

// The rock that makes the shortest trip from the father to the task.
int FatherMind::pick_rock(Level& level, const std::vector<int>& from_father, int task) const {
    int w = level.width;
    std::vector<int> from_task = distances_to(level, task % w, task / w);
    int best = -1;
    int best_cost = 0;
    for (Item* item = level.items; item; item = item->next) {
        if (!level.in_bounds(item->x, item->y) || item->type == ITEM_BOULDER) continue;
        int i = item->y * w + item->x;
        if (!plan_allows_taking(plan_, i) || from_father[i] < 0 || from_task[i] < 0) continue;
        // The trip is father to rock, then rock to task: a rock 3 steps away and 8 from the task
        // costs 11 and loses to one at 6 and 4, which costs 10. Of equal trips the first in the
        // item list is kept.
        int cost = from_father[i] + from_task[i];
        if (best < 0 || cost < best_cost) {
            best = i;
            best_cost = cost;
        }
    }
    return best;
}

// A child on land the water or the fire will take is called back, now and
// then: the child then walks to the father, who keeps to safe ground.
std::string FatherMind::call_children(Level& level) {
    for (int type = CREATURE_PRIMUS; type <= CREATURE_TREO; ++type) {
        Creature* child = level.find_creature(type);
        if (!child || !level.in_bounds(child->x, child->y)) continue;
        int i = forecast_.index(child->x, child->y);
        if (std::min(forecast_.water_at[i], forecast_.burn_at[i]) > CHILD_DANGER_UPDATES) continue;
        // A reference, so that the new turn is stored in the array. A child called on turn 100 is
        // not called again before turn 125, and in between the loop can go on to another child in
        // danger.
        int& last = last_recall_[type - CREATURE_PRIMUS];
        if (turn_number() - last < RECALL_TURNS) continue;
        last = turn_number();
        // The child's number follows from its place after CREATURE_PRIMUS, so Primus gets "r1" and
        // Treo "r3".
        return std::string("r") + static_cast<char>('1' + type - CREATURE_PRIMUS);
    }
    return "";
}

std::string FatherMind::decide(Level& level, Creature& father) {
    if (turn_number() >= quiet_until_turn_ && looks_dammed(level)) {
        // Without this pause 'v' would be typed again at each prompt for as long as the map looks
        // dammed, and the father would do nothing else.
        quiet_until_turn_ = turn_number() + 5;
        return "v";
    }
    // Must come before refresh, whose search reads walkable_.
    note_walkable(level);
    refresh(level, father);
    // Must follow refresh, which may have just moved forecast_turn_ to this turn; the age is then
    // 0. The danger checks below all subtract it.
    forecast_age_ = updates_between(forecast_turn_, turn_number());
    char flight = escape(level, father);
    if (flight != '.') return std::string(1, flight);
    int w = level.width;
    int here = father.y * w + father.x;
    std::vector<int> from_father = distances_to(level, father.x, father.y);
    int task = pick_task(level, from_father);
    // No line tile is left that he can fill, so his own safety comes first, then a call to a child
    // in danger, then rest.
    if (task < 0) {
        char key = keep_safe(level, father);
        if (key != '.') return std::string(1, key);
        std::string call = call_children(level);
        return call.empty() ? "." : call;
    }
    // Loaded, he heads for the task and drops there; empty-handed, he heads for a rock and picks
    // it up there. Both targets are chosen afresh each turn, so a new plan can redirect him
    // halfway.
    if (father.items) {
        if (here == task) {
            ++drops_;
            return "d";
        }
        return std::string(1, step_towards(level, father, task));
    }
    int rock = pick_rock(level, from_father, task);
    if (rock < 0) return std::string(1, keep_safe(level, father));
    if (rock == here) return "g";
    return std::string(1, step_towards(level, father, rock));
}

// The whole player: answers the setup, the questions and the turn prompt.
class Player {
public:
    explicit Player(const AutoPlaySetup& setup, AutoPlayResult& result)
        : setup_(setup), result_(result), mind_(setup.trace) {}
    std::string next_keys();
    int drops() const { return mind_.drops(); }

private:
    std::string setup_answer(const std::string& question);
    std::string turn_keys();
    void survey_start(Level& level);

    // Both refer to the caller's objects, which must outlive the player; the result is filled in
    // while the game runs.
    const AutoPlaySetup& setup_;
    AutoPlayResult& result_;
    FatherMind mind_;
    bool surveyed_ = false;
    // Set once victory is accepted. After that only "-- MORE --" is still answered, and anything
    // else ends the game.
    bool finished_ = false;
};

std::string line_of(const TextPanel& panel, int row) {
    // next_keys asks for the row above the cursor, which is -1 when the cursor is on the top row.
    // The empty string then matches no prompt.
    if (row < 0 || row >= panel.height()) return "";
    return panel.line(row);
}

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Returns an empty string when the line holds no known question, which tells next_keys to look
// further up. Numbers end in a newline, while y and n are single keys.
std::string Player::setup_answer(const std::string& question) {
    if (has(question, "Prebuilt World?")) return setup_.map_path.empty() ? "n" : "y";
    if (has(question, "Which file?")) return "0\n";
    if (has(question, "What size?")) return std::to_string(setup_.size) + "\n";
    if (has(question, "How many rivers?")) return std::to_string(setup_.rivers) + "\n";
    if (has(question, "How many fires?")) return std::to_string(setup_.fires) + "\n";
    return "";
}

void Player::survey_start(Level& level) {
    surveyed_ = true;
    result_.dammed_at_start = looks_dammed(level);
    result_.start_score = level.score();
    Forecast alone = forecast_level(level, FORECAST_UPDATES);
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            int t = level.terrain_at(x, y);
            if (t == TERRAIN_WATER || !terrain_can_be_open(t)) continue;
            ++result_.land;
            // A tile counts from the moment mud_at forecasts, so water_at plays no part in this
            // total.
            if (alone.mud_at[alone.index(x, y)] != NEVER) ++result_.flooded_alone;
        }
    }
}

std::string Player::turn_keys() {
    Level* level = g_current_level;
    if (!g_father || !level || g_father->level != level) {
        // A missing level, or a father who is on another one, also ends the game but is not
        // recorded as his death.
        result_.father_died = g_father == nullptr;
        if (setup_.trace)
            for (int r = 0; r < g_msg_panel.height(); ++r) std::fprintf(stderr, "| %s\n", g_msg_panel.line(r));
        return "";
    }
    if (!surveyed_) survey_start(*level);
    if (turn_number() >= setup_.max_turns) return "";
    return mind_.decide(*level, *g_father);
}

std::string Player::next_keys() {
    // Wrapping the choice in a lambda brings every return in it to the one place below that
    // records the keys, so the record holds them all in the order typed.
    std::string keys = [&]() -> std::string {
        const TextPanel& panel = *msg_panel();
        int row = panel.cursor_row();
        std::string last = panel.cursor_col() == 0 ? line_of(panel, row - 1) : "";
        // Comes before the finished_ check because the text after a victory may still need paging.
        if (has(last, "-- MORE --")) return " ";
        if (finished_) return "";
        if (&panel == &g_dialog_panel) {
            // Searches upward from the cursor, so the latest question is answered and older ones
            // still on the panel are passed over.
            for (int r = row; r >= 0; --r) {
                std::string answer = setup_answer(line_of(panel, r));
                if (!answer.empty()) return answer;
            }
            return "";
        }
        if (has(last, "Declare victory?")) {
            // The score and the lost children are read before the 'y' goes out. A child counts as
            // lost only if the level once had it and can't find it now.
            result_.won = true;
            result_.score = g_current_level ? g_current_level->score() : 0;
            for (int type = CREATURE_PRIMUS; type <= CREATURE_TREO; ++type)
                if (g_current_level && g_current_level->had_creature[type] && !g_current_level->find_creature(type))
                    ++result_.children_lost;
            finished_ = true;
            return "y";
        }
        if (has(last, "Wait for water?") || has(last, "Give up?")) return "n";
        return turn_keys();
    }();
    result_.keys += keys;
    return keys;
}

}  // namespace

AutoPlayResult auto_play(const AutoPlaySetup& setup) {
    AutoPlayResult result;
    ScratchHome home;
    // home is declared before the player, the backend and the loop state, so it is destroyed after
    // them and its directory lasts as long as they do. If it can't be set up, the result keeps its
    // default values.
    if (!home.enter(setup)) return result;
    Player player(setup, result);
    AutoBackend backend([&player] { return player.next_keys(); });
    TerminalBackend* previous = scr_backend();
    scr_set_backend(&backend);
    scr_init();
    LoopState state;
    game_start_up(state, setup.seed);
    while (!state.quit_requested) loop_iteration(state);
    result.turns = turn_number();
    result.rocks_placed = player.drops();
    game_shut_down();
    g_father = nullptr;
    msg_set_panel(&g_msg_panel);
    // A quit signal left set would stop AutoBackend from asking for keys in the next game.
    scr_clear_quit_signal();
    // backend is a local variable, so the screen must stop using it before this function returns.
    scr_set_backend(previous);
    return result;
}
