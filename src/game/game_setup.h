#pragma once

class Level;
struct Creature;

constexpr const char* ROOMS_DIR = "../rooms";

Level* setup_new_game(Level* old_level);
Level* choose_map_file(Level* old_level);
Level* build_random_map(Level* old_level);
Creature* place_father(Level* level);
