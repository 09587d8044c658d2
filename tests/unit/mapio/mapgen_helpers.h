#pragma once
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "creature/creature.h"
#include "mapio/piece_dict.h"
#include "world/item.h"
#include "world/level.h"

using LevelPtr = std::unique_ptr<Level>;

// Levels here never hold the game's father for longer than one test.
struct FatherReset {
    FatherReset() { g_father = nullptr; }
    ~FatherReset() { g_father = nullptr; }
};

inline LevelPtr read_map_text(const std::string& text) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    LevelPtr level(new Level());
    level->load_map_stream(stream);
    std::fclose(stream);
    return level;
}

inline void load_dict_text(PieceDict& dict, const std::string& text) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::rewind(stream);
    dict.load_stream(stream);
    std::fclose(stream);
}

// What a tile holds, in a form two levels can be compared by: terrain, then the
// creature types and one entry per item (a stack of n counts n times), sorted.
// `as_written` gives every item the type of the tile's first item: the writer
// keys a mixed stack by that item alone, so that is what a file reads back.
inline std::string tile_contents(Level& level, int x, int y, bool as_written = false) {
    std::string out = std::to_string(level.terrain_at(x, y));
    std::vector<int> creatures;
    for (Creature* c = level.creatures; c; c = c->next)
        if (c->x == x && c->y == y) creatures.push_back(c->type);
    std::sort(creatures.begin(), creatures.end());
    for (int type : creatures) out += " c" + std::to_string(type);
    std::vector<int> items;
    const Item* first = nullptr;
    for (Item* i = level.items; i; i = i->next) {
        if (i->x != x || i->y != y) continue;
        if (!first) first = i;
        for (int n = 0; n < i->count; ++n) items.push_back(as_written ? first->type : i->type);
    }
    std::sort(items.begin(), items.end());
    for (int type : items) out += " i" + std::to_string(type);
    return out;
}

inline int count_terrain(const Level& level, int type) {
    int n = 0;
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x)
            if (level.terrain_at(x, y) == type) ++n;
    return n;
}

inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
