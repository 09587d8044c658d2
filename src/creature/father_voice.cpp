/*
 * Turns the father's words to a child into changes of mood and activity. Each call prints a random
 * line and lets hear record it against the child's current state; scolding and recall may then
 * change the activity. That order matters, since an activity changed first would put the word down
 * to the wrong state.
 */
#include "creature/father_voice.h"

#include "base/random.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "text/message.h"
#include "world/item.h"
#include "world/level.h"

namespace {

// rand_pick is given no length, so the closing null marks the end of the list.
const char* const SCOLD_LINES[] = {"\"%S, No!\"", "\"Stop that %S!\"", "\"%S, Listen to me!\"",
                                   "\"%S, Pay Attention!\"", nullptr};
const char* const RECALL_LINES[] = {"\"%S, Come Back!\"", "\"Get back here %S!\"", "\"%S, Return at once!\"", nullptr};
const char* const PRAISE_LINES[] = {"\"%S, Good Job!\"", "\"Keep up the good work, %S!\"",
                                    "\"%S, You are doing fine!\"", nullptr};

void say(const char* const* lines, Creature* child) {
    msg_report(rand_pick(lines), child);
}

// Every word to a child is remembered against what it was doing when it heard it.
BehaviourState hear(Creature* child, int weight) {
    BehaviourState cur = creature_state(child);
    counter_add(child->mood.times_addressed, weight);
    counter_add(child->mood.state_tally[cur], 1);
    return cur;
}

// A rock-piling child leaves its rock for good, or picks up the one at its feet, or sulks.
void scold_rock_piler(Creature* child) {
    if (child->items) {
        // Marked before the drop, because the child may no longer hold it afterwards.
        child->items->placed = true;
        creature_drop(child);
    } else if (child->level && child->level->item_at(child->x, child->y)) {
        creature_pick_up(child);
    } else {
        child->activity = ACTIVITY_SULKING;
    }
}

}  // namespace

bool child_scold(Creature* child) {
    say(SCOLD_LINES, child);
    // Scolding a child at tag adds 2 to times_addressed and 1 each to times_rebuked, the tag tally
    // and the sulking tally; one already sulking gets 2 on the sulking tally.
    BehaviourState cur = hear(child, 2);
    counter_add(child->mood.state_tally[STATE_SULKING], 1);
    counter_add(child->mood.times_rebuked, 1);
    switch (cur) {
        case STATE_PLAYING_TAG:
            child->activity_turns = 0;
            child->activity = ACTIVITY_ROCK_PILING;
            break;
        case STATE_ROCK_PILING:
            scold_rock_piler(child);
            break;
        case STATE_SULKING:
            child->activity = ACTIVITY_ROCK_PILING;
            break;
        case STATE_RETURNING:
            child->activity = ACTIVITY_SULKING;
            break;
        default:
            break;
    }
    return true;
}

bool child_recall(Creature* child) {
    say(RECALL_LINES, child);
    BehaviourState cur = hear(child, 1);
    // A child that is idle, piling rocks or already returning is called back without it counting
    // as a rebuke.
    if (cur == STATE_PLAYING_TAG || cur == STATE_SULKING) counter_add(child->mood.times_rebuked, 1);
    child->activity = ACTIVITY_RETURNING;
    return true;
}

bool child_praise(Creature* child) {
    say(PRAISE_LINES, child);
    hear(child, 1);
    return true;
}
