/*
 * Builds and searches the legend's entries. legend_add stores a description beside the numbers it
 * stands for; legend_add_combined composes that description from table names, using legend_find to
 * refer to a plain terrain line when there is one.
 */
#include "mapio/legend.h"

#include "creature/creature.h"
#include "world/item.h"
#include "world/terrain.h"

namespace {

bool is_leading_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

void legend_add(Legend& legend, char symbol, const char* description, int terrain, int creature_type, int item_type,
                int item_count) {
    // Null becomes empty text. Leading blanks are dropped because the expansion matches names
    // exactly from their first character.
    const char* text = description ? description : "";
    while (is_leading_blank(*text)) ++text;
    LegendEntry entry;
    entry.symbol = symbol;
    entry.description.assign(text);
    entry.creature_type = creature_type;
    entry.item_type = item_type;
    entry.item_count = item_count;
    entry.terrain = terrain;
    legend.append(entry);
}

void legend_add_combined(Legend& legend, char symbol, int terrain, int creature_type, int item_type, int item_count) {
    TextBuffer description;
    int plain = -1;
    // Type 0 stands for none. With the bare terrain listed under '.', a creature and two items
    // give "(.), creature, item, item"; a bare terrain is never looked up and spells out its own
    // name.
    if (creature_type != 0 || item_type != 0) plain = legend_find(legend, terrain, 0, 0, 0);
    if (plain >= 0)
        description.format("(%c)", legend.ref(plain).symbol);
    else
        description.assign(terrain_def(terrain).name);
    if (creature_type != 0) {
        description.append(", ");
        description.append(creature_def(creature_type).name);
    }
    if (item_type != 0) {
        // One name per item: the reader makes one item of count 1 for each.
        for (int i = 0; i < item_count; ++i) {
            description.append(", ");
            description.append(item_def(item_type).name);
        }
    }
    legend_add(legend, symbol, description.text(), terrain, creature_type, item_type, item_count);
}

// Returns the first entry where all four numbers agree, or -1; symbol and description play no
// part.
int legend_find(const Legend& legend, int terrain, int creature_type, int item_type, int item_count) {
    for (int i = 0; i < legend.size(); ++i) {
        const LegendEntry& e = legend.ref(i);
        if (e.terrain == terrain && e.creature_type == creature_type && e.item_type == item_type &&
            e.item_count == item_count)
            return i;
    }
    return -1;
}

bool legend_has_symbol(const Legend& legend, char symbol) {
    for (int i = 0; i < legend.size(); ++i)
        if (legend.ref(i).symbol == symbol) return true;
    return false;
}
