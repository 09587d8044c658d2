/*
 * Level and Creature stay incomplete types here, since the declarations pass only pointers.
 */
#pragma once
#include "base/data_paths.h"

class Level;
struct Creature;

Level* setup_new_game(Level* old_level);
Level* choose_map_file(Level* old_level);
Level* build_random_map(Level* old_level);
Creature* place_father(Level* level);
