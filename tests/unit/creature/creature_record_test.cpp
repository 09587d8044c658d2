/*
 * Checks single creatures, mostly on small levels built from text rows: how they start, what their
 * type and activity give, where they may step, and how healing, carrying, digestion and describing
 * work. Tests that need a map call build(), which also points g_father at the father found on it,
 * and then look creatures up by type. Creatures made with creature_new stand on no level, so a
 * test that makes one deletes it itself. Message checks rely on messages() emptying the panel, so
 * a comparison covers just the text printed since the previous call.
 */
#include <cstdio>
#include <string>

#include "creature_world.h"
#include "text/grammar.h"
#include "text/text_db.h"

namespace {

using CreatureRecord = CreatureWorld;

TEST_F(CreatureRecord, NewChildWaitsUnplacedAndPilesRocks) {
    Creature* c = creature_new(CREATURE_DEUCE);
    EXPECT_EQ(c->type, CREATURE_DEUCE);
    // A coordinate of -1 means unset: the new creature is on no level and has neither a goal nor a
    // home.
    EXPECT_EQ(c->x, -1);
    EXPECT_EQ(c->y, -1);
    EXPECT_EQ(c->goal_x, -1);
    EXPECT_EQ(c->home_x, -1);
    EXPECT_EQ(c->home_y, -1);
    EXPECT_EQ(c->activity, ACTIVITY_ROCK_PILING);
    EXPECT_EQ(c->mood.danger_margin, 10);
    EXPECT_EQ(c->mood.tag_shun, 0);
    EXPECT_EQ(c->mood.times_addressed, 0);
    EXPECT_EQ(c->hp, 20);
    EXPECT_FALSE(c->swallowed);
    EXPECT_EQ(c->items, nullptr);
    EXPECT_EQ(c->level, nullptr);
    EXPECT_EQ(creature_state(c), STATE_ROCK_PILING);
    delete c;

    Creature* father = creature_new(CREATURE_YOU);
    EXPECT_EQ(father->hp, 35);
    delete father;
}

TEST_F(CreatureRecord, HomeIsSetByTheFirstMindTurnNotByPlacing) {
    build({"@ 1 "});
    Creature* primus = find(CREATURE_PRIMUS);
    EXPECT_EQ(primus->home_x, -1);
    // Home is still -1 after placing. The first mind turn records the square where the child
    // stood, column 2 of row 0 on this map.
    think(primus);
    EXPECT_EQ(primus->home_x, 2);
    EXPECT_EQ(primus->home_y, 0);
}

TEST_F(CreatureRecord, TypeTableRows) {
    struct Row {
        int type;
        const char* name;
        char symbol;
        int colour;
        int max_hp;
        int ai_kind;
        int flags;
        int flags2;
    };
    // The three children share every value here except name, symbol and colour, so a change to one
    // child's hit points, mind or flags has to be made in all three rows.
    const Row rows[] = {
        {CREATURE_PROGRAM_ERROR, "program error", '!', 11, 1, 0, 0, 0},
        {CREATURE_YOU, "You", '@', 11, 35, 11, CF_ALLY, 0},
        {CREATURE_PRIMUS, "Primus", '1', 11, 20, 12, CF_ALLY, CF2_CHILD},
        {CREATURE_DEUCE, "Deuce", '2', 19, 20, 12, CF_ALLY, CF2_CHILD},
        {CREATURE_TREO, "Treo", '3', 16, 20, 12, CF_ALLY, CF2_CHILD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CreatureTypeDef& def = CREATURE_TABLE[r.type];
        EXPECT_STREQ(def.name, r.name);
        EXPECT_EQ(def.symbol, r.symbol);
        EXPECT_EQ(def.colour, r.colour);
        EXPECT_EQ(def.max_hp, r.max_hp);
        EXPECT_EQ(def.ai_kind, r.ai_kind);
        EXPECT_EQ(def.flags, r.flags);
        EXPECT_EQ(def.flags2, r.flags2);
        // From here on the values are the same for all five types, so they are written once
        // instead of as columns of Row.
        EXPECT_EQ(def.melee_hit_chance, 50);
        EXPECT_EQ(def.strength, 1);
        EXPECT_STREQ(def.melee.verb, "thwack");
        EXPECT_EQ(def.melee.dice.bonus, 1);
    }
}

TEST_F(CreatureRecord, ActivitiesShowTheirStates) {
    // Indexed by activity, so the order must follow the activity constants. Both tag activities
    // map to STATE_PLAYING_TAG, which makes the mapping many to one.
    const BehaviourState expected[ACTIVITY_COUNT] = {STATE_IDLE,        STATE_SULKING,     STATE_PLAYING_TAG,
                                                     STATE_PLAYING_TAG, STATE_ROCK_PILING, STATE_RETURNING};
    Creature* c = creature_new(CREATURE_TREO);
    for (int a = 0; a < ACTIVITY_COUNT; ++a) {
        c->activity = a;
        EXPECT_EQ(creature_state(c), expected[a]) << a;
    }
    c->activity = 77;  // a corrupt value never indexes past the table
    EXPECT_EQ(creature_state(c), STATE_IDLE);
    delete c;
    EXPECT_STREQ(BEHAVIOUR_STATE_TABLE[STATE_PLAYING_TAG].name, "Playing Tag");
    // The table also leads back from a state to one activity. Playing Tag has two activities
    // behind it, and the runner is the one it names, not the chaser.
    EXPECT_EQ(BEHAVIOUR_STATE_TABLE[STATE_PLAYING_TAG].activity, ACTIVITY_TAG_RUNNER);
}

TEST_F(CreatureRecord, TheFatherIsYouInLowerCase) {
    build({"@1"});
    // creature_name gives the father the lower-case form for use in sentences, while
    // creature_type_name returns the table's "You" unchanged.
    EXPECT_STREQ(creature_name(g_father).text(), "you");
    EXPECT_EQ(creature_person(g_father), PERSON_YOU);
    EXPECT_STREQ(creature_name(find(CREATURE_PRIMUS)).text(), "Primus");
    EXPECT_EQ(creature_person(find(CREATURE_PRIMUS)), PERSON_IT);
    EXPECT_STREQ(creature_type_name(g_father), "You");
}

TEST_F(CreatureRecord, FriendshipIsNotSymmetric) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    Creature* stranger = creature_new(CREATURE_PROGRAM_ERROR);  // the one type without CF_ALLY
    struct Case {
        Creature* who;
        Creature* other;
        bool friendly;
    };
    // The father and the stranger are not friends in either direction, yet Primus and the stranger
    // are, although the stranger lacks CF_ALLY. A creature is also its own friend, whether or not
    // it has the flag.
    const Case cases[] = {
        {g_father, primus, true}, {primus, g_father, true}, {g_father, stranger, false}, {stranger, g_father, false},
        {stranger, primus, true}, {primus, stranger, true}, {stranger, stranger, true},  {g_father, g_father, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(creature_is_friend(k.who, k.other), k.friendly)
            << creature_type_name(k.who) << " -> " << creature_type_name(k.other);
    delete stranger;
}

TEST_F(CreatureRecord, DestroyingTheFatherClearsThePointerAndFreesALongChain) {
    // Long enough that a recursive destructor would overflow the stack.
    Creature* head = nullptr;
    for (int i = 0; i < 200000; ++i) {
        Creature* c = creature_new(CREATURE_PRIMUS);
        c->items = item_new(ITEM_SMALL_ROCK);
        // Each new creature goes in front, so head ends as the one made last and deleting it has
        // to walk 200000 links.
        c->next = head;
        head = c;
        // This one lies deep in the chain and has the type of a child, so the pointer must be
        // cleared by comparing addresses; checking the head or the type would miss it.
        if (i == 1000) g_father = c;
    }
    ASSERT_NE(g_father, nullptr);
    delete head;
    EXPECT_EQ(g_father, nullptr);
}

// Water on the left: grass at x has danger distance x.
TEST_F(CreatureRecord, DangerMarginKeepsAChildFromSteppingTowardsWater) {
    build({"~.....1.@"});
    Creature* primus = find(CREATURE_PRIMUS);
    // The steps below are judged by this distance. With the starting margin of 10, every square
    // used here lies inside the margin, so a step is allowed only if it increases the distance.
    ASSERT_EQ(level_->danger_distance(3, 0), 3);
    creature_set_pos(primus, 3, 0);
    EXPECT_FALSE(creature_can_enter(primus, 2, 0, true));  // nearer the water
    EXPECT_TRUE(creature_can_enter(primus, 4, 0, true));   // away from it
    creature_set_pos(primus, 2, 0);
    // The last argument is false so that Primus, who stands on this square himself, does not count
    // as an obstacle. The refusal comes from the distance alone: 2 is not greater than 2.
    EXPECT_FALSE(creature_can_enter(primus, 2, 0, false));  // no nearer: refused too
    creature_set_pos(primus, 1, 0);
    EXPECT_TRUE(creature_can_enter(primus, 2, 0, true));  // stepping away from the bank

    // With a margin of 2, a square at distance 2 is far enough even when approaching, while
    // distance 1 is inside the margin and is refused.
    primus->mood.danger_margin = 2;
    creature_set_pos(primus, 3, 0);
    EXPECT_TRUE(creature_can_enter(primus, 2, 0, true));
    EXPECT_FALSE(creature_can_enter(primus, 1, 0, true));

    creature_set_pos(g_father, 3, 0);
    EXPECT_TRUE(creature_can_enter(g_father, 1, 0, true));  // only children keep a margin
}

TEST_F(CreatureRecord, EnteringSquares) {
    build({"@#1", " ^ "});
    Creature* primus = find(CREATURE_PRIMUS);
    EXPECT_FALSE(creature_can_enter(g_father, 1, 0, false));   // wall
    EXPECT_FALSE(creature_can_enter(g_father, 1, 1, false));   // mountain
    EXPECT_FALSE(creature_can_enter(g_father, -1, 0, false));  // off the map
    EXPECT_FALSE(creature_can_enter(g_father, 0, 5, false));
    EXPECT_TRUE(creature_can_enter(g_father, 0, 1, true));
    // The last argument decides whether creatures block the square: the same square is free with
    // false and refused with true.
    EXPECT_TRUE(creature_can_enter(g_father, 2, 0, false));
    EXPECT_FALSE(creature_can_enter(g_father, 2, 0, true));  // Primus stands there
    (void)primus;

    Creature* loose = creature_new(CREATURE_TREO);
    // Without a level there is no map edge, terrain or occupant to test against, so even negative
    // coordinates are accepted.
    EXPECT_TRUE(creature_can_enter(loose, -5, -5, true));  // on no level
    delete loose;
}

TEST_F(CreatureRecord, SettingThePositionCarriesSwallowedCreaturesAlong) {
    build({"@  ", "1  "});
    Creature* primus = find(CREATURE_PRIMUS);
    // Primus is put on the father's square before being marked as swallowed, so the two share a
    // position when the father moves.
    creature_set_pos(primus, 0, 0);
    primus->swallowed = true;
    creature_set_pos(g_father, 2, 1);
    EXPECT_EQ(primus->x, 2);
    EXPECT_EQ(primus->y, 1);
    EXPECT_EQ(level_->creature_at(2, 1), g_father);  // the swallowed one is not found
}

TEST_F(CreatureRecord, HealingStopsAtTheCap) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->hp = 15;
    creature_heal(primus, 3);
    EXPECT_EQ(primus->hp, 18);
    // 18 + 10 would be 28, but a child stops at 20, its max_hp.
    creature_heal(primus, 10);
    EXPECT_EQ(primus->hp, 20);
    g_father->hp = 5;
    creature_heal(g_father, 20);
    // The father's healing stops at 10, far below his max_hp of 35: 5 + 20 gives 10, not 25. That
    // is why the next check matters, since plainly clamping to the cap would cut 35 down to 10.
    EXPECT_EQ(g_father->hp, 10);
    g_father->hp = 35;
    creature_heal(g_father, 1);  // healing never takes hit points away
    EXPECT_EQ(g_father->hp, 35);
}

TEST_F(CreatureRecord, CarriedItems) {
    Creature* c = creature_new(CREATURE_PRIMUS);
    EXPECT_EQ(creature_random_item(c), nullptr);
    Item* small = item_new(ITEM_SMALL_ROCK);
    Item* large = item_new(ITEM_LARGE_ROCK);
    Item* boulder = item_new(ITEM_BOULDER);
    creature_add_item(c, small);
    creature_add_item(c, large);
    creature_add_item(c, boulder);
    EXPECT_TRUE(creature_carries(c, ITEM_LARGE_ROCK));
    EXPECT_FALSE(creature_carries(c, ITEM_PROGRAMMING_ERROR));
    int picks[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        Item* it = creature_random_item(c);
        // Anything that is neither the small nor the large rock counts as the boulder.
        picks[it == small ? 0 : it == large ? 1 : 2] += 1;
    }
    for (int n : picks) {
        // An even choice gives about 1000 picks per item with a standard deviation near 26, so 150
        // either way is a wide margin. The fixture seeds the generator, so the counts repeat from
        // run to run.
        EXPECT_GT(n, 850);
        EXPECT_LT(n, 1150);
    }
    delete c;
}

// Turn numbers 1..5 give the phases 0, 2, 3, 0, 1.
TEST_F(CreatureRecord, UpkeepByPhase) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->swallowed = true;  // digestion shows whether the first step ran
    struct Case {
        int phase;
        bool skips;
        bool digests;
    };
    // Phases 0 and 2 let the creature act and digest it; phases 1 and 3 skip it and leave it
    // alone. Starting from 20, the hit points go 19, 18, 18, 17, 17.
    const Case cases[] = {{0, false, true}, {2, false, true}, {3, true, false}, {0, false, true}, {1, true, false}};
    turn_reset();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.phase);
        ASSERT_EQ(turn_phase(), k.phase);
        int hp = primus->hp;
        EXPECT_EQ(creature_upkeep(primus), k.skips);
        EXPECT_EQ(primus->hp, k.digests ? hp - 1 : hp);
        EXPECT_EQ(messages(), k.digests ? "Primus is digested!  " : "");
        turn_advance();
    }
}

TEST_F(CreatureRecord, DigestionCanKill) {
    build({"@1+"});
    Creature* primus = find(CREATURE_PRIMUS);
    creature_add_item(primus, item_new(ITEM_LARGE_ROCK));
    primus->swallowed = true;
    primus->hp = 1;
    turn_reset();
    // Phase 0 would normally return false, as in the test above. Here the last hit point goes and
    // the creature dies, so upkeep returns true and the caller must not give it a turn. The primus
    // pointer is not used after this.
    EXPECT_TRUE(creature_upkeep(primus));
    EXPECT_EQ(find(CREATURE_PRIMUS), nullptr);
    EXPECT_EQ(messages(), "Primus is digested!  Primus is killed!  ");
    // The large rock lands on the square where Primus died. The small rock of the map lies at
    // column 2, so the two cannot be confused.
    Item* dropped = level_->item_at(1, 0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->type, ITEM_LARGE_ROCK);
}

TEST_F(CreatureRecord, DescribePrintsNameAndText) {
    std::string path = temp_path("creature_text.txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // An entry is a heading line followed by indented text; the indentation does not appear in the
    // printed description.
    std::fputs("mob::Primus\n    The eldest.\n", f);
    std::fclose(f);
    text_load_file(path.c_str());
    build({"@1"});
    creature_describe(find(CREATURE_PRIMUS));
    EXPECT_EQ(messages(), "Name: Primus\nThe eldest.  ");
    creature_describe(g_father);
    // The heading shows the name "you", but the text is looked up under the type name "You". A
    // missing entry is reported in the message panel and does not stop the description.
    EXPECT_EQ(messages(), "Name: you\nMissing text entry: \"mob::You\".  ");
    text_free();
    std::remove(path.c_str());
}

}  // namespace
