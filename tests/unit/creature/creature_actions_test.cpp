/*
 * Calls the actions of a creature one at a time on tiny levels and checks three results together:
 * the returned flag, the sentence shown and where creatures and items ended up. The flag tells
 * whether the action used the turn, so a refusal gives false along with its sentence. Reading
 * messages() also empties it, which is why each check sees only the text since the last one and
 * the order of the calls matters. Items pass between the level's list and the creature's own list,
 * often as the same object, so many checks compare pointers.
 */
#include <string>

#include "creature_world.h"

namespace {

using CreatureActions = CreatureWorld;

// creature_step turns a walk into a child into a swap, whereas creature_move onto a child is
// refused with a bump.
TEST_F(CreatureActions, WalkingIntoAChildSwapsBothWays) {
    build({"@1 "});
    Creature* primus = find(CREATURE_PRIMUS);
    EXPECT_TRUE(creature_step(g_father, 1, 0));
    EXPECT_EQ(messages(), "You swap places with Primus.  ");
    EXPECT_EQ(g_father->x, 1);
    EXPECT_EQ(primus->x, 0);
    EXPECT_TRUE(creature_step(primus, 1, 0));
    EXPECT_EQ(messages(), "Primus swaps places with you.  ");
    EXPECT_EQ(primus->x, 1);
    EXPECT_EQ(g_father->x, 0);
}

TEST_F(CreatureActions, RestingUsesTheTurn) {
    build({"@"});
    // A step of (0, 0) is a rest: it succeeds without a word.
    EXPECT_TRUE(creature_step(g_father, 0, 0));
    EXPECT_EQ(messages(), "");
}

TEST_F(CreatureActions, WalkingIntoABoulder) {
    struct Case {
        const char* row;
        const char* father_legend;
        bool used_turn;
        const char* sentence;
        int father_x;
        int boulder_x;
    };
    // A free square beyond the boulder means a push: the boulder goes from 1 to 2 and the father
    // stays at 0. If a wall or another boulder is behind it, the two change places, unless a rock
    // already lies on the father's square, which leaves the boulder nowhere to go and costs no
    // turn.
    const Case cases[] = {
        {"@0 ", "@: ( ), You", true, "You push a boulder.  ", 0, 2},
        {"@0#", "@: ( ), You", true, "You swap places with a boulder.  ", 1, 0},
        {"@00", "@: ( ), You", true, "You swap places with a boulder.  ", 1, 0},
        {"@0#", "@: ( ), You, small rock", false, "A boulder is blocked.  ", 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.row) + " / " + k.father_legend);
        build({k.row}, {k.father_legend});
        // Each case builds a new level, so the boulder has to be fetched anew.
        Item* boulder = level_->item_at(1, 0);
        ASSERT_NE(boulder, nullptr);
        ASSERT_EQ(boulder->type, ITEM_BOULDER);
        EXPECT_EQ(creature_step(g_father, 1, 0), k.used_turn);
        EXPECT_EQ(messages(), k.sentence);
        EXPECT_EQ(g_father->x, k.father_x);
        EXPECT_EQ(boulder->x, k.boulder_x);
    }
}

TEST_F(CreatureActions, PushingNothingOrTooMuch) {
    build({"@ "});
    // The direct push needs a boulder in front; on empty ground it is refused and uses no turn.
    EXPECT_FALSE(creature_push(g_father, 1, 0));
    EXPECT_EQ(messages(), "You push on thin air.  ");
}

TEST_F(CreatureActions, SteppingOntoRocksLeavesThemOnTheGround) {
    build({"@*+"});
    EXPECT_TRUE(creature_step(g_father, 1, 0));
    EXPECT_EQ(g_father->x, 1);
    EXPECT_TRUE(creature_step(g_father, 1, 0));
    EXPECT_EQ(g_father->x, 2);
    EXPECT_EQ(messages(), "");
    ASSERT_NE(level_->item_at(1, 0), nullptr);
    EXPECT_EQ(level_->item_at(1, 0)->type, ITEM_LARGE_ROCK);
    ASSERT_NE(level_->item_at(2, 0), nullptr);
    EXPECT_EQ(level_->item_at(2, 0)->type, ITEM_SMALL_ROCK);
    EXPECT_EQ(g_father->items, nullptr);
}

TEST_F(CreatureActions, RefusedMoves) {
    build({"@#", "1 "});
    Creature* primus = find(CREATURE_PRIMUS);
    EXPECT_FALSE(creature_step(g_father, 1, 0));
    EXPECT_EQ(messages(), "You are blocked by a wall.  ");
    EXPECT_FALSE(creature_move(g_father, 0, 1));
    EXPECT_EQ(messages(), "You bump into Primus.  ");
    EXPECT_FALSE(creature_move(g_father, 0, -1));  // off the map
    EXPECT_EQ(g_father->y, 0);
    messages();
    primus->swallowed = true;
    // The square to the right is open, so only being swallowed can hold the child back.
    EXPECT_FALSE(creature_move(primus, 1, 0));
    EXPECT_EQ(primus->x, 0);
}

TEST_F(CreatureActions, AChildHeldBackByItsMarginSaysSo) {
    build({"~..1@"});
    Creature* primus = find(CREATURE_PRIMUS);
    // The square at 2 is open grass but lies 2 steps from the water at 0, inside the child's
    // starting margin of 10. The sentence names the terrain of the refused square, not the danger
    // behind it.
    EXPECT_FALSE(creature_move(primus, -1, 0));
    EXPECT_EQ(messages(), "Primus is blocked by grass.  ");
    EXPECT_EQ(primus->x, 3);
}

TEST_F(CreatureActions, PickingUpWithFullHandsChangesNothing) {
    build({"@1"}, {"1: ( ), Primus, small rock"});
    Creature* primus = find(CREATURE_PRIMUS);
    // The held rock is of another kind than the one on the ground, so the refusal does not depend
    // on matching kinds.
    Item* held = item_new(ITEM_LARGE_ROCK);
    creature_add_item(primus, held);
    Item* ground = level_->item_at(1, 0);
    ASSERT_NE(ground, nullptr);
    EXPECT_FALSE(creature_pick_up(primus));
    EXPECT_EQ(messages(), "Primus is already carrying something.  ");
    EXPECT_EQ(primus->items, held);
    // Nothing was linked behind the held rock, and the same object still lies on the ground: the
    // refusal came before either list changed.
    EXPECT_EQ(held->next, nullptr);
    EXPECT_EQ(level_->item_at(1, 0), ground);
}

TEST_F(CreatureActions, PickUpAndDrop) {
    build({"@ "}, {"@: ( ), You, small rock"});
    Item* rock = level_->item_at(0, 0);
    rock->placed = true;
    EXPECT_TRUE(creature_pick_up(g_father));
    EXPECT_EQ(messages(), "You pick up a small rock.  ");
    EXPECT_EQ(g_father->items, rock);
    // Picking a rock up clears its placed mark, so once dropped it counts as loose again.
    EXPECT_FALSE(rock->placed);
    EXPECT_EQ(level_->item_at(0, 0), nullptr);
    EXPECT_FALSE(creature_pick_up(g_father));
    EXPECT_EQ(messages(), "You are already carrying something.  ");

    EXPECT_TRUE(creature_step(g_father, 1, 0));
    EXPECT_TRUE(creature_drop(g_father));
    EXPECT_EQ(messages(), "You drop a small rock.  ");
    // A single item changes lists as the same object; no copy is made.
    EXPECT_EQ(level_->item_at(1, 0), rock);
    EXPECT_EQ(g_father->items, nullptr);
    EXPECT_FALSE(creature_drop(g_father));
    EXPECT_EQ(messages(), "You have nothing to drop.  ");
    // Back on the square the rock was taken from, which is now bare and gives the refusal for
    // empty ground.
    creature_step(g_father, -1, 0);
    EXPECT_FALSE(creature_pick_up(g_father));
    EXPECT_EQ(messages(), "You grope the ground foolishly.  ");
}

TEST_F(CreatureActions, DroppingAStackOfThreeLeavesTwo) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    Item* stack = item_new(ITEM_SMALL_ROCK);
    stack->count = 3;
    creature_add_item(primus, stack);
    EXPECT_TRUE(creature_drop(primus));
    EXPECT_EQ(messages(), "Primus drops a small rock.  ");
    // A drop lets go of one piece. The stack stays in hand with its count down from 3 to 2, and
    // the piece on the ground is a new item with a count of 1.
    ASSERT_EQ(primus->items, stack);
    EXPECT_EQ(stack->count, 2);
    Item* ground = level_->item_at(1, 0);
    ASSERT_NE(ground, nullptr);
    EXPECT_NE(ground, stack);
    EXPECT_EQ(ground->count, 1);
}

TEST_F(CreatureActions, TakingAnItemMergesIntoTheStackHeld) {
    build({"@"});
    Item* held = item_new(ITEM_SMALL_ROCK);
    creature_add_item(g_father, held);
    creature_add_item(g_father, item_new(ITEM_LARGE_ROCK));
    creature_add_item(g_father, item_new(ITEM_SMALL_ROCK));
    // The second small rock adds its count to the held one, 1 + 1 = 2, instead of joining the list
    // as an item of its own.
    EXPECT_EQ(held->count, 2);
    ASSERT_NE(g_father->items, nullptr);
    EXPECT_EQ(g_father->items->type, ITEM_LARGE_ROCK);  // new kinds go in front
    // The whole stack of 2 comes out, from behind the large rock, and both links are cleared. It
    // then belongs to the test, which has to delete it.
    creature_remove_item(g_father, held, true);
    EXPECT_EQ(held->next, nullptr);
    EXPECT_EQ(g_father->items->next, nullptr);
    delete held;
}

TEST_F(CreatureActions, AKilledChildDropsWhatItCarried) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    creature_add_item(primus, item_new(ITEM_LARGE_ROCK));
    // Death is what makes this call return true. 19 points leave the child 1 of its 20, so the
    // next blow that lands kills.
    EXPECT_FALSE(creature_take_damage(primus, g_father, 19));
    EXPECT_EQ(primus->hp, 1);
    int blows = 0;
    // Blows can miss, so the loop goes on until the child is gone from the level. It asks find()
    // each time because the old pointer is dead after the kill.
    while (find(CREATURE_PRIMUS) && blows < 100) {
        EXPECT_TRUE(creature_attack(g_father, 1, 0));
        ++blows;
    }
    ASSERT_EQ(find(CREATURE_PRIMUS), nullptr);
    std::string log = messages();
    // Searches within the text, since misses before the last blow add sentences of their own.
    EXPECT_NE(log.find("You thwack Primus.  You kill Primus!  "), std::string::npos) << log;
    Item* dropped = level_->item_at(1, 0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->type, ITEM_LARGE_ROCK);
    EXPECT_EQ(level_->count_creatures(), 1);
}

// Each blow either lands for exactly 1 or misses, and the sentence says which.
TEST_F(CreatureActions, AttackSentencesMatchTheDamage) {
    build({"@1"});
    Creature* primus = find(CREATURE_PRIMUS);
    int hits = 0;
    // Twelve blows of at most 1 each cannot kill a child with 20 points, so the pointer stays
    // valid throughout.
    for (int i = 0; i < 12; ++i) {
        int hp = primus->hp;
        // Set before each blow, so that the check at the end of the round proves this blow cleared
        // it, hit or miss.
        primus->idle_turns = 5;
        ASSERT_TRUE(creature_attack(g_father, 1, 0));
        std::string said = messages();
        if (primus->hp == hp - 1) {
            EXPECT_EQ(said, "You thwack Primus.  ");
            ++hits;
        } else {
            EXPECT_EQ(primus->hp, hp);
            EXPECT_EQ(said, "You miss Primus.  ");
        }
        EXPECT_EQ(primus->idle_turns, 0);
    }
    // At least one hit and one miss must occur, or one of the two branches above would go
    // unchecked.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, 12);
    EXPECT_FALSE(creature_attack(g_father, 0, 1));
    EXPECT_EQ(messages(), "You swing at empty air!  ");
}

TEST_F(CreatureActions, TheFathersDeathClearsThePlayer) {
    build({"@1"}, {"@: ( ), You"});
    creature_add_item(g_father, item_new(ITEM_SMALL_ROCK));
    // With no attacker given, the sentence names none. The call destroys the father and clears
    // g_father, so he may not be used afterwards.
    EXPECT_TRUE(creature_take_damage(g_father, nullptr, 35));
    EXPECT_EQ(g_father, nullptr);
    EXPECT_EQ(messages(), "You are killed!  ");
    EXPECT_EQ(level_->find_creature(CREATURE_YOU), nullptr);
    // The rock he carried falls where he died, as with a child.
    ASSERT_NE(level_->item_at(0, 0), nullptr);
}

TEST_F(CreatureActions, Climbing) {
    build({"@&>", "<  "});
    creature_set_pos(g_father, 1, 0);
    // A tree uses the turn but moves nobody: the father falls back to the same square.
    EXPECT_TRUE(creature_climb(g_father));
    EXPECT_EQ(messages(), "You climb a tree... And fall down!  ");  // a new sentence after the dots
    EXPECT_EQ(g_father->x, 1);
    creature_set_pos(g_father, 0, 0);
    EXPECT_FALSE(creature_climb(g_father));
    EXPECT_EQ(messages(), "You see nothing to climb here.  ");
    creature_set_pos(g_father, 2, 0);  // downstairs with no level below
    EXPECT_FALSE(creature_climb(g_father));
    EXPECT_EQ(messages(), "You see nothing to climb here.  ");
    creature_set_pos(g_father, 0, 1);  // upstairs with no level above
    // At the top of the chain the exit is handled by a text looked up under the creature's name.
    // There is no such entry here, so the notice about it is shown and the father stays on his
    // level.
    EXPECT_FALSE(creature_climb(g_father));
    EXPECT_EQ(messages(), "Missing text entry: \"exit::You\".  ");
    EXPECT_EQ(g_father->level, level_);
}

TEST_F(CreatureActions, StairsLeadAlongTheChainOfLevels) {
    build({"@> "});
    Level* below = make_level({"  ", " <"}, {" : grass", "<: upstairs"});
    // The levels must be linked both ways, as climbing down follows the next link and climbing up
    // the previous one.
    level_->set_next_level(below);
    below->set_prev_level(level_);
    creature_set_pos(g_father, 1, 0);
    g_father->idle_turns = 4;
    EXPECT_FALSE(creature_climb(g_father));  // the level changes, but no turn is counted
    EXPECT_EQ(messages(), "You climb down.  ");
    EXPECT_EQ(g_father->level, below);
    // He arrives on the matching staircase, the upstairs at (1, 1), and not at the coordinates he
    // left.
    EXPECT_EQ(g_father->x, 1);
    EXPECT_EQ(g_father->y, 1);
    EXPECT_EQ(g_father->idle_turns, 0);
    // The father belongs to one level's list at a time; the same object moves over.
    EXPECT_EQ(level_->find_creature(CREATURE_YOU), nullptr);
    EXPECT_EQ(below->find_creature(CREATURE_YOU), g_father);

    EXPECT_FALSE(creature_climb(g_father));
    EXPECT_EQ(messages(), "You climb up.  ");
    EXPECT_EQ(g_father->level, level_);
    EXPECT_EQ(g_father->x, 1);
    EXPECT_EQ(g_father->y, 0);
}

TEST_F(CreatureActions, MarkingItemsMoveable) {
    build({"@ "}, {"@: ( ), You, small rock, large rock"});
    GrowList<Item*> here;
    // Collects both rocks on the square, as item_at gives back only one.
    level_->items_at(0, 0, here);
    ASSERT_EQ(here.size(), 2);
    here.at(0)->placed = true;
    here.at(1)->placed = true;
    EXPECT_TRUE(creature_mark_moveable(g_father));
    // One call frees all the rocks on the square, with a sentence for each, the large one first
    // although the legend names the small one first.
    EXPECT_EQ(messages(), "You mark a large rock as moveable.  You mark a small rock as moveable.  ");
    EXPECT_FALSE(here.at(0)->placed);
    EXPECT_FALSE(here.at(1)->placed);
    creature_set_pos(g_father, 1, 0);
    EXPECT_FALSE(creature_mark_moveable(g_father));
    EXPECT_EQ(messages(), "There is nothing here to mark free.  ");
}

TEST_F(CreatureActions, NobodyCanFire) {
    build({"@1"});
    // A child stands in the line of fire, so the refusal comes from the missing weapon and not
    // from a missing target.
    EXPECT_FALSE(creature_fire(g_father, 1, 0));
    EXPECT_EQ(messages(), "You have no ranged weapon!  ");
    // Swapping needs a creature on the other square; (0, 1) lies outside this map of one row, so
    // nothing is there.
    EXPECT_FALSE(creature_swap(g_father, 0, 1));
    EXPECT_EQ(messages(), "You try to swap places with thin air.  ");
}

}  // namespace
