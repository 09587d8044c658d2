#pragma once
#include <cstdint>

#include "base/grow_list.h"
#include "base/text_buffer.h"

constexpr int MAP_LINE_MAX = 999;
// The most tokens the expansion of one map cell may go through, references and
// the tokens of what they refer to included.
constexpr int64_t MAP_CELL_TOKENS_MAX = 1024;
// The same for the whole map, and the most creatures and items a map may make.
constexpr int64_t MAP_FILE_TOKENS_MAX = int64_t{1} << 22;
constexpr int64_t MAP_FILE_THINGS_MAX = int64_t{1} << 20;

struct LegendEntry {
    char symbol = 0;
    TextBuffer description;
    int32_t creature_type = 0;
    int32_t item_type = 0;
    int32_t item_count = 0;
    int32_t terrain = 0;
};

// The symbol table of map files, of the piece dictionary and of the map writer.
struct Legend : GrowList<LegendEntry> {};

void legend_add(Legend& legend, char symbol, const char* description, int terrain, int creature_type, int item_type,
                int item_count);
void legend_add_combined(Legend& legend, char symbol, int terrain, int creature_type, int item_type, int item_count);
int legend_find(const Legend& legend, int terrain, int creature_type, int item_type, int item_count);
bool legend_has_symbol(const Legend& legend, char symbol);

// The next candidate for a symbol the map writer generates; reset to 'A' by every write.
extern char g_next_free_symbol;
