/*
 * Checks what the father's scolding, recalling and praising do to a child: the counters in its
 * mood, its activity and timer, and the sentence printed. A table covers the effects on a child
 * with empty hands on bare ground, and separate tests add a rock or a second child, which change
 * the outcome. The words take effect at once inside the call; the other child reacts later, in its
 * own mind turn.
 */
#include <set>
#include <string>

#include "creature_world.h"

namespace {

using FatherVoice = CreatureWorld;

// Pairs the function with a name, so that a failing row can say which words were used.
struct Words {
    const char* name;
    bool (*say)(Creature*);
};
const Words SCOLD = {"scold", child_scold};
const Words RECALL = {"recall", child_recall};
const Words PRAISE = {"praise", child_praise};

// What one kind of words does to a child in one activity.
struct Case {
    Words words;
    int activity_before;
    int addressed;
    int rebuked;
    // Expected count per state, indexed by BehaviourState. The words are tallied under the state
    // the child was in when they were spoken.
    int tally[STATE_COUNT];
    int activity_after;
    int timer_after;
};

TEST_F(FatherVoice, TalliesAndActivities) {
    // Praise changes just the counters. Recall sends the child back and counts as a rebuke if it
    // was playing tag or sulking, but not if it was piling rocks. Scolding addresses the child
    // twice and adds a second tally under sulking, so a child already sulking gets 2 there. Of
    // these rows, the scolded tag runner is the one whose timer drops from 12 to 0.
    const Case cases[] = {
        {PRAISE, ACTIVITY_IDLE, 1, 0, {1, 0, 0, 0, 0}, ACTIVITY_IDLE, 12},
        {PRAISE, ACTIVITY_ROCK_PILING, 1, 0, {0, 0, 1, 0, 0}, ACTIVITY_ROCK_PILING, 12},
        {RECALL, ACTIVITY_RETURNING, 1, 0, {0, 0, 0, 0, 1}, ACTIVITY_RETURNING, 12},
        {RECALL, ACTIVITY_TAG_IT, 1, 1, {0, 1, 0, 0, 0}, ACTIVITY_RETURNING, 12},
        {RECALL, ACTIVITY_SULKING, 1, 1, {0, 0, 0, 1, 0}, ACTIVITY_RETURNING, 12},
        {RECALL, ACTIVITY_ROCK_PILING, 1, 0, {0, 0, 1, 0, 0}, ACTIVITY_RETURNING, 12},
        {SCOLD, ACTIVITY_IDLE, 2, 1, {1, 0, 0, 1, 0}, ACTIVITY_IDLE, 12},
        {SCOLD, ACTIVITY_TAG_RUNNER, 2, 1, {0, 1, 0, 1, 0}, ACTIVITY_ROCK_PILING, 0},
        {SCOLD, ACTIVITY_ROCK_PILING, 2, 1, {0, 0, 1, 1, 0}, ACTIVITY_SULKING, 12},
        {SCOLD, ACTIVITY_SULKING, 2, 1, {0, 0, 0, 2, 0}, ACTIVITY_ROCK_PILING, 12},
        {SCOLD, ACTIVITY_RETURNING, 2, 1, {0, 0, 0, 1, 1}, ACTIVITY_SULKING, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.words.name) + " in activity " + std::to_string(k.activity_before));
        // A fresh level for each row, because the mood counters add up over the life of a child.
        build({"@.1"});
        Creature* primus = find(CREATURE_PRIMUS);
        primus->activity = k.activity_before;
        primus->activity_turns = 12;
        EXPECT_TRUE(k.words.say(primus));
        EXPECT_EQ(primus->mood.times_addressed, k.addressed);
        EXPECT_EQ(primus->mood.times_rebuked, k.rebuked);
        for (int s = 0; s < STATE_COUNT; ++s) EXPECT_EQ(primus->mood.state_tally[s], k.tally[s]) << "state " << s;
        EXPECT_EQ(primus->activity, k.activity_after);
        EXPECT_EQ(primus->activity_turns, k.timer_after);
    }
}

TEST_F(FatherVoice, ScoldingARockPilerOnARockMakesItPickTheRockUp) {
    // The given legend line replaces the common one for '1', so Primus starts on top of a small
    // rock. On bare ground the same scolding makes a rock piler sulk, as the table above shows.
    build({"@.1"}, {"1: ( ), Primus, small rock"});
    Creature* primus = find(CREATURE_PRIMUS);
    messages();
    EXPECT_TRUE(child_scold(primus));
    std::string said = messages();
    EXPECT_NE(said.find("Primus picks up a small rock.  "), std::string::npos) << said;
    EXPECT_EQ(primus->activity, ACTIVITY_ROCK_PILING);
    ASSERT_NE(primus->items, nullptr);
    // The rock has moved from the level to the child; it must not be in both places.
    EXPECT_EQ(level_->item_at(2, 0), nullptr);
}

TEST_F(FatherVoice, ScoldingARockCarrierLeavesTheRockForGood) {
    build({"@.1"});
    Creature* primus = find(CREATURE_PRIMUS);
    creature_add_item(primus, item_new(ITEM_LARGE_ROCK));
    EXPECT_TRUE(child_scold(primus));
    EXPECT_NE(messages().find("Primus drops a large rock.  "), std::string::npos);
    Item* rock = level_->item_at(2, 0);
    ASSERT_NE(rock, nullptr);
    // The dropped rock is marked as placed, and the child goes on piling rocks instead of sulking.
    EXPECT_TRUE(rock->placed);
    EXPECT_EQ(primus->activity, ACTIVITY_ROCK_PILING);
}

TEST_F(FatherVoice, AScoldedChaserLeavesTheGameToTheNextRunner) {
    build({"1.....", "......", "....2@"});
    Creature* primus = find(CREATURE_PRIMUS);
    Creature* deuce = find(CREATURE_DEUCE);
    primus->activity = ACTIVITY_TAG_IT;
    deuce->activity = ACTIVITY_TAG_RUNNER;
    deuce->activity_turns = 40;
    child_scold(primus);
    EXPECT_EQ(primus->activity, ACTIVITY_ROCK_PILING);
    // Drops the text of the scolding, so that the yell found below must come from Deuce's own
    // turn.
    messages();
    // With Primus out of the game nobody is chasing. Deuce finds this out when he thinks, and
    // becomes the chaser although his timer still had 40 turns.
    think(deuce);
    EXPECT_EQ(deuce->activity, ACTIVITY_TAG_IT);
    EXPECT_NE(messages().find("Deuce yells: \"Ready or not, here I come!\"  "), std::string::npos);
}

TEST_F(FatherVoice, EachKindHasItsOwnLines) {
    build({"@.3"});
    Creature* treo = find(CREATURE_TREO);
    struct Kind {
        bool (*say)(Creature*);
        std::set<std::string> lines;
    };
    const Kind kinds[] = {
        {child_scold,
         {"\"Treo, No!\"  ", "\"Stop that Treo!\"  ", "\"Treo, Listen to me!\"  ", "\"Treo, Pay Attention!\"  "}},
        {child_recall, {"\"Treo, Come Back!\"  ", "\"Get back here Treo!\"  ", "\"Treo, Return at once!\"  "}},
        {child_praise,
         {"\"Treo, Good Job!\"  ", "\"Keep up the good work, Treo!\"  ", "\"Treo, You are doing fine!\"  "}},
    };
    for (const Kind& k : kinds) {
        std::set<std::string> heard;
        for (int i = 0; i < 60; ++i) {
            // Recalling changes the activity, so it is set back before each call. In other
            // activities scolding can print more, such as a rock being picked up, and the sentence
            // would not match.
            treo->activity = ACTIVITY_IDLE;  // the words alone, without their effects
            messages();
            k.say(treo);
            heard.insert(messages());
        }
        // Comparing whole sets works both ways: an unlisted sentence fails, and so does a listed
        // one that did not come up in 60 tries.
        EXPECT_EQ(heard, k.lines);
    }
}

}  // namespace
