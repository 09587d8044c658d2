/*
 * Three calls on a child Creature, held by pointer so that the forward declaration suffices.
 */
#pragma once

struct Creature;

bool child_scold(Creature* child);
bool child_recall(Creature* child);
bool child_praise(Creature* child);
