/*
 * Lists what a creature can do to the level, to other creatures and to items. The dx and dy
 * arguments are offsets from the creature's own tile, not coordinates, and the types are only
 * forward-declared here.
 */
#pragma once

struct Creature;
struct Item;

bool creature_step(Creature* c, int dx, int dy);
bool creature_move(Creature* c, int dx, int dy);
bool creature_attack(Creature* c, int dx, int dy);
bool creature_push(Creature* c, int dx, int dy);
bool creature_swap(Creature* c, int dx, int dy);
bool creature_pick_up(Creature* c);
bool creature_drop(Creature* c);
void creature_add_item(Creature* c, Item* item);
void creature_remove_item(Creature* c, Item* item, bool quiet);
bool creature_take_damage(Creature* c, Creature* attacker, int amount);
bool creature_climb(Creature* c);
bool creature_fire(Creature* c, int dx, int dy);
bool creature_mark_moveable(Creature* c);
// Forgets the last birth by breeding, as at the start of the program.
void creature_reset_birth_record();
