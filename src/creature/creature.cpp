/*
 * Holds the fixed tables of creature types and behaviour states, and the basic operations on one
 * creature that the action code builds on. Table lookups go through creature_def, which sends an
 * unknown type to row 0. creature_can_enter judges a tile while creature_set_pos stores one
 * unchecked, so a caller that needs the judgement must ask first. creature_upkeep opens a
 * creature's part in a phase and may free it.
 */
#include "creature/creature.h"

#include "base/linked_list.h"
#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature_actions.h"
#include "text/grammar.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

constexpr Attack MELEE = {"claw", "thwack", {0, 0, 1}};
constexpr Attack RANGED = {"none", "pierce", {0, 0, 0}};

// Healing never lifts the player above this, whatever his type's maximum.
constexpr int PLAYER_HEAL_CAP = 10;

// Without the null test, a null creature would count as the player while g_father is null.
bool is_player(const Creature* c) {
    return c != nullptr && c == g_father;
}

}  // namespace

// Rows follow the order of the creature enum, because the type number is the index.
const CreatureTypeDef CREATURE_TABLE[CREATURE_COUNT] = {
    {"program error", MELEE, RANGED, '!', 11, 50, 0, 0, '*', 8, 1, AI_NONE, 100, 1, 0, 0},
    {"You", MELEE, RANGED, '@', 11, 50, 0, 0, '*', 8, 35, AI_PLAYER, 100, 1, CF_ALLY, 0},
    {"Primus", MELEE, RANGED, '1', 11, 50, 0, 0, '*', 8, 20, AI_CHILD, 100, 1, CF_ALLY, CF2_CHILD},
    {"Deuce", MELEE, RANGED, '2', 19, 50, 0, 0, '*', 8, 20, AI_CHILD, 100, 1, CF_ALLY, CF2_CHILD},
    {"Treo", MELEE, RANGED, '3', 16, 50, 0, 0, '*', 8, 20, AI_CHILD, 100, 1, CF_ALLY, CF2_CHILD},
};

const BehaviourStateDef BEHAVIOUR_STATE_TABLE[STATE_COUNT] = {
    {"Idle", 8, ACTIVITY_IDLE},
    {"Playing Tag", 6, ACTIVITY_TAG_RUNNER},
    {"Rock Piling", 5, ACTIVITY_ROCK_PILING},
    {"Sulking", 12, ACTIVITY_SULKING},
    {"Returning", 7, ACTIVITY_RETURNING},
};

// Indexed by activity. Both tag roles map to the one tag state, so going back through
// BEHAVIOUR_STATE_TABLE turns ACTIVITY_TAG_IT into ACTIVITY_TAG_RUNNER.
const BehaviourState ACTIVITY_STATE[ACTIVITY_COUNT] = {
    STATE_IDLE, STATE_SULKING, STATE_PLAYING_TAG, STATE_PLAYING_TAG, STATE_ROCK_PILING, STATE_RETURNING,
};

Creature* g_father = nullptr;

Creature::~Creature() {
    if (g_father == this) g_father = nullptr;
    delete items;
    items = nullptr;
    // Deleting a creature takes the rest of its next chain with it, which is why
    // creature_destroy_single cuts the link first.
    free_rest_of_list(*this);
}

Creature* creature_new(int type) {
    Creature* c = new Creature;
    c->type = type >= 0 && type < CREATURE_COUNT ? type : CREATURE_PROGRAM_ERROR;
    c->hp = creature_def(c->type).max_hp;
    return c;
}

void creature_destroy_single(Creature* creature) {
    if (!creature) return;
    creature->next = nullptr;
    delete creature;
}

const char* creature_type_name(const Creature* c) {
    return creature_def(c->type).name;
}

TextBuffer creature_name(const Creature* c) {
    if (is_player(c)) return TextBuffer::literal("you");
    return TextBuffer::literal(creature_def(c->type).name);
}

int creature_person(const Creature* c) {
    return is_player(c) ? PERSON_YOU : PERSON_IT;
}

void creature_look(const Creature* c, char* symbol, int* colour) {
    const CreatureTypeDef& def = creature_def(c->type);
    *symbol = def.symbol;
    *colour = def.colour;
}

BehaviourState creature_state(const Creature* c) {
    if (c->activity < 0 || c->activity >= ACTIVITY_COUNT) return STATE_IDLE;
    return ACTIVITY_STATE[c->activity];
}

int creature_ai_kind(const Creature* c) {
    return creature_def(c->type).ai_kind;
}

int creature_missile_range(const Creature* c) {
    return creature_def(c->type).missile_range;
}

void creature_describe(const Creature* c) {
    TextBuffer name = creature_name(c);
    msg_print_buffer(text_printf("Name: %s\n", name.text()));
    msg_print_buffer(text_get2("mob", creature_type_name(c)));
}

// The answer depends on who is asked: the player befriends allied types, a non-ally befriends
// everyone but the player, and an allied creature other than the player befriends everyone.
bool creature_is_friend(const Creature* c, const Creature* other) {
    if (other == c) return true;
    if (is_player(c)) return (creature_def(other->type).flags & CF_ALLY) != 0;
    if (!(creature_def(c->type).flags & CF_ALLY)) return !is_player(other);
    return true;
}

bool creature_can_enter(Creature* c, int x, int y, bool want_empty) {
    Level* level = c->level;
    if (!level) return true;
    if (!level->in_bounds(x, y)) return false;
    const CreatureTypeDef& def = creature_def(c->type);
    if (def.flags2 & CF2_CHILD) {
        int target_danger = level->danger_distance(x, y);
        if (c->mood.danger_margin > target_danger) {
            // Near danger a child only steps away from it.
            int own_danger = level->in_bounds(c->x, c->y) ? level->danger_distance(c->x, c->y) : target_danger;
            // Equal distance is refused too: with a margin of 10 and a target distance of 6, a
            // child now at 4 may enter, but one at 6 or 8 may not.
            if (own_danger >= target_danger) return false;
        }
    }
    uint32_t flags = terrain_def(level->terrain_at(x, y)).flags;
    if (!(flags & TF_WALKABLE)) {
        bool crosses = (flags & TF_CROSSABLE) && (def.flags & CF_CROSSING);
        bool digs = (flags & TF_DIGGABLE) && (def.flags2 & CF2_DIG);
        if (!crosses && !digs) return false;
    }
    if (want_empty && level->creature_at(x, y)) return false;
    return true;
}

void creature_set_pos(Creature* c, int x, int y) {
    Level* level = c->level;
    // Swallowed creatures share their holder's tile, so they move along with it. The old tile is
    // searched before x and y change, and a swallowed creature moves alone, which ends the
    // recursion.
    if (level && !c->swallowed && level->in_bounds(c->x, c->y)) {
        GrowList<Creature*> here;
        level->creatures_at(c->x, c->y, here);
        for (int i = 0; i < here.size(); ++i) {
            Creature* inside = here.at(i);
            if (inside != c && inside->swallowed) creature_set_pos(inside, x, y);
        }
    }
    c->x = x;
    c->y = y;
    if (level) level->set_tile_flag(x, y, TILE_MAY_HAVE_CREATURE, true);
}

void creature_heal(Creature* c, int n) {
    int before = c->hp;
    int cap = is_player(c) ? PLAYER_HEAL_CAP : creature_def(c->type).max_hp;
    // With a cap of 10, healing 5 takes 8 to 10, while a player at 35 stays at 35.
    c->hp += n;
    // The cap limits what healing gives; it never takes away hit points already there.
    if (c->hp > cap) c->hp = before > cap ? before : cap;
}

bool creature_carries(const Creature* c, int item_type) {
    for (const Item* it = c->items; it; it = it->next)
        if (it->type == item_type) return true;
    return false;
}

Item* creature_random_item(const Creature* c) {
    Item* choice = nullptr;
    int seen = 0;
    for (Item* it = c->items; it; it = it->next) {
        ++seen;
        // Each later item replaces the choice with chance 1 in its position, so three items each
        // end up with 1 in 3; a stack counts as one item.
        if (rand_int(seen) == 0) choice = it;
    }
    return choice;
}

namespace {

void tick_carried_items(Creature* c) {
    Item* it = c->items;
    while (it) {
        // Taken now because removal clears the item's next link and destruction frees it.
        Item* after = it->next;
        if (item_tick(it)) {
            creature_remove_item(c, it, true);
            item_destroy_single(it);
        }
        it = after;
    }
}

}  // namespace

// True means the creature does not act in this phase, or has died and been freed. An ordinary
// creature acts in phases 0 and 2, a fast one in 1 as well, a slow one in 0 only.
bool creature_upkeep(Creature* c) {
    int phase = turn_phase();
    if (phase == 0 || phase == 2) {
        tick_carried_items(c);
        const CreatureTypeDef& def = creature_def(c->type);
        if (def.flags & CF_REGENERATE) creature_heal(c, 1);
        if (c->swallowed) {
            msg_report("%S <be> digested!", c);
            if (creature_take_damage(c, nullptr, 1)) return true;
        }
    }
    int flags = creature_def(c->type).flags;
    switch (phase) {
        case 0:
            return false;
        case 1:
            return !(flags & CF_FAST);
        case 2:
            return (flags & CF_SLOW) != 0;
        default:
            return true;
    }
}
