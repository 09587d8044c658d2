/*
 * Runs the decisions of children on small drawn levels: which activity to take up, whom to chase,
 * which rock to fetch, where to drop it and when to flee. A test calls build() first, since that
 * fills level_ and g_father, then sets a child's activity, timer or mood by hand. think() gives
 * one child a turn and world_steps() lets the whole level run, after which the test reads back
 * positions, activity and messages(). Some tests skip the turn and ask a single decision function
 * directly.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "creature_world.h"
#include "persist/save_game.h"

namespace {

using ChildMind = CreatureWorld;

// Counts king's moves, the larger of the two axis distances, and ignores walls, unlike
// walk_distance. From (4, 2) to (2, 1) the offsets are 2 and 1, so the result is 2.
int king(const Creature* a, int x, int y) {
    int dx = std::abs(a->x - x);
    int dy = std::abs(a->y - y);
    return dx > dy ? dx : dy;
}

// Goes by the child flag and list order, so the result need not be Primus. Returns null when the
// level holds no child.
Creature* first_child(const Level* level) {
    for (Creature* c = level->creatures; c; c = c->next)
        if (creature_def(c->type).flags2 & CF2_CHILD) return c;
    return nullptr;
}

// True when the call drew nothing from the generator.
template <typename F>
bool draws_nothing(F call) {
    // Notes the first value after seed 99, then seeds again and runs the call. A call that drew a
    // number would leave the generator further along, and the next value would no longer match.
    // The generator stays on this seed afterwards, which affects later draws in the same test.
    rand_seed(99u);
    uint32_t expected = rand_next();
    rand_seed(99u);
    call();
    return rand_next() == expected;
}

TEST_F(ChildMind, FavouriteStateTies) {
    struct Case {
        int tally[STATE_COUNT];
        BehaviourState favourite;
    };
    // The tallies are indexed by state. Idle must be strictly ahead of tag to win: 1 against 1
    // gives tag, 2 against 1 gives idle. Among the later states the lower index keeps a tie, so
    // {0, 1, 2, 2, 0} gives index 2, rock piling.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, STATE_PLAYING_TAG},  // an untouched child's idea of fun
        {{1, 1, 0, 0, 0}, STATE_PLAYING_TAG},  // tag wins a tie with idle
        {{2, 1, 0, 0, 0}, STATE_IDLE},
        {{0, 1, 1, 1, 1}, STATE_PLAYING_TAG},  // later states must be strictly
                                               // ahead
        {{0, 1, 2, 2, 0}, STATE_ROCK_PILING},
        {{0, 0, 1, 3, 3}, STATE_SULKING},
        {{0, 0, 0, 0, 1}, STATE_RETURNING},
    };
    for (const Case& k : cases) {
        MoodTally mood;
        for (int s = 0; s < STATE_COUNT; ++s) mood.state_tally[s] = k.tally[s];
        EXPECT_EQ(mood_favourite_state(mood), k.favourite)
            << k.tally[0] << k.tally[1] << k.tally[2] << k.tally[3] << k.tally[4];
    }
}

TEST_F(ChildMind, DirectionsFromOffsets) {
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dir_from_offset(DIR8[i].dx, DIR8[i].dy), i);
    bool seen[8] = {};
    // A zero offset points nowhere, so any direction may come back. With even draws, the chance of
    // missing a given direction in 200 calls is (7/8)^200, far below one in a billion.
    for (int i = 0; i < 200; ++i) {
        int d = dir_from_offset(0, 0);
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 8);
        seen[d] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

TEST_F(ChildMind, ThreeUntouchedChildrenFollowTheFirstInTheList) {
    build({"@...........", "............", "............", "............", "........+*+.", "......1.2.3."});
    Creature* leader = first_child(level_);
    ASSERT_NE(leader, nullptr);
    // With nothing yet to tell the children apart, list order decides who leads.
    EXPECT_EQ(most_addressed_child(level_), leader);

    // The leader keeps rock piling without so much as a draw.
    ChildActivity kept = ACTIVITY_IDLE;
    EXPECT_TRUE(draws_nothing([&] { kept = child_choose_activity(leader); }));
    EXPECT_EQ(kept, ACTIVITY_ROCK_PILING);

    // The others mostly keep it too, otherwise take up the leader's favourite, tag.
    for (Creature* c = level_->creatures; c; c = c->next) {
        if (c == leader || !(creature_def(c->type).flags2 & CF2_CHILD)) continue;
        int switched = 0;
        for (int i = 0; i < 3000; ++i) {
            // Set back before each try, so that every call starts from rock piling and the count
            // measures single decisions.
            c->activity = ACTIVITY_ROCK_PILING;
            ChildActivity a = child_choose_activity(c);
            ASSERT_TRUE(a == ACTIVITY_ROCK_PILING || a == ACTIVITY_TAG_RUNNER) << a;
            switched += a == ACTIVITY_TAG_RUNNER;
        }
        // More than 10 and fewer than 60 switches in 3000 tries hold the chance of a switch
        // between about 1 in 300 and 1 in 50.
        EXPECT_GT(switched, 10);
        EXPECT_LT(switched, 60);
        // The last try may have ended in tag; the fetching below needs this child back at rock
        // piling.
        c->activity = ACTIVITY_ROCK_PILING;
    }

    // Left alone, they bring every rock to their father's feet.
    int steps = 0;
    // Counts the rocks on the ground before measuring, because a carried rock is not in the
    // level's item list. Without the count, two rocks at home and one in a child's hands would
    // pass as finished.
    auto all_home = [&] {
        int on_ground = 0;
        for (Item* it = level_->items; it; it = it->next) ++on_ground;
        if (on_ground < 3) return false;
        for (Item* it = level_->items; it; it = it->next)
            if (level_->walk_distance(g_father->x, g_father->y, it->x, it->y) >= 5) return false;
        return true;
    };
    // The bound ends the loop when a rock is never brought home; the check after it then fails and
    // prints the messages.
    while (!all_home() && steps < 600) {
        world_steps(1);
        ++steps;
    }
    EXPECT_TRUE(all_home()) << messages();
    // The father's own square is taken, so the pile grows beside him.
    int beside = 0;
    for (Item* it = level_->items; it; it = it->next) beside += king(g_father, it->x, it->y) == 1;
    EXPECT_GE(beside, 1);
}

TEST_F(ChildMind, ALoneTagPlayerChasesNobodyAndWanders) {
    build({"@.....", "......", "...1..", "......"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->activity = ACTIVITY_TAG_RUNNER;
    // A timer at zero lets the child reconsider this turn. With no other child to chase it, the
    // runner becomes the chaser itself.
    primus->activity_turns = 0;
    think(primus);
    EXPECT_EQ(primus->activity, ACTIVITY_TAG_IT);
    EXPECT_EQ(primus->activity_turns, 0);
    EXPECT_NE(messages().find("Primus yells: \"Ready or not, here I come!\"  "), std::string::npos);
    int moved = 0;
    for (int i = 0; i < 30; ++i) {
        int x = primus->x;
        int y = primus->y;
        think(primus);
        EXPECT_EQ(primus->activity, ACTIVITY_TAG_IT);
        // Counts turns that changed the child's square. More than 20 of 30 must do so, which
        // leaves room for up to nine turns spent in place.
        moved += primus->x != x || primus->y != y;
    }
    EXPECT_GT(moved, 20);
}

TEST_F(ChildMind, TagPartnerAvoidsTheShunnedUnlessItIsTheOnlyOne) {
    // Deuce stands 2 squares from Primus and Treo 8, so only the shun can make Treo the better
    // choice.
    build({"1.2.....3"});
    Creature* primus = find(CREATURE_PRIMUS);
    Creature* deuce = find(CREATURE_DEUCE);
    Creature* treo = find(CREATURE_TREO);
    EXPECT_EQ(find_tag_partner(primus, 0), deuce);              // the nearest
    EXPECT_EQ(find_tag_partner(primus, CREATURE_DEUCE), treo);  // farther, but not shunned
    // Taking a creature off the level does not free it, so the test deletes it. With Treo gone,
    // the shunned Deuce is the only partner left: the shun is a preference, not a ban.
    level_->remove_creature(treo);
    delete treo;
    EXPECT_EQ(find_tag_partner(primus, CREATURE_DEUCE), deuce);
}

TEST_F(ChildMind, OnEqualDistanceTheLaterChildInTheListWins) {
    build({"2.1.3"});
    Creature* primus = find(CREATURE_PRIMUS);
    // Both candidates stand 2 squares away. The loop keeps the last match, so the test follows the
    // actual list order instead of assuming how the map reader builds it.
    Creature* later = nullptr;
    for (Creature* c = level_->creatures; c; c = c->next)
        if (c->type == CREATURE_DEUCE || c->type == CREATURE_TREO) later = c;
    EXPECT_EQ(find_tag_partner(primus, 0), later);
}

TEST_F(ChildMind, AChaserStillChasesItsOnlyPartnerThoughShunned) {
    build({"1.....2", ".......", "......@"});
    Creature* primus = find(CREATURE_PRIMUS);
    Creature* deuce = find(CREATURE_DEUCE);
    primus->activity = ACTIVITY_TAG_IT;
    // A running timer keeps the child at its activity, so the turn goes to the chase.
    primus->activity_turns = 100;
    primus->mood.tag_shun = CREATURE_DEUCE;
    deuce->activity = ACTIVITY_TAG_RUNNER;
    int before = king(primus, deuce->x, deuce->y);
    think(primus);
    // Only Primus takes a turn, so the gap closes by exactly one, from 6 to 5.
    EXPECT_EQ(king(primus, deuce->x, deuce->y), before - 1);
    EXPECT_EQ(primus->activity, ACTIVITY_TAG_IT);
}

TEST_F(ChildMind, TaggingHandsOverTheChaseAndTheTimer) {
    build({"12....", "......", ".....@"});
    Creature* primus = find(CREATURE_PRIMUS);
    Creature* deuce = find(CREATURE_DEUCE);
    primus->activity = ACTIVITY_TAG_IT;
    primus->activity_turns = 30;
    deuce->activity = ACTIVITY_TAG_RUNNER;
    think(primus);
    EXPECT_NE(messages().find("Primus yells: \"Tag!  You're it!\"  "), std::string::npos);
    EXPECT_EQ(deuce->activity, ACTIVITY_TAG_IT);
    // The new chaser shuns the one who tagged it, so with a third child about it would not tag
    // straight back.
    EXPECT_EQ(deuce->mood.tag_shun, CREATURE_PRIMUS);
    // The turn itself uses one from the timer, 30 to 29, and both children go on with what is
    // left.
    EXPECT_EQ(deuce->activity_turns, 29);
    EXPECT_EQ(primus->activity, ACTIVITY_TAG_RUNNER);
    EXPECT_EQ(primus->activity_turns, 29);
}

TEST_F(ChildMind, ARockNearTheFatherIsNeverFetched) {
    build({"@.+......1", ".........."});
    Creature* primus = find(CREATURE_PRIMUS);
    // The view is computed from the child's square before find_rock is asked directly, as no turn
    // has been run to do it.
    level_->compute_view(primus->x, primus->y);
    EXPECT_EQ(find_rock(primus), nullptr);
    primus->activity_turns = 1000;  // keeps it at rock piling
    think(primus);
    EXPECT_NE(messages().find("Primus yells: \"All done!\"  "), std::string::npos);
    EXPECT_EQ(primus->activity, ACTIVITY_TAG_RUNNER);
    // The rock lies 2 steps from the father and already counts as home. Further turns must not
    // make the child carry it about.
    world_steps(60);
    ASSERT_NE(level_->item_at(2, 0), nullptr);
    EXPECT_EQ(primus->items, nullptr);
}

TEST_F(ChildMind, APlacedRockIsLeftAloneUntilMarkedMoveable) {
    build({"@.......+..1", "............"});
    Creature* primus = find(CREATURE_PRIMUS);
    Item* rock = level_->item_at(8, 0);
    ASSERT_NE(rock, nullptr);
    rock->placed = true;
    level_->compute_view(primus->x, primus->y);
    EXPECT_EQ(find_rock(primus), nullptr);
    world_steps(40);
    EXPECT_EQ(level_->item_at(8, 0), rock);

    // Marking works on the items under the one who marks, so the father has to stand on the rock.
    creature_set_pos(g_father, 8, 0);
    EXPECT_TRUE(creature_mark_moveable(g_father));
    // He must leave again before the search: a rock near the father counts as delivered and would
    // be passed over even when free to move.
    creature_set_pos(g_father, 0, 0);
    // The child may have wandered during the 40 steps, so its earlier view no longer fits.
    level_->compute_view(primus->x, primus->y);
    EXPECT_EQ(find_rock(primus), rock);
}

TEST_F(ChildMind, RockQualifications) {
    // A boulder is too heavy, a walled-in rock out of reach, a rock by the water too
    // close to danger for a child with the first margin.
    build({".........@", "..........", "..........", "~+.....0.1", "#########.", "+#........"});
    Creature* primus = find(CREATURE_PRIMUS);
    level_->compute_view(primus->x, primus->y);
    EXPECT_EQ(find_rock(primus), nullptr);
    // At margin 1 the rock at (1, 3), one step from the water at (0, 3), becomes acceptable. The
    // boulder at (7, 3) is nearer to the child at (9, 3) but is still refused.
    primus->mood.danger_margin = 1;
    Item* bank_rock = level_->item_at(1, 3);
    EXPECT_EQ(find_rock(primus), bank_rock);
}

TEST_F(ChildMind, ThePileFormsWhereTheFatherStoodWhenTheChildSetOff) {
    build({"@.........", "..........", "..........", ".......+.1"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->activity_turns = 10000;  // no boredom, no change of mind
    for (int i = 0; i < 20 && !primus->items; ++i) think(primus);
    ASSERT_NE(primus->items, nullptr);
    // Picking up took the previous turn; this one sets the goal to the square where the father
    // stands now, (0, 0).
    think(primus);
    EXPECT_EQ(primus->goal_x, 0);
    EXPECT_EQ(primus->goal_y, 0);
    // The father leaves once the goal is set. The rock must still land on (0, 0), which shows that
    // the goal is not recomputed on the way.
    creature_set_pos(g_father, 9, 0);
    for (int i = 0; i < 30 && primus->items; ++i) think(primus);
    EXPECT_EQ(primus->items, nullptr);
    Item* rock = level_->item_at(0, 0);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->type, ITEM_SMALL_ROCK);
    EXPECT_NE(messages().find("Primus drops a small rock.  "), std::string::npos);
}

TEST_F(ChildMind, TheMarginStaysLowAfterTheFatherStoodByAFire) {
    build({"F@.......", ".........", "........1"});
    Creature* primus = find(CREATURE_PRIMUS);
    EXPECT_EQ(primus->mood.danger_margin, 10);
    think(primus);
    EXPECT_EQ(primus->mood.danger_margin, 1);
    // Away from the fire, ten more turns must not lift the margin from 1 back to its starting 10.
    creature_set_pos(g_father, 8, 0);
    for (int i = 0; i < 10; ++i) think(primus);
    EXPECT_EQ(primus->mood.danger_margin, 1);
}

TEST_F(ChildMind, TheLoweredMarginSurvivesASavedGame) {
    build({"F@.......", ".........", "........1"});
    think(find(CREATURE_PRIMUS));
    std::string path = temp_path("creature_margin.sav");
    ASSERT_TRUE(save_game_to(level_, path.c_str()));
    // Deleting the old level first means that whatever is checked below came from the file.
    // Creature pointers from before are dead, so Primus is looked up again.
    delete level_;
    bool damaged = false;
    level_ = load_game_from(path.c_str(), &damaged);
    // Removed before the assertions on the loaded level, so that a failure there leaves no file
    // behind.
    std::remove(path.c_str());
    ASSERT_NE(level_, nullptr);
    Creature* primus = find(CREATURE_PRIMUS);
    ASSERT_NE(primus, nullptr);
    EXPECT_EQ(primus->mood.danger_margin, 1);
    creature_set_pos(g_father, 8, 0);
    think(primus);
    EXPECT_EQ(primus->mood.danger_margin, 1);
}

TEST_F(ChildMind, AReturningChildThatCannotReachTheFatherTurnsIdle) {
    build({"@.#..1", "..#...", "..#..."});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->activity = ACTIVITY_RETURNING;
    primus->activity_turns = 5;  // a running timer: no change of mind this turn
    // The wall in column 2 cuts the map in two. With no path the child gives up its errand, stays
    // where it is and uses no turn.
    EXPECT_FALSE(think(primus));
    EXPECT_EQ(primus->activity, ACTIVITY_IDLE);
    EXPECT_EQ(primus->x, 5);
}

TEST_F(ChildMind, AReturningChildComesBackAndStops) {
    build({"@.........", "..........", ".........1"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->activity = ACTIVITY_RETURNING;
    primus->activity_turns = 1000;
    // The child starts 9 king's moves away, so 20 turns are ample for the way back.
    for (int i = 0; i < 20 && primus->activity == ACTIVITY_RETURNING; ++i) think(primus);
    EXPECT_EQ(primus->activity, ACTIVITY_IDLE);
    EXPECT_LE(level_->walk_distance(0, 0, primus->x, primus->y), 2);
}

TEST_F(ChildMind, ASulkEndsSoonerOrLater) {
    build({"@.....", "......", "....1."});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->activity = ACTIVITY_SULKING;
    // A timer at zero allows the sulk to end on any turn by chance; the bound of 2000 stops a sulk
    // without end.
    primus->activity_turns = 0;
    int turns = 0;
    while (primus->activity == ACTIVITY_SULKING && turns < 2000) {
        think(primus);
        ++turns;
    }
    // Being its own leader with no tallies, it goes off to play tag.
    EXPECT_TRUE(primus->activity == ACTIVITY_TAG_IT || primus->activity == ACTIVITY_TAG_RUNNER) << primus->activity;
}

TEST_F(ChildMind, AFleeingChildRunsFromTheFatherItSees) {
    build({"........", "..@.....", "....1...", "........", "........"});
    Creature* primus = find(CREATURE_PRIMUS);
    primus->flee_turns = 3;
    primus->idle_turns = 1000;
    EXPECT_TRUE(think(primus));
    EXPECT_EQ(primus->flee_turns, 2);
    // In flight the goal holds the square being fled from, here the father's, not a destination.
    EXPECT_EQ(primus->goal_x, 2);
    EXPECT_EQ(primus->goal_y, 1);
    EXPECT_EQ(king(primus, 2, 1), 3);
    EXPECT_EQ(primus->idle_turns, 1000);  // the flight was the whole turn
    primus->flee_turns = 0;
    think(primus);
    EXPECT_EQ(primus->idle_turns, 1000);  // held at its cap
}

TEST_F(ChildMind, PathStepsFollowTheWalkingMap) {
    build({"@....", ".###.", "....1"});
    Creature* primus = find(CREATURE_PRIMUS);
    // The child already stands on the target, so there is no step to take.
    EXPECT_FALSE(creature_path_step(primus, primus->x, primus->y));
    int steps = 0;
    // The way runs under the wall, (3, 2), (2, 2), (1, 2), then diagonally to (0, 1). The fifth
    // call finds the child at its target and ends the loop.
    while (creature_path_step(primus, 0, 1) && steps < 10) {
        ++steps;
        EXPECT_EQ(level_->walk_distance(0, 1, primus->x, primus->y), 4 - steps);
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(primus->x, 0);
    EXPECT_EQ(primus->y, 1);
    // The father's autowalk takes the same steps.
    EXPECT_TRUE(creature_path_step(g_father, 4, 0));
    EXPECT_EQ(g_father->x, 1);
}

TEST_F(ChildMind, PathStepsDoNotRebuildMapsWhileTheTerrainStands) {
    build({"@.........", "..........", ".........1"});
    Creature* primus = find(CREATURE_PRIMUS);
    creature_path_step(primus, 0, 0);
    // The first call makes the map it needs. The later calls start from other squares but share
    // the target, so the number of maps must not grow.
    int maps = level_->walk_maps.size();
    creature_path_step(primus, 0, 0);
    creature_path_step(primus, 0, 0);
    EXPECT_EQ(level_->walk_maps.size(), maps);
}

TEST_F(ChildMind, FleeingMovesAway) {
    build({".......", ".......", "...1...", ".......", "......@"});
    Creature* primus = find(CREATURE_PRIMUS);
    // Without a margin, only the flight from (6, 4) decides the step.
    primus->mood.danger_margin = 0;
    EXPECT_TRUE(child_flee_from(primus, 6, 4));
    // The distance starts at 3, from offsets 3 and 2. The flight may not shorten it, nor take the
    // child right or down, towards the danger.
    EXPECT_GT(king(primus, 6, 4), 2);
    EXPECT_LE(primus->x, 3);
    EXPECT_LE(primus->y, 2);
}

TEST_F(ChildMind, RandomStepsStayOnOpenGround) {
    build({"#####", "#.1.#", "#####"}, {"@: grass"});
    Creature* primus = find(CREATURE_PRIMUS);
    for (int i = 0; i < 20; ++i) {
        // At either end of the corridor only one neighbour is open, so each step has to find it
        // instead of giving up.
        ASSERT_TRUE(child_random_step(primus, true));
        EXPECT_EQ(primus->y, 1);
        EXPECT_GE(primus->x, 1);
        EXPECT_LE(primus->x, 3);
    }
}

TEST_F(ChildMind, NearTheFather) {
    build({"@...1.", "......"});
    Creature* primus = find(CREATURE_PRIMUS);
    // The square asked about counts, not where the child stands: 4 steps from the father is near,
    // 5 is not.
    EXPECT_TRUE(near_father(primus, 4, 0));
    EXPECT_FALSE(near_father(primus, 5, 0));
    level_->remove_creature(g_father);
    // Destroying the father also clears g_father, and near_father must then answer false without
    // touching him.
    creature_destroy_single(g_father);
    EXPECT_EQ(g_father, nullptr);
    EXPECT_FALSE(near_father(primus, 4, 0));
}

}  // namespace
