/*
 * Carries out what creatures do to each other, to items and to the level. creature_step is the
 * general entry: by what stands on the next tile it hands over to creature_swap, creature_attack,
 * creature_push or creature_move. Melee harm goes through creature_take_damage, which may free the
 * victim, so callers stop using it on a true result. Items are unlinked from one owner before they
 * join another.
 */
#include "creature/creature_actions.h"

#include "base/distribution.h"
#include "base/random.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "display/screen.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

// The turn of the last birth by breeding, one record for the whole game; far enough
// in the past that the first birth may come at once.
constexpr int NO_BIRTH_YET = -10;
// A birth on turn 20 blocks others through turn 27, so turn 28 is the first that can bring
// another, for all breeding creatures together.
constexpr int BIRTH_SPACING = 7;
int g_last_birth_turn = NO_BIRTH_YET;

Creature* creature_on(Creature* c, int x, int y) {
    return c->level ? c->level->creature_at(x, y) : nullptr;
}

Item* item_on(Creature* c, int x, int y) {
    return c->level ? c->level->item_at(x, y) : nullptr;
}

// A creature of strength 1 walks over weight 1, can push weight 2, and cannot shift weight 3. A
// null item is never too heavy, so a lookup can be passed straight in.
bool too_heavy(const Creature* c, const Item* item) {
    return item && item_def(item->type).weight > creature_def(c->type).strength;
}

void maybe_breed(Creature* c, int from_x, int from_y) {
    Level* level = c->level;
    if (!level || !(creature_def(c->type).flags2 & CF2_BREED)) return;
    if (turn_number() - g_last_birth_turn <= BIRTH_SPACING) return;
    // The more creatures on the level, the rarer a birth: 10 of them give a chance of 1 in 60.
    if (rand_int(level->count_creatures() + 50) != 0) return;
    msg_report("%S <reproduce>!", c);
    Creature* young = creature_new(c->type);
    // The young one takes the tile its parent has just left. It has no level yet, so this only
    // stores the coordinates.
    creature_set_pos(young, from_x, from_y);
    level->add_creature(young);
    g_last_birth_turn = turn_number();
}

void dig(Creature* c, int x, int y) {
    TerrainType after = c->level->terrain_at(x, y) == TERRAIN_WALL ? TERRAIN_BROKEN_WALL : TERRAIN_FLOOR;
    c->level->set_terrain(x, y, after);
}

// Takes over the item, which its caller has already unlinked. Without a level nothing could own
// it, so it is deleted.
void put_on_level(Creature* c, Item* item) {
    if (!c->level) {
        delete item;
        return;
    }
    item_set_position(item, c->level, c->x, c->y);
    c->level->add_item(item);
}

void drop_everything(Creature* c) {
    while (c->items) {
        Item* item = c->items;
        c->items = item->next;
        item->next = nullptr;
        put_on_level(c, item);
    }
}

bool refuse_climb(Creature* c) {
    msg_report("%S <see> nothing to climb here.", c);
    return false;
}

// Where a climber arrives: a tile of the arrival terrain, or any walkable tile when the
// other level has none.
bool arrival_square(Level* dest, TerrainType arrival, int* x, int* y) {
    if (dest->random_tile_of(arrival, x, y, false)) return true;
    return dest->random_walkable_tile(x, y, false);
}

}  // namespace

void creature_reset_birth_record() {
    g_last_birth_turn = NO_BIRTH_YET;
}

bool creature_step(Creature* c, int dx, int dy) {
    if (dx == 0 && dy == 0) return true;
    if (c->swallowed) return creature_attack(c, dx, dy);
    int tx = c->x + dx;
    int ty = c->y + dy;
    if (Creature* other = creature_on(c, tx, ty)) {
        // The other creature's view decides here, while creature_move asks the mover's. A non-ally
        // is no friend of the player, so he attacks it; a child, which it regards as a friend,
        // swaps places with it.
        if (creature_is_friend(other, c)) return creature_swap(c, dx, dy);
        return creature_attack(c, dx, dy);
    }
    if (too_heavy(c, item_on(c, tx, ty))) return creature_push(c, dx, dy);
    return creature_move(c, dx, dy);
}

bool creature_move(Creature* c, int dx, int dy) {
    if (c->swallowed) return false;
    int tx = c->x + dx;
    int ty = c->y + dy;
    if (Creature* other = creature_on(c, tx, ty)) {
        if (!creature_is_friend(c, other)) return creature_attack(c, dx, dy);
        msg_report_creature("%S <bump> into %O.", c, other);
        return false;
    }
    if (too_heavy(c, item_on(c, tx, ty))) return creature_push(c, dx, dy);
    if (!creature_can_enter(c, tx, ty, true)) {
        TextBuffer tile = c->level ? c->level->describe_tile(tx, ty) : TextBuffer();
        msg_report_text("%S <be> blocked by %O.", c, tile.text());
        return false;
    }
    if (c->level) {
        uint32_t flags = terrain_def(c->level->terrain_at(tx, ty)).flags;
        // Digging takes the whole act: the terrain changes but the digger stays where it is, and
        // must step again to enter.
        if ((flags & TF_DIGGABLE) && !(flags & TF_WALKABLE) && (creature_def(c->type).flags2 & CF2_DIG)) {
            dig(c, tx, ty);
            return true;
        }
    }
    int from_x = c->x;
    int from_y = c->y;
    creature_set_pos(c, tx, ty);
    maybe_breed(c, from_x, from_y);
    return true;
}

bool creature_attack(Creature* c, int dx, int dy) {
    // Engulfing puts the victim on its holder's tile, so a swallowed attacker aims at its own tile
    // and ignores dx and dy.
    int tx = c->swallowed ? c->x : c->x + dx;
    int ty = c->swallowed ? c->y : c->y + dy;
    Creature* victim = creature_on(c, tx, ty);
    if (!victim) {
        msg_report("%S <swing> at empty air!", c);
        return false;
    }
    c->idle_turns = 0;
    const CreatureTypeDef& def = creature_def(c->type);
    Distribution blow = dice_distribution(def.melee.dice);
    // The percentage becomes a probability, 50 giving 0.5, and the rest falls to zero damage. One
    // sample thus settles both whether the blow lands and how hard.
    blow.mix_with_zero(def.melee_hit_chance * 0.01);
    int damage = blow.sample();
    if (damage > 0)
        msg_report_verb("%S %v %O.", c, def.melee.verb, victim);
    else
        msg_report_creature("%S <miss> %O.", c, victim);
    bool died = creature_take_damage(victim, c, damage);
    // Added before the death check, so a killing blow feeds the attacker too, and added directly,
    // so no healing cap applies.
    if (def.flags & CF_DRAIN) c->hp += damage;
    // A dead victim is already freed, and the effects below would still use it.
    if (died) return true;
    if (def.hit_item) {
        bool unique = (item_def(def.hit_item).flags & IF_UNIQUE) != 0;
        if (!(unique && creature_carries(victim, def.hit_item))) creature_add_item(victim, item_new(def.hit_item));
    }
    if (def.flags2 & CF2_ENGULF) {
        victim->swallowed = true;
        creature_set_pos(victim, c->x, c->y);
    }
    if (def.flags2 & CF2_STEAL) {
        if (Item* loot = creature_random_item(victim)) {
            msg_report_object("%S <steal> %O.", c, loot);
            creature_remove_item(victim, loot, true);
            creature_add_item(c, loot);
            counter_add(c->flee_turns, 30);
        }
    }
    return true;
}

bool creature_take_damage(Creature* c, Creature* attacker, int amount) {
    c->idle_turns = 0;
    // Damage equal to the hit points kills: with 3 left, 2 leaves 1 and 3 is fatal.
    if (amount < c->hp) {
        c->hp -= amount;
        return false;
    }
    if (attacker) {
        msg_report_creature("%S <kill> %O!", attacker, c);
        // A swallowed attacker can only have struck its holder, so the kill sets it free.
        attacker->swallowed = false;
    } else {
        msg_report("%S <be> killed!", c);
    }
    if (c == g_father) {
        msg_draw();
        key_flush();
        if (c->level) c->level->fade_view_out();
    }
    // Goods must go down while the creature still has its level and position; what stayed on it
    // would be deleted with it.
    drop_everything(c);
    if (c->level) c->level->remove_creature(c);
    creature_destroy_single(c);
    return true;
}

bool creature_push(Creature* c, int dx, int dy) {
    Level* level = c->level;
    int nx = c->x + dx;
    int ny = c->y + dy;
    Item* item = item_on(c, nx, ny);
    // With no level there is no item either, so level is not null below.
    if (!item) {
        msg_report("%S <push> on thin air.", c);
        return false;
    }
    if (item_def(item->type).weight > creature_def(c->type).strength + 1) {
        msg_report_object("%S <push> %O, but it does not budge.", c, item);
        return false;
    }
    int bx = nx + dx;
    int by = ny + dy;
    // With the pusher at x 4 and dx 1, the item goes from 5 to 6 and the pusher stays at 4. If 6
    // is blocked, the two trade places, provided the pusher's own tile is walkable and holds no
    // item.
    if (level->is_walkable(bx, by) && !level->item_at(bx, by)) {
        msg_report_object("%S <push> %O.", c, item);
        level->move_item(item, bx, by);
        return true;
    }
    if (level->is_walkable(c->x, c->y) && !level->item_at(c->x, c->y)) {
        msg_report_object("%S <swap> places with %O.", c, item);
        level->move_item(item, c->x, c->y);
        creature_set_pos(c, nx, ny);
        return true;
    }
    msg_report_item("%S <be> blocked.", item);
    return false;
}

bool creature_swap(Creature* c, int dx, int dy) {
    int nx = c->x + dx;
    int ny = c->y + dy;
    Creature* other = creature_on(c, nx, ny);
    if (!other) {
        msg_report("%S <try> to swap places with thin air.", c);
        return false;
    }
    msg_report_creature("%S <swap> places with %O.", c, other);
    // The other goes first, while c->x and c->y still give the tile it must take.
    creature_set_pos(other, c->x, c->y);
    creature_set_pos(c, nx, ny);
    return true;
}

bool creature_pick_up(Creature* c) {
    if (c->items) {
        msg_report("%S <be> already carrying something.", c);
        return false;
    }
    Item* item = item_on(c, c->x, c->y);
    if (!item) {
        msg_report("%S <grope> the ground foolishly.", c);
        return false;
    }
    msg_report_object("%S <pick> up %O.", c, item);
    c->level->remove_item(item);
    item->placed = false;
    creature_add_item(c, item);
    return true;
}

bool creature_drop(Creature* c) {
    Item* first = c->items;
    if (!first) {
        msg_report("%S <have> nothing to drop.", c);
        return false;
    }
    Item* dropped = first;
    // From a stack of 3, one goes down and 2 stay. Only the last one leaves through
    // creature_remove_item, so the player sees the item's own drop message just then.
    if (first->count >= 2)
        dropped = item_split(first, 1);
    else
        creature_remove_item(c, first, false);
    msg_report_object("%S <drop> %O.", c, dropped);
    put_on_level(c, dropped);
    return true;
}

// Takes over the item. A merge deletes it, so callers must not use the pointer afterwards.
void creature_add_item(Creature* c, Item* item) {
    const ItemDef& def = item_def(item->type);
    if (c == g_father && def.take_message) msg_report_object(def.take_message, c, item);
    for (Item* held = c->items; held; held = held->next) {
        if (item_can_merge(held, item)) {
            item_merge(held, item);
            item->next = nullptr;
            delete item;
            return;
        }
    }
    item->next = c->items;
    c->items = item;
}

void creature_remove_item(Creature* c, Item* item, bool quiet) {
    const ItemDef& def = item_def(item->type);
    if (!quiet && c == g_father && def.drop_message) msg_report_object(def.drop_message, c, item);
    // Following the address of each link lets the first item be unlinked like any other. The item
    // is not freed: it belongs to the caller.
    Item** link = &c->items;
    while (*link && *link != item) link = &(*link)->next;
    if (*link) *link = item->next;
    item->next = nullptr;
}

bool creature_climb(Creature* c) {
    Level* level = c->level;
    if (!level) return refuse_climb(c);
    TerrainType here = level->terrain_at(c->x, c->y);
    Level* dest = nullptr;
    TerrainType arrival = TERRAIN_EDGE;
    const char* sentence = nullptr;
    if (here == TERRAIN_DOWNSTAIRS) {
        dest = level->get_next_level();
        if (!dest) return refuse_climb(c);
        arrival = TERRAIN_UPSTAIRS;
        sentence = "%S <climb> down.";
    } else if (here == TERRAIN_UPSTAIRS) {
        dest = level->get_prev_level();
        if (!dest) {
            msg_print_buffer(text_get2("exit", creature_type_name(c)));
            return false;
        }
        arrival = TERRAIN_DOWNSTAIRS;
        sentence = "%S <climb> up.";
    } else if (here == TERRAIN_FOREST) {
        msg_report("%S <climb> a tree... and <fall> down!", c);
        return true;
    } else {
        return refuse_climb(c);
    }
    int ax = 0;
    int ay = 0;
    // Found before anything changes, so a refusal leaves the creature as it was.
    if (!arrival_square(dest, arrival, &ax, &ay)) return refuse_climb(c);
    c->flee_turns = 0;
    c->idle_turns = 0;
    msg_report(sentence, c);
    // One next link can serve one level's list, so the creature leaves the old list before joining
    // the new one.
    level->remove_creature(c);
    creature_set_pos(c, ax, ay);
    dest->add_creature(c);
    // Changing level is not counted as the turn's action.
    return false;
}

bool creature_fire(Creature* c, int dx, int dy) {
    const CreatureTypeDef& def = creature_def(c->type);
    if (!(def.flags & CF_RANGED)) {
        msg_report("%S <have> no ranged weapon!", c);
        return false;
    }
    if (dx == 0 && dy == 0) {
        msg_report_creature("%S <decide> not to aim at %O.", c, c);
        return false;
    }
    if (c->swallowed) {
        msg_report("%S do not have enough room inside here.", c);
        return false;
    }
    Level* level = c->level;
    if (!level) return false;
    Creature* target = level->first_creature_along(c->x, c->y, def.missile_range, dx, dy);
    // Only the first creature in line within range matters: a friend there stops the shot, even
    // with an enemy behind it.
    if (target && creature_is_friend(target, c)) {
        if (c == g_father) msg_print_buffer(text_get2("fire", creature_type_name(c)));
        return false;
    }
    c->idle_turns = 0;
    level->animate_missile(c->x, c->y, def.missile_range, dx, dy, def.missile_symbol, def.missile_colour);
    if (target) {
        msg_report_verb("%S %v %O.", c, def.ranged.verb, target);
        level->animate_blast(c, target->x, target->y, 1, dice_distribution(def.ranged.dice), def.missile_symbol,
                             def.missile_colour);
    } else {
        msg_report("%S <fire> at empty air!", c);
    }
    return true;
}

bool creature_mark_moveable(Creature* c) {
    GrowList<Item*> here;
    if (c->level) c->level->items_at(c->x, c->y, here);
    if (here.size() == 0) {
        msg_print("There is nothing here to mark free.");
        return false;
    }
    for (int i = 0; i < here.size(); ++i) {
        Item* item = here.at(i);
        msg_report_object("%S <mark> %O as moveable.", c, item);
        // Clears the same mark that child_scold sets on a rock it makes a child leave.
        item->placed = false;
    }
    return true;
}
