/*
 * Declares the turn functions for creatures and children, plus the helpers that pick an activity,
 * find a playmate or rock, test for the father's nearness and take single steps.
 */
#pragma once
#include "creature/creature.h"

bool creature_ai_turn(Creature* c);
bool child_turn(Creature* c);
ChildActivity child_choose_activity(Creature* c);
BehaviourState mood_favourite_state(const MoodTally& mood);
Creature* most_addressed_child(const Level* level);
Creature* find_tag_partner(Creature* c, int shun);
Item* find_rock(Creature* c);
bool creature_path_step(Creature* c, int x, int y);
bool child_flee_from(Creature* c, int x, int y);
bool child_random_step(Creature* c, bool orthogonal_only);
bool near_father(Creature* c, int x, int y);
int dir_from_offset(int dx, int dy);
