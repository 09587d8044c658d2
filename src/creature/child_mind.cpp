/*
 * Decides what a child creature does with its turn: play tag, pile rocks, sulk, go back to its
 * father or wander. creature_ai_turn tries fleeing first, then hands a child to child_turn, which
 * updates the danger margin, runs the activity timer and calls the handler for the current
 * activity. The handlers pick a target from the level's lists or the father and move by a path
 * step, a flight step or a random step. Mood tallies steer which activity comes next. The draws
 * come from the one game-wide generator, so adding, dropping or reordering one changes how seeded
 * games replay.
 */
#include "creature/child_mind.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "base/random.h"
#include "creature/creature_actions.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

namespace {

constexpr int IDLE_TURNS_CAP = 1000;
constexpr int ROCK_MIN_FATHER_DISTANCE = 5;
constexpr int NEAR_FATHER_DISTANCE = 5;
constexpr int RUNNER_SAFE_DISTANCE = 4;
constexpr int RETURNED_DISTANCE = 2;

int sign(int v) {
    return (v > 0) - (v < 0);
}

// Counts diagonal steps as one and ignores walls: from (0,0) to (3,1) is 3.
int king_distance(int x1, int y1, int x2, int y2) {
    int dx = std::abs(x1 - x2);
    int dy = std::abs(y1 - y2);
    return dx > dy ? dx : dy;
}

int king_distance(const Creature* a, const Creature* b) {
    return king_distance(a->x, a->y, b->x, b->y);
}

bool is_child(const Creature* c) {
    return (creature_def(c->type).flags2 & CF2_CHILD) != 0;
}

// The father as far as this creature's level is concerned: one on another level is
// not anywhere this creature could walk to.
Creature* father_of(const Creature* c) {
    if (!g_father || !c->level || g_father->level != c->level) return nullptr;
    return g_father;
}

// A negative goal_x alone means no goal; goal_y may then hold an old value.
bool has_goal(const Creature* c) {
    return c->goal_x >= 0;
}

// Keeps the goal on the square where the father was last seen and returns whether there is one.
// Out of sight, the goal lasts until the creature stands on it or a one-in-ten draw forgets it. A
// swallowed father clears it at once.
bool track_father(Creature* c) {
    Creature* father = father_of(c);
    if (father && father->swallowed) {
        c->goal_x = -1;
        return false;
    }
    Level* level = c->level;
    bool sees = father && level->is_visible(c->x, c->y) && level->is_visible(father->x, father->y) &&
                king_distance(c, father) <= creature_def(c->type).sight_range;
    if (sees) {
        c->goal_x = father->x;
        c->goal_y = father->y;
    } else if ((c->x == c->goal_x && c->y == c->goal_y) || rand_int(10) == 0) {
        c->goal_x = -1;
    }
    return has_goal(c);
}

// One of the acceptable directions, each equally likely (reservoir over the scan order).
int pick_direction(Creature* c, const int* dirs, int count) {
    int choice = -1;
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        Dir d = dir8(dirs[i]);
        if (!creature_can_enter(c, c->x + d.dx, c->y + d.dy, true)) continue;
        ++seen;
        // With three enterable directions the first is taken, the second replaces it with chance
        // 1/2 and the third with 1/3, so each ends up with 1/3. If none can be entered, choice
        // stays -1.
        if (rand_int(seen) == 0) choice = dirs[i];
    }
    return choice;
}

// The sulk ends with chance one in this number each time it is tested: 20 when never rebuked, 80
// after three rebukes. The 64-bit sum lets a huge count stop at INT_MAX instead of overflowing.
int sulk_end_odds(const Creature* c) {
    int64_t rebuked = c->mood.times_rebuked < 0 ? 0 : c->mood.times_rebuked;
    int64_t odds = (rebuked + 1) * 20;
    return odds > INT_MAX ? INT_MAX : static_cast<int>(odds);
}

bool tag_chaser_turn(Creature* c) {
    if (rand_int(15) == 0) c->mood.tag_shun = 0;
    Creature* partner = find_tag_partner(c, c->mood.tag_shun);
    if (!partner) {
        // Ends the countdown, so run_timers can look for another activity next turn instead of
        // waiting for a game without a partner.
        c->activity_turns = 0;
        return child_random_step(c, false);
    }
    if (rand_int(25) == 0) c->mood.tag_shun = partner->type;
    if (c->items) return creature_drop(c);
    if (king_distance(c, partner) == 1) {
        msg_report("%S <yell>: \"Tag!  You're it!\"", c);
        partner->activity = ACTIVITY_TAG_IT;
        // The new chaser shuns the type that tagged it, so it goes for another child if there is
        // one. It also inherits the remaining turns, which keeps both timers level.
        partner->mood.tag_shun = c->type;
        partner->activity_turns = c->activity_turns;
        c->activity = ACTIVITY_TAG_RUNNER;
        return child_flee_from(c, partner->x, partner->y);
    }
    if (creature_path_step(c, partner->x, partner->y)) return true;
    return child_random_step(c, false);
}

Creature* find_chaser(const Level* level) {
    for (Creature* o = level->creatures; o; o = o->next)
        if (o->activity == ACTIVITY_TAG_IT) return o;
    return nullptr;
}

bool tag_runner_turn(Creature* c) {
    Creature* chaser = find_chaser(c->level);
    if (!chaser) {
        // With nobody chasing, this runner takes the role and plays its first chasing turn at
        // once.
        c->activity = ACTIVITY_TAG_IT;
        msg_report("%S <yell>: \"Ready or not, here I come!\"", c);
        return tag_chaser_turn(c);
    }
    if (c->items) return creature_drop(c);
    // An unreachable chaser (-1) counts as near.
    if (c->level->walk_distance(chaser->x, chaser->y, c->x, c->y) <= RUNNER_SAFE_DISTANCE)
        return child_flee_from(c, chaser->x, chaser->y);
    if (rand_int(30) == 0) msg_report("%S <yell>: \"Nyah, Nyah, you can't catch me!\"", c);
    // Beyond four steps the runner walks towards the chaser, and within four it flees, so the two
    // stay close enough for the game to go on.
    if (creature_path_step(c, chaser->x, chaser->y)) return true;
    return child_random_step(c, false);
}

bool carry_rock_turn(Creature* c) {
    Level* level = c->level;
    // The goal is fixed once per rock, so the pile forms where the father stood then.
    if (!has_goal(c) || !level->same_safe_region(c->x, c->y, c->goal_x, c->goal_y, c->mood.danger_margin)) {
        // Reached when there is no goal yet or the goal has left the child's safe region. Without
        // a father on this level the goal is the child's own square, so the rock is dropped this
        // same turn.
        Creature* father = father_of(c);
        c->goal_x = father ? father->x : c->x;
        c->goal_y = father ? father->y : c->y;
    }
    if (c->x != c->goal_x || c->y != c->goal_y) {
        if (creature_path_step(c, c->goal_x, c->goal_y)) return true;
        // When the way is blocked, the rock is dropped here if the father is near; otherwise the
        // child keeps it and the step fails.
        if (!near_father(c, c->x, c->y)) return false;
    }
    return creature_drop(c);
}

bool rock_piling_turn(Creature* c) {
    if (c->items) return carry_rock_turn(c);
    Item* rock = find_rock(c);
    if (!rock) {
        msg_report("%S <yell>: \"All done!\"", c);
        c->activity = ACTIVITY_TAG_RUNNER;
        return false;
    }
    if (rock->x == c->x && rock->y == c->y) {
        // Clearing the goal makes carry_rock_turn fix a new one for this rock.
        c->goal_x = -1;
        return creature_pick_up(c);
    }
    if (creature_path_step(c, rock->x, rock->y)) return true;
    return child_random_step(c, false);
}

bool returning_turn(Creature* c) {
    Creature* father = father_of(c);
    // Unreachable (-1) counts as back: there is nowhere to go.
    if (!father || c->level->walk_distance(father->x, father->y, c->x, c->y) <= RETURNED_DISTANCE) {
        c->activity = ACTIVITY_IDLE;
        return false;
    }
    if (creature_path_step(c, father->x, father->y)) return true;
    if (rand_int(5) == 0) msg_report("%S cannot find a safe way back.", c);
    return child_random_step(c, false);
}

void run_timers(Creature* c) {
    if (c->activity_turns > 0) {
        --c->activity_turns;
        if (c->activity_turns == 0 && (c->activity == ACTIVITY_TAG_IT || c->activity == ACTIVITY_TAG_RUNNER)) {
            // Idle is set first because child_choose_activity may keep a current activity that is
            // not idle, which would let the finished game carry on.
            c->activity = ACTIVITY_IDLE;
            c->activity = child_choose_activity(c);
        }
        return;
    }
    // With no countdown running, 99 turns in 100 reconsider the activity; the remaining one starts
    // a game of tag lasting 20 to 69 turns.
    if (rand_int(100) != 0) {
        c->activity = child_choose_activity(c);
        return;
    }
    msg_report("%S <grow> bored.", c);
    c->idle_turns = 0;
    c->activity = ACTIVITY_TAG_RUNNER;
    c->activity_turns = 20 + rand_int(50);
}

}  // namespace

bool creature_ai_turn(Creature* c) {
    // A negative home_x means no home is recorded yet, so the square of the first turn becomes
    // home.
    if (c->home_x < 0) {
        c->home_x = c->x;
        c->home_y = c->y;
    }
    if (c->flee_turns > 0) {
        --c->flee_turns;
        // Flight is from the father's last seen square. If there is none, or no step away works,
        // the creature goes on to its ordinary turn, though the flee turn is spent.
        if (c != g_father && track_father(c) && child_flee_from(c, c->goal_x, c->goal_y)) return true;
    }
    if (c->idle_turns < IDLE_TURNS_CAP) ++c->idle_turns;
    switch (creature_ai_kind(c)) {
        case AI_PLAYER:
            return false;
        case AI_CHILD:
            return child_turn(c);
        case AI_NONE:
        default:
            return true;
    }
}

bool child_turn(Creature* c) {
    if (!c->level) return false;
    for (;;) {
        if (c->activity == ACTIVITY_IDLE) c->activity = child_choose_activity(c);
        Creature* father = father_of(c);
        if (father && c->level->is_visible(father->x, father->y)) {
            int danger = c->level->danger_distance(father->x, father->y);
            // The margin only shrinks here: at 5, seeing the father 3 from danger lowers it to 3.
            // From then on the child accepts squares as close to danger as that.
            if (danger < c->mood.danger_margin) c->mood.danger_margin = danger;
        }
        // This may change the activity, so it has to run before the switch. A sulk that ends goes
        // round the loop and runs the timers a second time in the same turn.
        run_timers(c);
        switch (c->activity) {
            case ACTIVITY_SULKING:
                if (rand_int(sulk_end_odds(c)) == 0) {
                    c->activity = ACTIVITY_IDLE;
                    continue;  // the sulk is over: choose afresh in this same turn
                }
                return child_random_step(c, false);
            case ACTIVITY_TAG_IT:
                return tag_chaser_turn(c);
            case ACTIVITY_TAG_RUNNER:
                return tag_runner_turn(c);
            case ACTIVITY_ROCK_PILING:
                return rock_piling_turn(c);
            case ACTIVITY_RETURNING:
                return returning_turn(c);
            default:
                return child_random_step(c, false);
        }
    }
}

// Without a leader other than itself, a child keeps its activity, or takes its own favourite when
// idle. Otherwise it copies the favourite of whichever of the two draws higher, the leader winning
// ties. With 2 and 10 times addressed, the child beats the leader only by drawing 1 against 0, one
// case in 20.
ChildActivity child_choose_activity(Creature* c) {
    const Creature* leader = most_addressed_child(c->level);
    ChildActivity current = static_cast<ChildActivity>(c->activity);
    if (!leader || leader == c) {
        if (current != ACTIVITY_IDLE) return current;
        return BEHAVIOUR_STATE_TABLE[mood_favourite_state(c->mood)].activity;
    }
    int own_draw = rand_int(c->mood.times_addressed);
    int leader_draw = rand_int(leader->mood.times_addressed);
    const Creature* model = own_draw > leader_draw ? c : leader;
    BehaviourState fav = mood_favourite_state(model->mood);
    BehaviourState cur = creature_state(c);
    int excess = c->mood.state_tally[cur] - c->mood.state_tally[fav];
    if (excess < 0) excess = 0;
    int gap = leader->mood.times_addressed - c->mood.times_addressed;
    if (current != ACTIVITY_IDLE) {
        // The further the current state runs ahead of the favourite, and the less this child is
        // addressed than the leader, the likelier a change. An excess of 4 and a gap of 5 give a
        // spread of 10, so one chance in ten.
        int spread = excess + gap + 1;
        if (spread < 1) spread = 1;
        if (rand_int(100 / spread) != 0) return current;
    }
    return BEHAVIOUR_STATE_TABLE[fav].activity;
}

BehaviourState mood_favourite_state(const MoodTally& mood) {
    // Tag wins a tie with Idle; every later state must be strictly ahead.
    int best = mood.state_tally[STATE_PLAYING_TAG] >= mood.state_tally[STATE_IDLE] ? STATE_PLAYING_TAG : STATE_IDLE;
    // With 3 each for idle, tag and rock piling the answer is tag; rock piling needs 4.
    for (int s = STATE_ROCK_PILING; s < STATE_COUNT; ++s)
        if (mood.state_tally[s] > mood.state_tally[best]) best = s;
    return static_cast<BehaviourState>(best);
}

Creature* most_addressed_child(const Level* level) {
    if (!level) return nullptr;
    Creature* best = nullptr;
    for (Creature* o = level->creatures; o; o = o->next) {
        if (!is_child(o)) continue;
        // The strict comparison leaves a tie with the child earlier in the level's list.
        if (!best || o->mood.times_addressed > best->mood.times_addressed) best = o;
    }
    return best;
}

Creature* find_tag_partner(Creature* c, int shun) {
    Level* level = c->level;
    if (!level) return nullptr;
    Creature* best = nullptr;
    for (Creature* o = level->creatures; o; o = o->next) {
        if (o == c || !is_child(o)) continue;
        if (!level->same_safe_region(c->x, c->y, o->x, o->y, c->mood.danger_margin)) continue;
        // A child of the shunned type is taken only while nothing else is found, and any other
        // type then replaces it at whatever distance. Among the rest the nearest wins, and the
        // later in the list on a tie.
        if (!best || (o->type != shun && (best->type == shun || king_distance(c, o) <= king_distance(c, best))))
            best = o;
    }
    return best;
}

Item* find_rock(Creature* c) {
    Level* level = c->level;
    if (!level) return nullptr;
    Creature* father = father_of(c);
    int strength = creature_def(c->type).strength;
    int margin = c->mood.danger_margin;
    Item* best = nullptr;
    int best_distance = 0;
    // Cheap tests first; the answer does not depend on their order.
    for (Item* it = level->items; it; it = it->next) {
        // The item's kind is not tested: whatever is not placed and weighs no more than the
        // child's strength will do.
        if (it->placed || item_def(it->type).weight > strength) continue;
        if (!level->is_known(it->x, it->y)) continue;
        if (level->danger_distance(it->x, it->y) < margin) continue;
        int distance = king_distance(c->x, c->y, it->x, it->y);
        if (best && distance >= best_distance) continue;
        if (!level->same_safe_region(c->x, c->y, it->x, it->y, margin)) continue;
        // Leaves out items fewer than five steps from the father, so a pile beside him is not
        // picked apart again. A distance of -1, unreachable for him, is left out too.
        if (father && level->walk_distance(father->x, father->y, it->x, it->y) < ROCK_MIN_FATHER_DISTANCE) continue;
        best = it;
        best_distance = distance;
    }
    return best;
}

bool creature_path_step(Creature* c, int x, int y) {
    if (c->x == x && c->y == y) return false;
    Level* level = c->level;
    if (!level) return false;
    // Starting from the creature's own distance means that only a strictly nearer square allows a
    // move. From 5, neighbours at 5, 4 and 4 give a tie that does not count, then a new best that
    // resets ties to 1, then an even draw between the two 4s. From an unreachable square (-1)
    // nothing improves and the result is false.
    int best = level->walk_distance(x, y, c->x, c->y);
    int choice_dx = 0;
    int choice_dy = 0;
    int ties = 0;
    bool improved = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            if (!creature_can_enter(c, c->x + dx, c->y + dy, true)) continue;
            int g = level->walk_distance(x, y, c->x + dx, c->y + dy);
            if (g >= 0 && g < best) {
                best = g;
                choice_dx = dx;
                choice_dy = dy;
                ties = 1;
                improved = true;
            } else if (g == best) {
                ++ties;
                if (rand_int(ties) == 0) {
                    choice_dx = dx;
                    choice_dy = dy;
                }
            }
        }
    }
    if (!improved) return false;
    return creature_move(c, choice_dx, choice_dy);
}

bool child_flee_from(Creature* c, int x, int y) {
    // The signs are turned round, so a threat to the right gives a leftward direction. If both
    // stand on the same square, dir_from_offset picks at random.
    int away = dir_from_offset(-sign(x - c->x), -sign(y - c->y));
    const int near[3] = {away - 1, away, away + 1};
    int dir = pick_direction(c, near, 3);
    if (dir < 0) {
        const int wide[2] = {away - 2, away + 2};
        dir = pick_direction(c, wide, 2);
    }
    if (dir < 0) return false;
    Dir d = dir8(dir);
    return creature_step(c, d.dx, d.dy);
}

bool child_random_step(Creature* c, bool orthogonal_only) {
    static const int ALL[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static const int ORTHOGONAL[4] = {0, 2, 4, 6};
    int dir = orthogonal_only ? pick_direction(c, ORTHOGONAL, 4) : pick_direction(c, ALL, 8);
    if (dir < 0) return false;
    Dir d = dir8(dir);
    return creature_move(c, d.dx, d.dy);
}

bool near_father(Creature* c, int x, int y) {
    Creature* father = father_of(c);
    // An unreachable father (-1) counts as near, so a child cut off from him can still put its
    // rock down.
    return father && c->level->walk_distance(father->x, father->y, x, y) < NEAR_FATHER_DISTANCE;
}

// Only the signs matter, so (7,-2) is looked up as (1,-1). A zero offset has no direction and
// takes a random one from three bits of a draw, 0 to 7.
int dir_from_offset(int dx, int dy) {
    dx = sign(dx);
    dy = sign(dy);
    if (dx == 0 && dy == 0) return static_cast<int>((rand_next() >> 1) & 7u);
    for (int i = 0; i < 8; ++i)
        if (DIR8[i].dx == dx && DIR8[i].dy == dy) return i;
    return 0;
}
