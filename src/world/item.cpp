/*
 * Creates, stacks, ages and names items from a fixed table indexed by type. Constructors keep the
 * type within that table, so later lookups of flags, symbol and name can rely on it. A timer of
 * zero or more marks a timed item, which changes how it merges, ticks and is named. Items chain
 * through next, and destroying one also releases what follows it unless it is unhooked first.
 */
#include "world/item.h"

#include <cstdint>

#include "base/linked_list.h"
#include "base/random.h"
#include "display/colour.h"
#include "text/grammar.h"
#include "world/level.h"

// name, take_message, drop_message, timer, frequency, symbol, colour, weight, flags
const ItemDef ITEM_TABLE[ITEM_COUNT] = {
    {"Programming Error", nullptr, nullptr, -1, 0, '!', COLOUR_WHITE, 1, 0},
    {"boulder", nullptr, nullptr, -1, 50, '0', COLOUR_LIGHT_GREY, 2, 0},
    {"large rock", nullptr, nullptr, -1, 100, '*', COLOUR_LIGHT_GREY, 1, 0},
    {"small rock", nullptr, nullptr, -1, 150, '+', COLOUR_LIGHT_GREY, 0, 0},
};

namespace {

// Widened to 64 bits before adding, since overflow in int32_t would be undefined.
int32_t saturated_sum(int32_t a, int32_t b) {
    int64_t sum = int64_t{a} + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

}  // namespace

Item::~Item() {
    free_rest_of_list(*this);
}

Item* item_new(int type) {
    Item* item = new Item();
    item->type = type >= 0 && type < ITEM_COUNT ? type : ITEM_PROGRAMMING_ERROR;
    item->timer = item_def(item->type).timer;
    return item;
}

Item* item_new_random() {
    int total = 0;
    for (int t = 0; t < ITEM_COUNT; ++t) total += ITEM_TABLE[t].frequency;
    // The weights add up to 300. A roll of 120 passes the boulder's 50, leaving 70, which falls
    // under the large rock's 100. Rows of frequency 0 are never drawn.
    int r = rand_int(0x7FFF0000) % total;
    for (int t = 0; t < ITEM_COUNT; ++t) {
        if (r < ITEM_TABLE[t].frequency) return item_new(t);
        r -= ITEM_TABLE[t].frequency;
    }
    return item_new(ITEM_PROGRAMMING_ERROR);
}

Item* item_copy(const Item* item) {
    Item* copy = new Item(*item);
    // The copied link would make both items' destructors free the same tail.
    copy->next = nullptr;
    return copy;
}

Item* item_split(Item* item, int n) {
    Item* part = item_copy(item);
    part->count = n;
    item->count -= n;
    return part;
}

bool item_can_merge(const Item* item, const Item* other) {
    return item->type == other->type && !(item_def(item->type).flags & IF_NO_STACK);
}

void item_merge(Item* item, const Item* other) {
    // A timed item measures its stack in time left rather than in pieces. Stacks
    // from a damaged save can be huge, so the sum saturates instead of wrapping.
    if (item->timer >= 0)
        item->timer = saturated_sum(item->timer, other->timer);
    else
        item->count = saturated_sum(item->count, other->count);
    if (item->count < 0) item->count = 0;
}

// True means expired: a timer of 2 gives false twice, then true on the third call. Negative timers
// never run out.
bool item_tick(Item* item) {
    if (item->timer < 0) return false;
    if (item->timer == 0) return true;
    --item->timer;
    return false;
}

void item_set_position(Item* item, Level* level, int x, int y) {
    item->x = x;
    item->y = y;
    // Only sets the new tile's flag; the old tile keeps its own.
    if (level) level->set_tile_flag(x, y, TILE_MAY_HAVE_ITEM, true);
}

void item_glyph(const Item* item, char* symbol, int* colour) {
    const ItemDef& def = item_def(item->type);
    if (symbol) *symbol = def.symbol;
    if (colour) *colour = def.colour;
}

TextBuffer item_name(const Item* item, bool with_article) {
    const ItemDef& def = item_def(item->type);
    TextBuffer noun;
    if (item->timer >= 0)
        noun.format("%s (%d)", def.name, item->timer);
    else
        noun.assign_literal(def.name);
    return grammar_count_phrase(noun.text(), item->count, with_article);
}

void item_destroy_single(Item* item) {
    if (!item) return;
    // Unhooked so that the destructor leaves the following items alive.
    item->next = nullptr;
    delete item;
}
