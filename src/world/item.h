#pragma once
#include <cstdint>
#include <cstdio>

#include "base/text_buffer.h"

class Level;

using ItemType = int;

enum : int { ITEM_PROGRAMMING_ERROR, ITEM_BOULDER, ITEM_LARGE_ROCK, ITEM_SMALL_ROCK, ITEM_COUNT };

enum : uint8_t { IF_UNIQUE = 1, IF_NO_STACK = 4 };

struct ItemDef {
    const char* name;
    const char* take_message;
    const char* drop_message;
    int16_t timer;
    int16_t frequency;
    char symbol;
    uint8_t colour;
    uint8_t weight;
    uint8_t flags;
};

extern const ItemDef ITEM_TABLE[ITEM_COUNT];

inline const ItemDef& item_def(int type) {
    return ITEM_TABLE[type >= 0 && type < ITEM_COUNT ? type : 0];
}

// An item lies in a level's list or a creature's carried list; the list owns it and
// destroying an item destroys the rest of its list.
struct Item {
    int32_t type = ITEM_PROGRAMMING_ERROR;
    int32_t x = -1;
    int32_t y = -1;
    int32_t count = 1;
    int32_t timer = -1;
    bool placed = false;
    Item* next = nullptr;

    ~Item();
    bool save(std::FILE* stream) const;
};

Item* item_new(int type);
Item* item_new_random();
Item* item_copy(const Item* item);
Item* item_split(Item* item, int n);
bool item_can_merge(const Item* item, const Item* other);
void item_merge(Item* item, const Item* other);
bool item_tick(Item* item);
void item_set_position(Item* item, Level* level, int x, int y);
void item_glyph(const Item* item, char* symbol, int* colour);
TextBuffer item_name(const Item* item, bool with_article);
// Unlinks and destroys one item without touching the rest of its list.
void item_destroy_single(Item* item);
