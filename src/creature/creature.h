#pragma once
#include <cstdint>
#include <cstdio>

#include "base/distribution.h"
#include "base/text_buffer.h"

class Level;
struct Item;

using CreatureType = int32_t;

enum : int32_t { CREATURE_PROGRAM_ERROR, CREATURE_YOU, CREATURE_PRIMUS, CREATURE_DEUCE, CREATURE_TREO, CREATURE_COUNT };

// Which mind drives a creature when it acts; the values are the table's own.
enum AiKind : uint8_t {
    AI_NONE = 0,
    AI_PLAYER = 11,  // driven by the keys, never by a mind
    AI_CHILD = 12,
};

enum : uint8_t {
    CF_ALLY = 0x01,
    CF_RANGED = 0x02,
    CF_SLOW = 0x04,
    CF_FAST = 0x08,
    CF_DRAIN = 0x10,
    CF_NEEDS_SIGHT = 0x20,
    CF_REGENERATE = 0x40,
    CF_CROSSING = 0x80,
};

enum : uint8_t {
    CF2_DIG = 0x01,
    CF2_ENGULF = 0x02,
    CF2_BREED = 0x04,
    CF2_STEAL = 0x08,
    CF2_LEAP = 0x10,
    CF2_CHILD = 0x20,
};

enum ChildActivity : int32_t {
    ACTIVITY_IDLE,
    ACTIVITY_SULKING,
    ACTIVITY_TAG_IT,
    ACTIVITY_TAG_RUNNER,
    ACTIVITY_ROCK_PILING,
    ACTIVITY_RETURNING,
    ACTIVITY_COUNT
};

enum BehaviourState : int32_t {
    STATE_IDLE,
    STATE_PLAYING_TAG,
    STATE_ROCK_PILING,
    STATE_SULKING,
    STATE_RETURNING,
    STATE_COUNT
};

struct BehaviourStateDef {
    const char* name;
    int colour;
    ChildActivity activity;
};
extern const BehaviourStateDef BEHAVIOUR_STATE_TABLE[STATE_COUNT];
extern const BehaviourState ACTIVITY_STATE[ACTIVITY_COUNT];

struct Attack {
    const char* name;
    const char* verb;
    Dice dice;
};

struct CreatureTypeDef {
    const char* name;
    Attack melee;
    Attack ranged;
    char symbol;
    uint8_t colour;
    uint8_t melee_hit_chance;
    uint8_t hit_item;
    uint8_t missile_range;
    char missile_symbol;
    uint8_t missile_colour;
    uint8_t max_hp;
    AiKind ai_kind;
    uint8_t sight_range;
    uint8_t strength;
    uint8_t flags;
    uint8_t flags2;
};

extern const CreatureTypeDef CREATURE_TABLE[CREATURE_COUNT];

inline const CreatureTypeDef& creature_def(int type) {
    return CREATURE_TABLE[type >= 0 && type < CREATURE_COUNT ? type : 0];
}

// Counters and timers of a creature never pass this, in play or from a save, so
// that sums and differences of two of them always fit an int.
constexpr int32_t CREATURE_COUNTER_MAX = 1 << 28;

inline void counter_add(int32_t& counter, int32_t n) {
    counter = counter > CREATURE_COUNTER_MAX - n ? CREATURE_COUNTER_MAX : counter + n;
}

struct MoodTally {
    int32_t times_addressed = 0;
    int32_t times_rebuked = 0;
    int32_t state_tally[STATE_COUNT] = {};
    int32_t danger_margin = 10;
    int32_t tag_shun = 0;
};

// A being on a level. The level's list owns the `next` chain; a creature owns what it carries.
struct Creature {
    CreatureType type = CREATURE_PROGRAM_ERROR;
    int32_t x = -1;
    int32_t y = -1;
    Creature* next = nullptr;
    Item* items = nullptr;
    int32_t goal_x = -1;
    int32_t goal_y = -1;
    int32_t flee_turns = 0;
    int32_t idle_turns = 0;
    int32_t activity_turns = 0;
    bool swallowed = false;
    int32_t activity = ACTIVITY_ROCK_PILING;
    MoodTally mood;
    int32_t wander_dir = 0;
    int32_t home_x = -1;
    int32_t home_y = -1;
    int32_t hp = 0;
    Level* level = nullptr;

    ~Creature();
    bool save(std::FILE* stream) const;
};

// The player's creature; cleared whenever that creature is destroyed.
extern Creature* g_father;

Creature* creature_new(int type);
// Unlinks nothing: destroys one creature that is already out of every list.
void creature_destroy_single(Creature* creature);
const char* creature_type_name(const Creature* c);
TextBuffer creature_name(const Creature* c);
int creature_person(const Creature* c);
void creature_look(const Creature* c, char* symbol, int* colour);
BehaviourState creature_state(const Creature* c);
int creature_ai_kind(const Creature* c);
int creature_missile_range(const Creature* c);
void creature_describe(const Creature* c);
bool creature_is_friend(const Creature* c, const Creature* other);
bool creature_can_enter(Creature* c, int x, int y, bool want_empty);
void creature_set_pos(Creature* c, int x, int y);
void creature_heal(Creature* c, int n);
bool creature_carries(const Creature* c, int item_type);
Item* creature_random_item(const Creature* c);
bool creature_upkeep(Creature* c);
